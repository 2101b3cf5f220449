/*
 * Provides permutation operators: a random initializer using Fisher–Yates, order crossover (OX),
 * swap mutation, and a fused GA that combines the two. Genes are uint32 values, and crossover and
 * swap each draw two distinct positions, so both need a length of at least 2. validate_space
 * refuses a shorter block up front, and generate faults on one. ox_pair is the checked public
 * entry to crossover, while ox_cut assumes the caller has already checked the lengths.
 */
#include "components/genetic/permutation_ops.hpp"

#include <algorithm>
#include <string>

#include "components/common/blocks.hpp"
#include "components/common/breeding.hpp"
#include "components/common/params.hpp"
#include "core/fault.hpp"

namespace movra::components {

using core::Genotype;

namespace {

constexpr core::BlockKind kKind = core::BlockKind::Permutation;
constexpr const char* kSingleBlock = "permutation operators require a single Permutation block";

// The same text serves both the refusal at validation time and the fault at generation time.
std::string too_short(std::uint64_t n, std::string_view name) {
    return std::string(name) + " requires a permutation of length >= 2 (n=" + std::to_string(n) + ")";
}

// One Permutation block of length 2 or more. A block of another kind is left
// to spec validation's block-kind check.
core::Result<void, core::ComponentError> one_perm_block(const core::SearchSpace& s, std::string_view name) {
    if (auto one = check_single_block(s, kKind, kSingleBlock, name); !one) return one;
    // Success is returned early when the space is not exactly one Permutation block, so the length
    // test below only reads a block already known to be a permutation.
    if (s.blocks().size() != 1 || s.blocks()[0].kind != kKind) return {};
    const std::uint64_t n = s.blocks()[0].n;
    if (n < 2) return core::unexpected(params::invalid(name, too_short(n, name)));
    return {};
}

void require_perm_len(std::uint64_t n, std::string_view name) {
    // The generation-time counterpart of the length refusal in one_perm_block.
    if (n < 2) core::fault(too_short(n, name));
}

const Perm& perm_of(const core::Population& pop, std::size_t i) {
    return first_values(pop, i, kKind, "permutation operators require a Permutation block value").as_permutation();
}

constexpr auto wrap = [](Perm&& p) { return core::BlockValues::permutation(std::move(p)); };

// Two distinct positions below n, the first drawn once, the second redrawn
// until it differs.
std::pair<std::uint64_t, std::uint64_t> two_positions(std::uint64_t n, core::RngStream& rng) {
    const std::uint64_t a = rng.next_below(n);
    std::uint64_t b = rng.next_below(n);
    while (b == a) b = rng.next_below(n);
    return {a, b};
}

// The two order-crossover children of p1 and p2, cut at two distinct
// positions drawn below n.
std::pair<Perm, Perm> ox_cut(std::span<const std::uint32_t> p1, std::span<const std::uint32_t> p2,
                             std::uint64_t n, core::RngStream& rng) {
    auto [a, b] = two_positions(n, rng);
    // The two positions are distinct, so lo < hi and the copied segment always holds at least two
    // genes.
    const std::size_t lo = std::min(a, b), hi = std::max(a, b);
    return {ox_child(p1, p2, lo, hi), ox_child(p2, p1, lo, hi)};
}

// One decision draw; below p_m, one swap of two distinct positions below n.
void swap_mutation(Perm& child, std::uint64_t n, double p_m, core::RngStream& rng) {
    // The decision draw is used up whether or not a swap follows, so later draws do not depend on
    // the outcome.
    if (!(rng.next_f64() < p_m)) return;
    auto [i, j] = two_positions(n, rng);
    std::swap(core::at(child, i), core::at(child, j));
}

}  // namespace

Perm fisher_yates_shuffle(std::uint64_t n, core::RngStream& rng) {
    Perm p(n);
    for (std::uint64_t i = 0; i < n; ++i) p[i] = static_cast<std::uint32_t>(i);
    // Starting from the identity, each i from n-1 down to 1 swaps with a j drawn from [0, i]; for
    // n of 0 or 1 this makes no draws and returns the identity.
    for (std::uint64_t i = n; i-- > 1;) {
        const std::uint64_t j = rng.next_below(i + 1);
        std::swap(p[i], p[j]);
    }
    return p;
}

Perm ox_child(std::span<const std::uint32_t> s, std::span<const std::uint32_t> f, std::size_t lo,
              std::size_t hi) {
    // For example, with s=[0,1,2,3,4], f=[4,3,2,1,0], lo=1 and hi=2, the child keeps 1 and 2 at
    // positions 1 and 2, then fills positions 3, 4 and 0 with 4, 3 and 0 in f's order, giving
    // [0,1,2,4,3].
    const std::size_t n = s.size();
    if (hi >= n) core::index_fault(hi, n);
    Perm child(n, 0);
    std::vector<char> used(n, 0);
    std::size_t count = 0;
    // The segment s[lo..hi] is copied to the same positions, and its values are marked in used so
    // the fill loop skips them.
    for (std::size_t i = lo; i <= hi; ++i) {
        child[i] = s[i];
        ++count;
        core::at(used, s[i]) = 1;
    }
    // The free positions run from just after the segment round to just
    // before it; pos walks them in that order.
    const std::size_t after = (hi + 1) % n;
    std::size_t pos = after;
    for (std::uint32_t g : f) {
        if (core::at(used, g)) continue;
        // A fill parent with repeated values can run out of free positions.
        if (count == n) core::fault("ox fill value has no empty position left");
        child[pos] = g;
        ++count;
        pos = pos + 1 == n ? 0 : pos + 1;
        // pos reaches lo only after the last free slot before the segment is filled, so it is
        // reset to after, and any further fill value then meets the count check.
        if (pos == lo && lo <= hi) pos = after;
    }
    // The count falls short when f lacks some value that the segment did not cover.
    if (count != n) core::fault("every position filled by segment or fill loop");
    return child;
}

std::pair<Perm, Perm> ox_pair(std::span<const std::uint32_t> p1, std::span<const std::uint32_t> p2,
                              core::RngStream& rng) {
    // Both the length checks run before any draw; this entry always crosses and makes no p_c
    // decision.
    if (p1.size() != p2.size()) core::fault("gen/ox requires equal-length parents");
    const std::uint64_t n = p1.size();
    require_perm_len(n, OxGenerator::kName);
    return ox_cut(p1, p2, n, rng);
}

// ---- init/perm-random

std::vector<Genotype> PermRandomInit::initialize(std::size_t count, core::Ctx& ctx) const {
    const std::vector<core::Block>& blocks = ctx.space.blocks();
    // The first block is checked for kind, then every block must be a permutation; several
    // Permutation blocks are allowed here, each shuffled on its own.
    first_block(ctx, kKind, kSingleBlock);
    for (const core::Block& b : blocks)
        if (b.kind != core::BlockKind::Permutation) core::fault("permutation operators require Permutation blocks");
    std::vector<Genotype> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Genotype g;
        g.reserve(blocks.size());
        // Draws are taken individual by individual and, within an individual, block by block.
        for (const core::Block& b : blocks) g.push_back(core::BlockValues::permutation(fisher_yates_shuffle(b.n, ctx.rng)));
        out.push_back(std::move(g));
    }
    return out;
}

