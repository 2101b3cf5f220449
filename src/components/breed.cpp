/*
 * Shared checks for breeding components: one returns a component error unless the space is a
 * single block of a given kind, the other faults on a population too small to pair.
 */
#include "components/breed.hpp"

#include <string>

#include "components/params.hpp"

namespace movra::components {

core::Result<void, core::ComponentError> check_single_block(const core::SearchSpace& s, core::BlockKind kind,
                                                            const char* message, std::string_view component) {
    // An empty space fails the size test first, so blocks()[0] is never read.
    if (s.blocks().size() != 1 || s.blocks()[0].kind != kind)
        return core::unexpected(params::invalid(component, message));
    return {};
}

void require_pair_pop(std::size_t n, std::string_view component) {
    if (n < 2)
        core::fault(std::string(component) + " requires a population of at least 2 (pop_size=" +
                    std::to_string(n) + ")");
}

}  // namespace movra::components
