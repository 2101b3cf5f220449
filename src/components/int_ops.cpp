/*
 * Integer-block variation built on the real-valued SBX and polynomial mutation: integers are
 * converted to doubles, varied within the block bounds as reals, and rounded back with
 * round_to_int. gen/int-sbx breeds children from tournament pairs, gen/int-pm mutates every member
 * once, and gen/ga-int does both, rounding between the two steps. Each generator checks its
 * settings in from_params and its space in validate_space. generate then faults if the population
 * or the block does not match.
 */
#include "components/int_ops.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "components/nsga2_ops.hpp"
#include "components/params.hpp"
#include "components/select.hpp"
#include "core/fault.hpp"
#include "core/numfmt.hpp"

namespace movra::components {

using core::Genotype;

namespace {

constexpr const char* kSingleBlock = "integer operators require a single Int block";

// Accepts only a space of exactly one block of kind Int. The three generators share this check for
// validate_space.
core::Result<void, core::ComponentError> one_int_block(const core::SearchSpace& s, std::string_view name) {
    if (s.blocks().size() != 1 || s.blocks()[0].kind != core::BlockKind::Int)
        return core::unexpected(params::invalid(name, kSingleBlock));
    return {};
}

// Reads member i's first block and faults unless it holds integers, so a block of the wrong kind
// stops generation instead of being read as another type.
const Ints& ints_of(const core::Population& pop, std::size_t i) {
    const core::BlockValues& v = core::at(core::at(pop.individuals, i), 0);
    if (v.kind() != core::BlockKind::Int) core::fault("integer operators require an Int block value");
    return v.as_int();
}

// The pair generators fault here, before any draw, when fewer than two members are given.
void require_pair_pop(std::size_t n, std::string_view name) {
    if (n < 2)
        core::fault(std::string(name) + " requires a population of at least 2 (pop_size=" +
                    std::to_string(n) + ")");
}

std::vector<double> to_reals(std::span<const std::int64_t> v) {
    std::vector<double> r(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) r[i] = static_cast<double>(v[i]);
    return r;
}

Ints to_ints(const std::vector<double>& r) {
    Ints v(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) v[i] = round_to_int(r[i]);
    return v;
}

// Strictly greater than zero: 0 is rejected, and so is NaN, since every comparison with NaN is
// false.
std::optional<core::ComponentError> positive(double v, std::string_view key, std::string_view name) {
    if (v > 0.0) return std::nullopt;
    return params::invalid(name, std::string(key) + " must be > 0: " + core::format_real(v));
}

// Bounds of the first block as reals, converted once per generation.
struct RealBounds {
    std::vector<double> lo, hi;
};

// Every gene gets the same bounds ilo and ihi. Converting them here means one conversion per
// generate call rather than one per pair.
RealBounds real_bounds(const core::Ctx& ctx) {
    auto [lo, hi] = int_bounds(ctx.space.blocks());
    return {to_reals(lo), to_reals(hi)};
}

std::pair<Ints, Ints> sbx_round_real_bounds(const Ints& x1, const Ints& x2, const RealBounds& b,
                                            double eta_c, double p_c, core::RngStream& rng) {
    auto [r1, r2] = sbx_pair(to_reals(x1), to_reals(x2), b.lo, b.hi, eta_c, p_c, rng);
    return {to_ints(r1), to_ints(r2)};
}

void pm_round_real_bounds(Ints& x, const RealBounds& b, double eta_m, double p_m, core::RngStream& rng) {
    std::vector<double> r = to_reals(x);
    polynomial_mutation(r, b.lo, b.hi, eta_m, p_m, rng);
    for (std::size_t i = 0; i < r.size(); ++i) x[i] = round_to_int(r[i]);
}

}  // namespace

// NaN maps to 0. Other values round to the nearest integer under the current rounding mode (ties
// to even by default, so 2.5 gives 2), then saturate.
std::int64_t round_to_int(double r) {
    if (std::isnan(r)) return 0;
    const double v = std::nearbyint(r);
    // 9223372036854775808.0 is 2^63, one past the largest int64. Anything at or above it saturates
    // to the maximum, while -2^63 itself converts exactly.
    if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (v < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// Faults unless the first block is Int. Returns n copies of the lower bound and n copies of the
// upper bound, one per gene.
std::pair<Ints, Ints> int_bounds(const std::vector<core::Block>& blocks) {
    const core::Block& b = core::at(blocks, 0);
    if (b.kind != core::BlockKind::Int) core::fault(kSingleBlock);
    return {Ints(b.n, b.ilo), Ints(b.n, b.ihi)};
}

// The public form of the integer SBX, taking explicit per-gene bounds. Both children are rounded
// with round_to_int.
std::pair<Ints, Ints> sbx_round_pair(std::span<const std::int64_t> x1, std::span<const std::int64_t> x2,
                                     std::span<const std::int64_t> lower,
                                     std::span<const std::int64_t> upper, double eta_c, double p_c,
                                     core::RngStream& rng) {
    auto [r1, r2] = sbx_pair(to_reals(x1), to_reals(x2), to_reals(lower), to_reals(upper), eta_c, p_c, rng);
    return {to_ints(r1), to_ints(r2)};
}

// Mutates x in place: the values go to reals, are mutated against the given bounds, then are
// rounded back into x.
void pm_round_mutation(std::span<std::int64_t> x, std::span<const std::int64_t> lower,
                       std::span<const std::int64_t> upper, double eta_m, double p_m,
                       core::RngStream& rng) {
    std::vector<double> r = to_reals(x);
    polynomial_mutation(r, to_reals(lower), to_reals(upper), eta_m, p_m, rng);
    for (std::size_t i = 0; i < r.size(); ++i) x[i] = round_to_int(r[i]);
}

// ---- gen/int-sbx

core::Result<IntSbxGenerator, core::ComponentError> IntSbxGenerator::from_params(const core::json::Value& p) {
    IntSbxGenerator g;
    auto k = read_tournament_k(p, kName);
    if (!k) return core::unexpected(k.error());
    g.k = *k;
    // p_c defaults to 0.9 and is checked with check_unit. eta_c defaults to 15 and must be
    // positive.
    g.p_c = params::crossover_prob(p, 0.9);
    if (auto e = check_unit(g.p_c, "p_c", kName)) return core::unexpected(std::move(*e));
    g.eta_c = params::real(p, "eta_c", 15.0);
    if (auto e = positive(g.eta_c, "eta_c", kName)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta IntSbxGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"int"}).with_min_pop(2);
}

core::Result<void, core::ComponentError> IntSbxGenerator::validate_space(const core::SearchSpace& s) const {
    return one_int_block(s, kName);
}

std::vector<Genotype> IntSbxGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t count = pop.individuals.size();
    require_pair_pop(count, kName);
    const RealBounds bounds = real_bounds(ctx);
    std::vector<Genotype> out;
    out.reserve(count);
    // Children come in pairs. When count is odd, the last pair's second child is dropped after its
    // draws were already taken: with count 5, three pairs are bred and 5 children kept.
    while (out.size() < count) {
        const std::size_t i1 = tournament_select(pop, k, ctx.rng);
        const std::size_t i2 = tournament_select(pop, k, ctx.rng);
        auto [c1, c2] = sbx_round_real_bounds(ints_of(pop, i1), ints_of(pop, i2), bounds, eta_c, p_c, ctx.rng);
        out.push_back(one_block(core::BlockValues::ints(std::move(c1))));
        if (out.size() < count) out.push_back(one_block(core::BlockValues::ints(std::move(c2))));
    }
    return out;
}

// ---- gen/int-pm

core::Result<IntPmGenerator, core::ComponentError> IntPmGenerator::from_params(const core::json::Value& p) {
    IntPmGenerator g;
    g.eta_m = params::real(p, "eta_m", 20.0);
    if (auto e = positive(g.eta_m, "eta_m", kName)) return core::unexpected(std::move(*e));
    // An absent p_m is left unset here and resolved in generate, where the block length is known.
    g.p_m = params::opt_real(p, "p_m");
    if (g.p_m)
        if (auto e = check_unit(*g.p_m, "p_m", kName)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta IntPmGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"int"});
}

