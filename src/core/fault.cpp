/*
 * Builds the out-of-range message from the length and the index and raises it as a Fault.
 */
#include "core/fault.hpp"

#include <string>

namespace movra::core {

void index_fault(std::size_t index, std::size_t len) {
    fault("index out of range: the len is " + std::to_string(len) + " but the index is " +
          std::to_string(index));
}

}  // namespace movra::core
