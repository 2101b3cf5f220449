/*
 * Implements integer-block SBX, polynomial mutation and the fused GA by converting genes to
 * doubles, running the real-valued sbx_pair and polynomial_mutation within the block bounds taken
 * as reals, and rounding the results back with round_to_int. Each generate builds the real bounds
 * once from the first block and reuses them for every pair or individual. sbx_round_pair and
 * pm_round_mutation take explicit bounds instead of a space. The fused GA rounds the crossover
 * children, mutates them as reals, and rounds once more at the end.
 */
#include "components/genetic/integer_ops.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "components/common/blocks.hpp"
#include "components/common/breeding.hpp"
#include "components/common/params.hpp"
#include "components/common/variation.hpp"
#include "core/fault.hpp"
#include "core/numfmt.hpp"

namespace movra::components {

using core::Genotype;

namespace {

constexpr core::BlockKind kKind = core::BlockKind::Int;
constexpr const char* kSingleBlock = "integer operators require a single Int block";

// Individual i's first block value as Ints; first_values carries out the kind check and uses the
// given message.
const Ints& ints_of(const core::Population& pop, std::size_t i) {
    return first_values(pop, i, kKind, "integer operators require an Int block value").as_int();
}

// Packs the finished genes into a block value for breed_pairs and mutate_each.
constexpr auto wrap = [](Ints&& v) { return core::BlockValues::ints(std::move(v)); };

// v as reals, written over r (which keeps its storage).
void assign_reals(std::vector<double>& r, std::span<const std::int64_t> v) {
    // resize keeps the existing capacity, so repeated calls on the same vector do not reallocate.
    r.resize(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) r[i] = static_cast<double>(v[i]);
}

std::vector<double> to_reals(std::span<const std::int64_t> v) {
    std::vector<double> r;
    assign_reals(r, v);
    return r;
}

Ints to_ints(const std::vector<double>& r) {
    Ints v(r.size());
    // Each element is rounded on its own; for example, {2.5, -0.4} gives {2, 0}.
    for (std::size_t i = 0; i < r.size(); ++i) v[i] = round_to_int(r[i]);
    return v;
}

std::optional<core::ComponentError> positive(double v, std::string_view key, std::string_view name) {
    // Only a strictly positive value passes; zero fails, and NaN fails because the comparison is
    // false.
    if (v > 0.0) return std::nullopt;
    return params::invalid(name, std::string(key) + " must be > 0: " + core::format_real(v));
}

// Bounds as reals, converted once per generation by the generators.
struct RealBounds {
    std::vector<double> lo, hi;
};

RealBounds real_bounds(const core::Ctx& ctx) {
    // int_bounds faults unless the first block is Int; for example, n=3 with lo=-5 and hi=5 gives
    // lo {-5,-5,-5} and hi {5,5,5}.
    auto [lo, hi] = int_bounds(ctx.space.blocks());
    return {to_reals(lo), to_reals(hi)};
}

std::pair<Ints, Ints> sbx_round(std::span<const std::int64_t> x1, std::span<const std::int64_t> x2,
                                const RealBounds& b, double eta_c, double p_c, core::RngStream& rng) {
    // Crossover runs entirely in reals, and only the two finished children are rounded.
    auto [r1, r2] = sbx_pair(to_reals(x1), to_reals(x2), b.lo, b.hi, eta_c, p_c, rng);
    return {to_ints(r1), to_ints(r2)};
}

void pm_round(std::span<std::int64_t> x, const RealBounds& b, double eta_m, double p_m, core::RngStream& rng) {
    std::vector<double> r = to_reals(x);
    polynomial_mutation(r, b.lo, b.hi, eta_m, p_m, rng);
    // The mutated reals are rounded and written back over x in place, so the caller's storage
    // keeps holding the child.
    for (std::size_t i = 0; i < r.size(); ++i) x[i] = round_to_int(r[i]);
}

}  // namespace

std::int64_t round_to_int(double r) {
    if (std::isnan(r)) return 0;
    // Under the default rounding mode, nearbyint rounds ties to even, so 2.5 gives 2 and 3.5 gives
    // 4.
    const double v = std::nearbyint(r);
    // 9223372036854775808.0 is 2^63, one past the largest int64, so anything at or above it,
    // +infinity included, saturates to max.
    if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    // -2^63 is itself representable, so only values strictly below it saturate to min.
    if (v < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

std::pair<Ints, Ints> int_bounds(const std::vector<core::Block>& blocks) {
    // Only the first block is read; its lo and hi are repeated n times, one entry per gene.
    const core::Block& b = core::at(blocks, 0);
    if (b.kind != kKind) core::fault(kSingleBlock);
    return {Ints(b.n, b.ilo), Ints(b.n, b.ihi)};
}

std::pair<Ints, Ints> sbx_round_pair(std::span<const std::int64_t> x1, std::span<const std::int64_t> x2,
                                     std::span<const std::int64_t> lower,
                                     std::span<const std::int64_t> upper, double eta_c, double p_c,
                                     core::RngStream& rng) {
    // The bounds are converted to reals on every call, since this entry point has no
    // generation-wide cache.
    return sbx_round(x1, x2, {to_reals(lower), to_reals(upper)}, eta_c, p_c, rng);
}

void pm_round_mutation(std::span<std::int64_t> x, std::span<const std::int64_t> lower,
                       std::span<const std::int64_t> upper, double eta_m, double p_m,
                       core::RngStream& rng) {
    pm_round(x, {to_reals(lower), to_reals(upper)}, eta_m, p_m, rng);
}

// ---- gen/int-sbx

core::Result<IntSbxGenerator, core::ComponentError> IntSbxGenerator::from_params(const core::json::Value& p) {
    IntSbxGenerator g;
    // p_c defaults to 0.9 and is read under the key "p_c".
    if (auto e = params::read_pair_settings(p, g, 0.9, "p_c")) return core::unexpected(std::move(*e));
    g.eta_c = params::real(p, "eta_c", 15.0);
    if (auto e = positive(g.eta_c, "eta_c", kName)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta IntSbxGenerator::meta() const {
    // A minimum of two matches the pairwise breeding in generate.
    return core::ComponentMeta(kName).with_blocks({"int"}).with_min_pop(2);
}

core::Result<void, core::ComponentError> IntSbxGenerator::validate_space(const core::SearchSpace& s) const {
    return check_single_block(s, kKind, kSingleBlock, kName);
}

std::vector<Genotype> IntSbxGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t count = pop.individuals.size();
    require_pair_pop(count, kName);
    const RealBounds bounds = real_bounds(ctx);
    auto cross = [&](std::size_t i1, std::size_t i2) {
        // Each pair converts both parents afresh and shares the one bounds object.
        return sbx_round(ints_of(pop, i1), ints_of(pop, i2), bounds, eta_c, p_c, ctx.rng);
    };
    // Crossover alone; no_mutation leaves the children as they are before wrap packs them.
    return breed_pairs(pop, ctx, k, count, cross, no_mutation, wrap);
}

// ---- gen/int-pm

core::Result<IntPmGenerator, core::ComponentError> IntPmGenerator::from_params(const core::json::Value& p) {
    IntPmGenerator g;
    g.eta_m = params::real(p, "eta_m", 20.0);
    if (auto e = positive(g.eta_m, "eta_m", kName)) return core::unexpected(std::move(*e));
    if (auto e = params::read_mutation_prob(p, g)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta IntPmGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"int"});
}

core::Result<void, core::ComponentError> IntPmGenerator::validate_space(const core::SearchSpace& s) const {
    return check_single_block(s, kKind, kSingleBlock, kName);
}

std::vector<Genotype> IntPmGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    // p_m is turned into a per-gene rate by per_gene_rate, using the block length n.
    const double pm = per_gene_rate(p_m, first_block(ctx, kKind, kSingleBlock).n);
    const RealBounds bounds = real_bounds(ctx);
    return mutate_each(
        pop, [&](std::size_t i) { return ints_of(pop, i); },
        [&](Ints& c) { pm_round(c, bounds, eta_m, pm, ctx.rng); }, wrap);
}

// ---- gen/ga-int

core::Result<GaIntGenerator, core::ComponentError> GaIntGenerator::from_params(const core::json::Value& p) {
    GaIntGenerator g;
    if (auto e = params::read_pair_settings(p, g, 0.9, "p_c")) return core::unexpected(std::move(*e));
    g.eta_c = params::real(p, "eta_c", 15.0);
    if (auto e = positive(g.eta_c, "eta_c", kName)) return core::unexpected(std::move(*e));
    g.eta_m = params::real(p, "eta_m", 20.0);
    if (auto e = positive(g.eta_m, "eta_m", kName)) return core::unexpected(std::move(*e));
    if (auto e = params::read_mutation_prob(p, g)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta GaIntGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"int"}).with_min_pop(2);
}

core::Result<void, core::ComponentError> GaIntGenerator::validate_space(const core::SearchSpace& s) const {
    return check_single_block(s, kKind, kSingleBlock, kName);
}

std::vector<Genotype> GaIntGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t count = pop.individuals.size();
    require_pair_pop(count, kName);
    const double pm = per_gene_rate(p_m, first_block(ctx, kKind, kSingleBlock).n);
    const RealBounds bounds = real_bounds(ctx);
    std::vector<double> x1, x2;  // the parents as reals, storage kept from pair to pair
    auto cross = [&](std::size_t i1, std::size_t i2) {
        assign_reals(x1, ints_of(pop, i1));
        assign_reals(x2, ints_of(pop, i2));
        auto children = sbx_pair(x1, x2, bounds.lo, bounds.hi, eta_c, p_c, ctx.rng);
        // The crossover's rounded children, kept as reals for the mutation.
        for (double& r : children.first) r = static_cast<double>(round_to_int(r));
        for (double& r : children.second) r = static_cast<double>(round_to_int(r));
        return children;
    };
    // Mutation stays in reals within the same bounds and uses the per-gene rate.
    auto mutate = [&](std::vector<double>& r) { polynomial_mutation(r, bounds.lo, bounds.hi, eta_m, pm, ctx.rng); };
    // A final rounding turns the mutated reals back into integers.
    auto round_back = [](std::vector<double>&& r) { return core::BlockValues::ints(to_ints(r)); };
    return breed_pairs(pop, ctx, k, count, cross, mutate, round_back);
}

void register_integer_ops(core::Registry& registry) {
    // The three generator types become available to the registry under their kName.
    registry.add<core::Generator, IntSbxGenerator>();
    registry.add<core::Generator, IntPmGenerator>();
    registry.add<core::Generator, GaIntGenerator>();
}

}  // namespace movra::components