core::Result<void, core::ComponentError> IntPmGenerator::validate_space(const core::SearchSpace& s) const {
    return one_int_block(s, kName);
}

std::vector<Genotype> IntPmGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const core::Block& block = core::at(ctx.space.blocks(), 0);
    if (block.kind != core::BlockKind::Int) core::fault(kSingleBlock);
    // Without p_m the rate becomes one over the gene count, for example 0.25 for 4 genes.
    const double pm = p_m ? *p_m : 1.0 / static_cast<double>(block.n);
    const RealBounds bounds = real_bounds(ctx);
    std::vector<Genotype> out;
    out.reserve(pop.individuals.size());
    // One child per member, in member order, each a mutated copy. No selection takes place.
    for (std::size_t i = 0; i < pop.individuals.size(); ++i) {
        Ints child = ints_of(pop, i);
        pm_round_real_bounds(child, bounds, eta_m, pm, ctx.rng);
        out.push_back(one_block(core::BlockValues::ints(std::move(child))));
    }
    return out;
}

// ---- gen/ga-int

core::Result<GaIntGenerator, core::ComponentError> GaIntGenerator::from_params(const core::json::Value& p) {
    GaIntGenerator g;
    auto k = read_tournament_k(p, kName);
    if (!k) return core::unexpected(k.error());
    g.k = *k;
    // The same checks as gen/int-sbx, plus eta_m > 0 and an optional p_m checked with check_unit.
    g.p_c = params::crossover_prob(p, 0.9);
    if (auto e = check_unit(g.p_c, "p_c", kName)) return core::unexpected(std::move(*e));
    g.eta_c = params::real(p, "eta_c", 15.0);
    if (auto e = positive(g.eta_c, "eta_c", kName)) return core::unexpected(std::move(*e));
    g.eta_m = params::real(p, "eta_m", 20.0);
    if (auto e = positive(g.eta_m, "eta_m", kName)) return core::unexpected(std::move(*e));
    g.p_m = params::opt_real(p, "p_m");
    if (g.p_m)
        if (auto e = check_unit(*g.p_m, "p_m", kName)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta GaIntGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"int"}).with_min_pop(2);
}

