/*
 * Faults on a population below two members, the least a breeding pair needs, naming the component
 * and pop_size.
 */
#include "components/common/breeding.hpp"

#include <string>

#include "core/fault.hpp"

namespace movra::components {

void require_pair_pop(std::size_t n, std::string_view component) {
    if (n < 2)
        core::fault(std::string(component) + " requires a population of at least 2 (pop_size=" +
                    std::to_string(n) + ")");
}

}  // namespace movra::components
