/*
 * Implements the space checks of the single-block generators and the fault for a non-float first
 * block; each check accepts any space holding a block of another kind and refuses only spaces
 * whose blocks all match.
 */
#include "components/common/blocks.hpp"

#include <string>

#include "components/common/params.hpp"

namespace movra::components {

core::Result<void, core::ComponentError> check_single_block(const core::SearchSpace& s, core::BlockKind kind,
                                                            const char* message, std::string_view component) {
    // An empty space has no block to return early on, so it reaches the count test and is refused.
    for (const core::Block& b : s.blocks())
        if (b.kind != kind) return {};
    if (s.blocks().size() != 1) return core::unexpected(params::invalid(component, message));
    return {};
}

void not_float_fault() { core::fault("internal error: entered unreachable code"); }

core::Result<void, core::ComponentError> check_one_float_block(const core::SearchSpace& s,
                                                               std::string_view component) {
    const auto& blocks = s.blocks();
    // A block of another kind is the block-kind check's to refuse.
    for (const core::Block& b : blocks)
        if (b.kind != core::BlockKind::Float) return {};
    const std::string need = std::string(component) + " requires a search space of exactly one float block";
    // With three float blocks, for instance, the message ends "(this space has 3 blocks)".
    if (blocks.size() != 1)
        return core::unexpected(
            params::invalid(component, need + " (this space has " + std::to_string(blocks.size()) + " blocks)"));
    // A sole float block of length zero is refused with its own message.
    if (blocks[0].n == 0)
        return core::unexpected(params::invalid(component, std::string(component) +
                                                               " requires a float block of length at least 1"));
    return {};
}

}  // namespace movra::components