core::Result<void, core::ComponentError> GaIntGenerator::validate_space(const core::SearchSpace& s) const {
    return one_int_block(s, kName);
}

std::vector<Genotype> GaIntGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t count = pop.individuals.size();
    require_pair_pop(count, kName);
    const core::Block& block = core::at(ctx.space.blocks(), 0);
    if (block.kind != core::BlockKind::Int) core::fault(kSingleBlock);
    const double pm = p_m ? *p_m : 1.0 / static_cast<double>(block.n);
    const RealBounds bounds = real_bounds(ctx);
    std::vector<Genotype> out;
    out.reserve(count);
    // Draw order per pair: two tournaments, the crossover, then mutation of r1 and of r2. The
    // second child is mutated even when it is dropped at an odd count.
    while (out.size() < count) {
        const std::size_t i1 = tournament_select(pop, k, ctx.rng);
        const std::size_t i2 = tournament_select(pop, k, ctx.rng);
        auto [r1, r2] = sbx_pair(to_reals(ints_of(pop, i1)), to_reals(ints_of(pop, i2)), bounds.lo, bounds.hi,
                                 eta_c, p_c, ctx.rng);
        // The crossover's rounded children, kept as reals for the mutation.
        for (double& r : r1) r = static_cast<double>(round_to_int(r));
        for (double& r : r2) r = static_cast<double>(round_to_int(r));
        // The mutation uses the same real bounds, and its output is rounded again by to_ints
        // below.
        polynomial_mutation(r1, bounds.lo, bounds.hi, eta_m, pm, ctx.rng);
        polynomial_mutation(r2, bounds.lo, bounds.hi, eta_m, pm, ctx.rng);
        out.push_back(one_block(core::BlockValues::ints(to_ints(r1))));
        if (out.size() < count) out.push_back(one_block(core::BlockValues::ints(to_ints(r2))));
    }
    return out;
}

// Registers all three generators under their kName through generator_factory.
void register_int_ops(core::Registry& registry) {
    registry.register_generator(IntSbxGenerator::kName, generator_factory<IntSbxGenerator>);
    registry.register_generator(IntPmGenerator::kName, generator_factory<IntPmGenerator>);
    registry.register_generator(GaIntGenerator::kName, generator_factory<GaIntGenerator>);
}

}  // namespace movra::components
