// Clamp repair, the default boundary handler: float and integer genes are
// clamped back into their block's bounds; other kinds are left untouched.
// Registry name: "boundary/clamp".
#pragma once

#include "core/component.hpp"

namespace movra::components {

// Blocks and value blocks are walked together up to the shorter list; NaN
// genes stay NaN, zeros keep their sign. Unordered bounds on a non-empty float
// or integer block are an internal fault.
class Clamp final : public core::BoundaryHandler {
public:
    static constexpr std::string_view kName = "boundary/clamp";
    void repair(core::Genotype& g, const core::SearchSpace& space, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

// The clamp itself, without a context.
void clamp_into(core::Genotype& g, const core::SearchSpace& space);

void register_boundary(core::Registry& registry);

}  // namespace movra::components
