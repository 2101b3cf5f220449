/*
 * Clamps a genotype's float and integer values into the bounds of the search-space blocks at the
 * same positions, as the repair step of the Clamp boundary handler, and registers that handler.
 * Only the first min(block count, genotype size) positions are walked.
 */
#include "components/boundary.hpp"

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
        // A position is touched only when the space block and the stored value have the same kind,
        // Float or Int; any other pairing passes through unchanged.
        if (b.kind == BlockKind::Float && values.kind() == BlockKind::Float) {
            auto& v = values.as_float();
            // An empty list is skipped before check_clamp_bounds, so bounds are only checked where
            // they would be applied.
            if (v.empty()) continue;
            const double lo = b.flo, hi = b.fhi;
            check_clamp_bounds(lo, hi);
            for (double& x : v) {
                // With lo = 0 and hi = 1, -0.5 becomes 0, 1.2 becomes 1 and 0.4 stays; a NaN fails
                // both tests and is left as it is.
                if (x < lo) x = lo;
                else if (x > hi) x = hi;
            }
        } else if (b.kind == BlockKind::Int && values.kind() == BlockKind::Int) {
            auto& v = values.as_int();
            if (v.empty()) continue;
            const std::int64_t lo = b.ilo, hi = b.ihi;
            check_clamp_bounds(lo, hi);
            for (std::int64_t& x : v) {
                if (x < lo) x = lo;
                else if (x > hi) x = hi;
            }
        }
    }
}

void Clamp::repair(core::Genotype& g, const core::SearchSpace& space, core::Ctx&) const {
    clamp_into(g, space);
}

core::ComponentMeta Clamp::meta() const { return core::ComponentMeta(kName); }

void register_boundary(core::Registry& registry) { registry.add<core::BoundaryHandler, Clamp>(); }

}  // namespace movra::components
