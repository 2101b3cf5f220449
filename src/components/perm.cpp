/*
 * Implements the permutation components: a random initialiser, order crossover (OX), swap
 * mutation, and a generator that combines the two. Factories read their settings from JSON through
 * from_params, and validate_space rejects any space other than one Permutation block of length at
 * least 2 with a ComponentError. Checks run again at generate time, and there they fault. The pair
 * generators pick parents by tournament and take one crossover draw per pair. All children are
 * emitted as single-block genotypes through one_block. register_perm makes all four components
 * available under their kName.
 */
#include "components/perm.hpp"

#include <algorithm>
#include <string>

#include "components/params.hpp"
#include "components/select.hpp"
#include "core/fault.hpp"

namespace movra::components {

using core::Genotype;

namespace {

constexpr const char* kSingleBlock = "permutation operators require a single Permutation block";

// Parameter-time validation: the error is returned, not raised, so a bad space is reported as an
// invalid parameter for the named component.
core::Result<void, core::ComponentError> one_perm_block(const core::SearchSpace& s, std::string_view name) {
    if (s.blocks().size() != 1 || s.blocks()[0].kind != core::BlockKind::Permutation)
        return core::unexpected(params::invalid(name, kSingleBlock));
    const std::uint64_t n = s.blocks()[0].n;
    if (n < 2)
        return core::unexpected(params::invalid(
            name, std::string(name) + " requires a permutation of length >= 2 (n=" + std::to_string(n) + ")"));
    return {};
}

// Runtime check that individual i's first block is a permutation; a missing individual or block
// faults through core::at.
const Perm& perm_of(const core::Population& pop, std::size_t i) {
    const core::BlockValues& v = core::at(core::at(pop.individuals, i), 0);
    if (v.kind() != core::BlockKind::Permutation)
        core::fault("permutation operators require a Permutation block value");
    return v.as_permutation();
}

std::uint64_t perm_len(const core::Ctx& ctx) {
    const core::Block& b = core::at(ctx.space.blocks(), 0);
    if (b.kind != core::BlockKind::Permutation) core::fault(kSingleBlock);
    return b.n;
}

// The pair generators need two individuals for tournament selection; this runtime check repeats
// the with_min_pop(2) meta constraint.
void require_pair_pop(std::size_t n, std::string_view name) {
    if (n < 2)
        core::fault(std::string(name) + " requires a population of at least 2 (pop_size=" +
                    std::to_string(n) + ")");
}

void require_perm_len(std::uint64_t n, std::string_view name) {
    if (n < 2)
        core::fault(std::string(name) + " requires a permutation of length >= 2 (n=" + std::to_string(n) + ")");
}

// Two distinct positions below n, the first drawn once, the second redrawn
// until it differs.
std::pair<std::uint64_t, std::uint64_t> two_positions(std::uint64_t n, core::RngStream& rng) {
    const std::uint64_t a = rng.next_below(n);
    std::uint64_t b = rng.next_below(n);
    while (b == a) b = rng.next_below(n);
    return {a, b};
}

// One decision draw; below p_m, one swap of two distinct positions below n.
void swap_mutation(Perm& child, std::uint64_t n, double p_m, core::RngStream& rng) {
    // Written as a negated comparison so a NaN p_m never triggers a swap; at most one swap per
    // call.
    if (!(rng.next_f64() < p_m)) return;
    auto [i, j] = two_positions(n, rng);
    std::swap(core::at(child, i), core::at(child, j));
}

template <class G>
std::optional<core::ComponentError> read_pair_settings(const core::json::Value& p, G& g) {
    // A tournament size that cannot be read stops parsing before the crossover probability is
    // looked at.
    auto k = read_tournament_k(p, G::kName);
    if (!k) return k.error();
    g.k = *k;
    // Crossover probability defaults to 0.8 and must lie in the unit interval, checked under the
    // key name "pc".
    g.p_c = params::crossover_prob(p, 0.8);
    return check_unit(g.p_c, "pc", G::kName);
}

template <class G>
std::optional<core::ComponentError> read_swap_prob(const core::json::Value& p, G& g) {
    // p_m is optional; when absent, the generators fall back to 1/n at generate time, which is why
    // the field stays an optional.
    g.p_m = params::opt_real(p, "p_m");
    if (g.p_m) return check_unit(*g.p_m, "p_m", G::kName);
    return std::nullopt;
}

}  // namespace

Perm fisher_yates_shuffle(std::uint64_t n, core::RngStream& rng) {
    Perm p(n);
    for (std::uint64_t i = 0; i < n; ++i) p[i] = static_cast<std::uint32_t>(i);
    // Starts from the identity and swaps each position i, from the top down, with a uniform j in
    // [0, i]. n = 0 or 1 returns the identity without any draw.
    for (std::uint64_t i = n; i-- > 1;) {
        const std::uint64_t j = rng.next_below(i + 1);
        std::swap(p[i], p[j]);
    }
    return p;
}

Perm ox_child(std::span<const std::uint32_t> s, std::span<const std::uint32_t> f, std::size_t lo,
              std::size_t hi) {
    const std::size_t n = s.size();
    // Callers pass lo <= hi; checking hi alone keeps the segment inside the child.
    if (hi >= n) core::index_fault(hi, n);
    Perm child(n, 0);
    std::vector<char> filled(n, 0), used(n, 0);
    std::size_t count = 0;
    for (std::size_t i = lo; i <= hi; ++i) {
        child[i] = s[i];
        filled[i] = 1;
        ++count;
        // used is indexed by value, so every value in s must be below n or core::at faults.
        core::at(used, s[i]) = 1;
    }
    // Filling starts just after the segment and wraps. With s = [0,1,2,3,4], f = [4,3,2,1,0] and
    // segment 1..2, the child is [0,1,2,4,3]: 4 and 3 go to positions 3 and 4, and 0 wraps to
    // position 0.
    std::size_t pos = (hi + 1) % n;
    for (std::uint32_t g : f) {
        if (core::at(used, g)) continue;
        // A fill parent with repeated values can run out of free positions.
        if (count == n) core::fault("ox fill value has no empty position left");
        while (filled[pos]) pos = pos + 1 == n ? 0 : pos + 1;
        child[pos] = g;
        filled[pos] = 1;
        ++count;
    }
    // A fill parent that lacks some values leaves positions empty, which this catches.
    if (count != n) core::fault("every position filled by segment or fill loop");
    return child;
}

std::pair<Perm, Perm> ox_pair(std::span<const std::uint32_t> p1, std::span<const std::uint32_t> p2,
                              core::RngStream& rng) {
    if (p1.size() != p2.size()) core::fault("gen/ox requires equal-length parents");
    const std::uint64_t n = p1.size();
    require_perm_len(n, OxGenerator::kName);
    // Both children share one segment, each keeping its own parent's segment and filling from the
    // other parent.
    auto [a, b] = two_positions(n, rng);
    const std::size_t lo = std::min(a, b), hi = std::max(a, b);
    return {ox_child(p1, p2, lo, hi), ox_child(p2, p1, lo, hi)};
}

// ---- init/perm-random

std::vector<Genotype> PermRandomInit::initialize(std::size_t count, core::Ctx& ctx) const {
    const std::vector<core::Block>& blocks = ctx.space.blocks();
    (void)core::at(blocks, 0);
    // Unlike the generators, the initialiser accepts any number of blocks as long as every one is
    // a permutation.
    for (const core::Block& b : blocks)
        if (b.kind != core::BlockKind::Permutation) core::fault("permutation operators require Permutation blocks");
    std::vector<Genotype> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Genotype g;
        g.reserve(blocks.size());
        // Each block is shuffled independently, with draws taken individual by individual and
        // block by block.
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
    if (auto e = read_pair_settings(p, g)) return core::unexpected(std::move(*e));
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
    std::vector<Genotype> out;
    out.reserve(count);
    // Exactly count children are produced; when count is odd, the second child of the last pair is
    // dropped.
    while (out.size() < count) {
        const std::size_t i1 = tournament_select(pop, k, ctx.rng);
        // The two tournaments are independent, so both can return the same parent, and OX then
        // yields copies of it.
        const std::size_t i2 = tournament_select(pop, k, ctx.rng);
        const Perm& x1 = perm_of(pop, i1);
        const Perm& x2 = perm_of(pop, i2);
        Perm c1, c2;
        // One draw decides per pair; without crossover the parents are copied unchanged.
        if (ctx.rng.next_f64() < p_c) {
            std::tie(c1, c2) = ox_pair(x1, x2, ctx.rng);
        } else {
            c1 = x1;
            c2 = x2;
        }
        out.push_back(one_block(core::BlockValues::permutation(std::move(c1))));
        if (out.size() < count) out.push_back(one_block(core::BlockValues::permutation(std::move(c2))));
    }
    return out;
}

// ---- gen/perm-swap

core::Result<PermSwapGenerator, core::ComponentError> PermSwapGenerator::from_params(
    const core::json::Value& p) {
    PermSwapGenerator g;
    if (auto e = read_swap_prob(p, g)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta PermSwapGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"permutation"});
}