core::ComponentMeta PermRandomInit::meta() const {
    return core::ComponentMeta(kName).with_blocks({"permutation"});
}

// ---- gen/ox

core::Result<OxGenerator, core::ComponentError> OxGenerator::from_params(const core::json::Value& p) {
    OxGenerator g;
    // p_c defaults to 0.8 and is read under the key "pc".
    if (auto e = params::read_pair_settings(p, g, 0.8, "pc")) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta OxGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"permutation"}).with_min_pop(2);
}

core::Result<void, core::ComponentError> OxGenerator::validate_space(const core::SearchSpace& s) const {
    return one_perm_block(s, kName);
}

std::vector<Genotype> OxGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t count = pop.individuals.size();
    require_pair_pop(count, kName);
    auto cross = [&](std::size_t i1, std::size_t i2) -> std::pair<Perm, Perm> {
        const Perm& x1 = perm_of(pop, i1);
        const Perm& x2 = perm_of(pop, i2);
        // One decision draw per pair; when there is no crossover, the children are copies of the
        // parents.
        if (ctx.rng.next_f64() < p_c) return ox_pair(x1, x2, ctx.rng);
        return {x1, x2};
    };
    return breed_pairs(pop, ctx, k, count, cross, no_mutation, wrap);
}

// ---- gen/perm-swap

core::Result<PermSwapGenerator, core::ComponentError> PermSwapGenerator::from_params(
    const core::json::Value& p) {
    PermSwapGenerator g;
    if (auto e = params::read_mutation_prob(p, g)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta PermSwapGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"permutation"});
}

core::Result<void, core::ComponentError> PermSwapGenerator::validate_space(const core::SearchSpace& s) const {
    return one_perm_block(s, kName);
}

std::vector<Genotype> PermSwapGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::uint64_t n = first_block(ctx, kKind, kSingleBlock).n;
    // The length is checked before any swap is drawn, since two_positions needs n of at least 2.
    require_perm_len(n, kName);
    const double pm = per_gene_rate(p_m, n);
    return mutate_each(
        pop, [&](std::size_t i) { return perm_of(pop, i); }, [&](Perm& c) { swap_mutation(c, n, pm, ctx.rng); },
        wrap);
}

// ---- gen/ga-perm

core::Result<GaPermGenerator, core::ComponentError> GaPermGenerator::from_params(const core::json::Value& p) {
    GaPermGenerator g;
    if (auto e = params::read_pair_settings(p, g, 0.8, "pc")) return core::unexpected(std::move(*e));
    if (auto e = params::read_mutation_prob(p, g)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta GaPermGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"permutation"}).with_min_pop(2);
}

core::Result<void, core::ComponentError> GaPermGenerator::validate_space(const core::SearchSpace& s) const {
    return one_perm_block(s, kName);
}

std::vector<Genotype> GaPermGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::uint64_t n = first_block(ctx, kKind, kSingleBlock).n;
    const std::size_t count = pop.individuals.size();
    require_pair_pop(count, kName);
    // Both the population and the length are checked once here, which lets the pair lambda call
    // ox_cut directly without ox_pair's checks.
    require_perm_len(n, kName);
    const double pm = per_gene_rate(p_m, n);
    auto cross = [&](std::size_t i1, std::size_t i2) -> std::pair<Perm, Perm> {
        const Perm& x1 = perm_of(pop, i1);
        const Perm& x2 = perm_of(pop, i2);
        if (ctx.rng.next_f64() < p_c) return ox_cut(x1, x2, n, ctx.rng);
        return {x1, x2};
    };
    // Each child from the pair, whether crossed or copied, gets its own swap decision at the
    // per-gene rate.
    return breed_pairs(pop, ctx, k, count, cross, [&](Perm& c) { swap_mutation(c, n, pm, ctx.rng); }, wrap);
}

void register_permutation_ops(core::Registry& registry) {
    // Registers the initializer and the three generators under their kName.
    registry.add<core::Initializer, PermRandomInit>();
    registry.add<core::Generator, OxGenerator>();
    registry.add<core::Generator, PermSwapGenerator>();
    registry.add<core::Generator, GaPermGenerator>();
}

}  // namespace movra::components
