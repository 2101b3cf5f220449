/*
 * Draws uniform random genotypes. sample_block draws the values of one block according to its
 * kind, and sample_uniform builds a genotype from one sample per block, in the space's block
 * order. UniformInit repeats this n times from ctx.rng and polls for interrupts before each
 * genotype.
 */
#include "components/init.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <utility>

#include "core/interrupt.hpp"

namespace movra::components {

using core::Block;
using core::BlockKind;
using core::BlockValues;

namespace {

BlockValues sample_block(const Block& b, core::RngStream& rng) {
    const auto n = static_cast<std::size_t>(b.n);
    switch (b.kind) {
        case BlockKind::Float: {
            std::vector<double> v(n);
            const double width = b.fhi - b.flo;
            if (std::isinf(width) && std::isfinite(b.flo) && std::isfinite(b.fhi)) {
                // Finite bounds whose width overflows ([-1e308, 1e308]): the
                // usual form would give inf; interpolate instead, which stays
                // between the bounds. Same draws as the usual form.
                for (double& x : v) {
                    const double u = rng.next_f64();
                    x = std::clamp((1.0 - u) * b.flo + u * b.fhi, b.flo, b.fhi);
                }
                return BlockValues::floats(std::move(v));
            }
            // The usual form: with bounds [-1, 3], a draw of 0.25 gives 0.25·4 - 1 = 0.
            for (double& x : v) {
                const double u = rng.next_f64();
                const double scaled = u * width;
                x = scaled + b.flo;
            }
            return BlockValues::floats(std::move(v));
        }
        case BlockKind::Int: {
            std::vector<std::int64_t> v(n);
            const std::uint64_t lo = static_cast<std::uint64_t>(b.ilo);
            // Unsigned arithmetic lets negative bounds work: for ilo = -2 and ihi = 2, m wraps to
            // 5, and lo + r wraps back to the values -2 through 2.
            const std::uint64_t m = static_cast<std::uint64_t>(b.ihi) - lo + 1;
            for (std::int64_t& x : v) {
                // A block spanning every 64-bit value wraps the count to 0:
                // then one raw draw is already uniform over the whole range.
                const std::uint64_t r = m == 0 ? rng.next_u64() : rng.next_below(m);
                x = static_cast<std::int64_t>(lo + r);
            }
            return BlockValues::ints(std::move(v));
        }
        case BlockKind::Categorical: {
            // An empty block needs no draws, so zero categories is a fault only when there are
            // values to fill.
            if (b.k == 0 && n > 0)
                core::fault("categorical block with no categories cannot be sampled");
            std::vector<std::uint32_t> v(n);
            for (std::uint32_t& x : v) x = static_cast<std::uint32_t>(rng.next_below(b.k));
            return BlockValues::categories(std::move(v));
        }
        case BlockKind::Permutation: {
            std::vector<std::uint32_t> v(n);
            std::iota(v.begin(), v.end(), std::uint32_t{0});
            // Fisher-Yates from the back. Blocks of length 0 or 1 consume no draws.
            for (std::size_t i = n; i-- > 1;) {
                const auto j = static_cast<std::size_t>(rng.next_below(i + 1));
                std::swap(v[i], v[j]);
            }
            return BlockValues::permutation(std::move(v));
        }
        case BlockKind::Binary: {
            std::vector<std::uint8_t> v(n);
            for (std::uint8_t& x : v) x = rng.next_f64() < 0.5 ? 1 : 0;
            return BlockValues::bits(std::move(v));
        }
    }
    // Reached only for a kind value outside the listed cases.
    core::fault("unknown block kind");
}

}  // namespace

core::Genotype sample_uniform(const core::SearchSpace& space, core::RngStream& rng) {
    core::Genotype g;
    g.reserve(space.blocks().size());
    for (const Block& b : space.blocks()) g.push_back(sample_block(b, rng));
    return g;
}

std::vector<core::Genotype> UniformInit::initialize(std::size_t n, core::Ctx& ctx) const {
    std::vector<core::Genotype> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Polled before each genotype, so a large n gives the interrupt check a chance between
        // members rather than only after all have been drawn.
        core::poll_interrupt();
        out.push_back(sample_uniform(ctx.space, ctx.rng));
    }
    return out;
}

core::ComponentMeta UniformInit::meta() const { return core::ComponentMeta(kName); }

void register_init(core::Registry& registry) { registry.add<core::Initializer, UniformInit>(); }

}  // namespace movra::components