core::Result<void, core::ComponentError> PermSwapGenerator::validate_space(const core::SearchSpace& s) const {
    return one_perm_block(s, kName);
}

std::vector<Genotype> PermSwapGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::uint64_t n = perm_len(ctx);
    require_perm_len(n, kName);
    // Default rate is 1/n, so n = 10 gives each child a one-in-ten chance of a single swap.
    const double pm = p_m ? *p_m : 1.0 / static_cast<double>(n);
    std::vector<Genotype> out;
    out.reserve(pop.individuals.size());
    // No selection: child i is a possibly swapped copy of individual i, in population order.
    for (std::size_t i = 0; i < pop.individuals.size(); ++i) {
        Perm child = perm_of(pop, i);
        swap_mutation(child, n, pm, ctx.rng);
        out.push_back(one_block(core::BlockValues::permutation(std::move(child))));
    }
    return out;
}

// ---- gen/ga-perm

core::Result<GaPermGenerator, core::ComponentError> GaPermGenerator::from_params(const core::json::Value& p) {
    GaPermGenerator g;
    if (auto e = read_pair_settings(p, g)) return core::unexpected(std::move(*e));
    if (auto e = read_swap_prob(p, g)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta GaPermGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"permutation"}).with_min_pop(2);
}

core::Result<void, core::ComponentError> GaPermGenerator::validate_space(const core::SearchSpace& s) const {
    return one_perm_block(s, kName);
}

