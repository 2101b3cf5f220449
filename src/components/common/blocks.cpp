#include "components/common/blocks.hpp"

#include "components/common/params.hpp"

namespace movra::components {

core::Result<void, core::ComponentError> check_single_block(const core::SearchSpace& s, core::BlockKind kind,
                                                            const char* message, std::string_view component) {
    for (const core::Block& b : s.blocks())
        if (b.kind != kind) return {};
    if (s.blocks().size() != 1) return core::unexpected(params::invalid(component, message));
    return {};
}

}  // namespace movra::components
