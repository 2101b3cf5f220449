/*
 * Clamps float and integer genes into their blocks' bounds, pairing each block of the search space
 * with the genotype's value block at the same index.
 */
#include "components/general/boundary.hpp"

#include <algorithm>

#include "components/common/clamp.hpp"

namespace movra::components {

using core::Block;
using core::BlockKind;

void clamp_into(core::Genotype& g, const core::SearchSpace& space) {
    const auto& blocks = space.blocks();
    const std::size_t count = std::min(blocks.size(), g.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Block& b = blocks[i];
        core::BlockValues& values = g[i];
        // Blocks whose kind differs from the values', and empty blocks, are skipped before the
        // bounds check.
        if (b.kind != values.kind() || values.size() == 0) continue;
        if (b.kind == BlockKind::Float) {
            // The bounds are checked before clamping so that clamp_all is only given ordered
            // bounds.
            check_clamp_bounds(b.flo, b.fhi);
            clamp_all(std::span<double>(values.as_float()), b.flo, b.fhi);
        } else if (b.kind == BlockKind::Int) {
            check_clamp_bounds(b.ilo, b.ihi);
            clamp_all(std::span<std::int64_t>(values.as_int()), b.ilo, b.ihi);
        }
    }
}

void Clamp::repair(core::Genotype& g, const core::SearchSpace& space, core::Ctx&) const {
    clamp_into(g, space);
}

core::ComponentMeta Clamp::meta() const { return core::ComponentMeta(kName); }

void register_boundary(core::Registry& registry) { registry.add<core::BoundaryHandler, Clamp>(); }

}  // namespace movra::components