std::vector<Genotype> GaPermGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::uint64_t n = perm_len(ctx);
    const std::size_t count = pop.individuals.size();
    require_pair_pop(count, kName);
    require_perm_len(n, kName);
    const double pm = p_m ? *p_m : 1.0 / static_cast<double>(n);
    std::vector<Genotype> out;
    out.reserve(count);
    while (out.size() < count) {
        const std::size_t i1 = tournament_select(pop, k, ctx.rng);
        const std::size_t i2 = tournament_select(pop, k, ctx.rng);
        const Perm& x1 = perm_of(pop, i1);
        const Perm& x2 = perm_of(pop, i2);
        Perm c1, c2;
        if (ctx.rng.next_f64() < p_c) {
            auto [a, b] = two_positions(n, ctx.rng);
            const std::size_t lo = std::min(a, b), hi = std::max(a, b);
            c1 = ox_child(x1, x2, lo, hi);
            c2 = ox_child(x2, x1, lo, hi);
        } else {
            c1 = x1;
            c2 = x2;
        }
        // Both children are mutated even when the second will be dropped, so the stream advances
        // the same way for odd and even counts.
        swap_mutation(c1, n, pm, ctx.rng);
        swap_mutation(c2, n, pm, ctx.rng);
        out.push_back(one_block(core::BlockValues::permutation(std::move(c1))));
        if (out.size() < count) out.push_back(one_block(core::BlockValues::permutation(std::move(c2))));
    }
    return out;
}

void register_perm(core::Registry& registry) {
    // The initialiser has no settings, so its factory ignores the parameter value.
    registry.register_initializer(PermRandomInit::kName, [](const core::json::Value&) -> core::Built<core::Initializer> {
        return std::unique_ptr<core::Initializer>(std::make_unique<PermRandomInit>());
    });
    registry.register_generator(OxGenerator::kName, generator_factory<OxGenerator>);
    registry.register_generator(PermSwapGenerator::kName, generator_factory<PermSwapGenerator>);
    registry.register_generator(GaPermGenerator::kName, generator_factory<GaPermGenerator>);
}

}  // namespace movra::components
