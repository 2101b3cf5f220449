/*
 * Draws uniformly random genotypes from a search space, one block after another. The block sampler
 * resizes the existing value storage and only replaces it when the kind differs, so genotypes
 * passed in as spares keep their buffers. The initializer calls the sampler once per member on the
 * run's generator and checks for interruption before each member.
 */
#include "components/general/init.hpp"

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

// An empty value list of kind k.
BlockValues no_values(BlockKind k) {
    switch (k) {
        case BlockKind::Float: return BlockValues::floats({});
        case BlockKind::Int: return BlockValues::ints({});
        case BlockKind::Categorical: return BlockValues::categories({});
        case BlockKind::Permutation: return BlockValues::permutation({});
        case BlockKind::Binary: return BlockValues::bits({});
    }
    core::fault("unknown block kind");
}

// Draws block b's n values into `values`, reusing its storage.
void sample_block(const Block& b, BlockValues& values, core::RngStream& rng) {
    const auto n = static_cast<std::size_t>(b.n);
    // Storage is only reused when the kinds already match; otherwise it is replaced with an empty
    // list of the block's kind.
    if (values.kind() != b.kind) values = no_values(b.kind);
    switch (b.kind) {
        case BlockKind::Float: {
            std::vector<double>& v = values.as_float();
            v.resize(n);
            const double width = b.fhi - b.flo;
            if (std::isinf(width) && std::isfinite(b.flo) && std::isfinite(b.fhi)) {
                // Finite bounds whose width overflows ([-1e308, 1e308]): the
                // usual form would give inf; interpolate instead, which stays
                // between the bounds. Same draws as the usual form.
                for (double& x : v) {
                    const double u = rng.next_f64();
                    x = std::clamp((1.0 - u) * b.flo + u * b.fhi, b.flo, b.fhi);
                }
                return;
            }
            for (double& x : v) {
                const double u = rng.next_f64();
                const double scaled = u * width;
                // Example: lo -5, hi 5, u 0.25 gives 0.25 * 10 - 5 = -2.5.
                x = scaled + b.flo;
            }
            return;
        }
        case BlockKind::Int: {
            std::vector<std::int64_t>& v = values.as_int();
            v.resize(n);
            const std::uint64_t lo = static_cast<std::uint64_t>(b.ilo);
            // Computed in unsigned arithmetic so any signed range works. Example: ilo -3, ihi 2
            // gives m = 6, and lo + r wraps back into -3..2.
            const std::uint64_t m = static_cast<std::uint64_t>(b.ihi) - lo + 1;
            for (std::int64_t& x : v) {
                // A block spanning every 64-bit value wraps the count to 0:
                // then one raw draw is already uniform over the whole range.
                const std::uint64_t r = m == 0 ? rng.next_u64() : rng.next_below(m);
                x = static_cast<std::int64_t>(lo + r);
            }
            return;
        }
        case BlockKind::Categorical: {
            // A block of length 0 with no categories is allowed, since nothing is drawn.
            if (b.k == 0 && n > 0)
                core::fault("categorical block with no categories cannot be sampled");
            std::vector<std::uint32_t>& v = values.as_categorical();
            v.resize(n);
            for (std::uint32_t& x : v) x = static_cast<std::uint32_t>(rng.next_below(b.k));
            return;
        }
        case BlockKind::Permutation: {
            std::vector<std::uint32_t>& v = values.as_permutation();
            v.resize(n);
            std::iota(v.begin(), v.end(), std::uint32_t{0});
            // i runs from n - 1 down to 1, swapping with some j in [0, i]; blocks of length 0 or 1
            // take no draws.
            for (std::size_t i = n; i-- > 1;) {
                const auto j = static_cast<std::size_t>(rng.next_below(i + 1));
                std::swap(v[i], v[j]);
            }
            return;
        }
        case BlockKind::Binary: {
            std::vector<std::uint8_t>& v = values.as_binary();
            v.resize(n);
            for (std::uint8_t& x : v) x = rng.next_f64() < 0.5 ? 1 : 0;
            return;
        }
    }
    // Reached only for a kind value outside the enumeration.
    core::fault("unknown block kind");
}

}  // namespace

void sample_uniform_into(core::Genotype& g, const core::SearchSpace& space, core::RngStream& rng) {
    const auto& blocks = space.blocks();
    // Blocks beyond the space go; missing ones come empty, and sample_block
    // gives each its block's kind.
    if (g.size() > blocks.size()) g.erase(g.begin() + static_cast<std::ptrdiff_t>(blocks.size()), g.end());
    g.reserve(blocks.size());
    while (g.size() < blocks.size()) g.push_back(BlockValues::floats({}));
    for (std::size_t i = 0; i < blocks.size(); ++i) sample_block(blocks[i], g[i], rng);
}

core::Genotype sample_uniform(const core::SearchSpace& space, core::RngStream& rng) {
    core::Genotype g;
    sample_uniform_into(g, space, rng);
    return g;
}

std::vector<core::Genotype> UniformInit::initialize(std::size_t n, core::Ctx& ctx) const {
    std::vector<core::Genotype> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Checked before each member, so a long initialisation can be stopped between members.
        core::poll_interrupt();
        out.push_back(sample_uniform(ctx.space, ctx.rng));
    }
    return out;
}

core::ComponentMeta UniformInit::meta() const { return core::ComponentMeta(kName); }

void register_init(core::Registry& registry) { registry.add<core::Initializer, UniformInit>(); }

}  // namespace movra::components
