/*
 * A harmony search step that makes one new harmony per call. Each coordinate is either recalled
 * from a randomly chosen stored harmony, possibly nudged by up to a bandwidth, or drawn fresh
 * within its bounds. dim_step holds the rule once, and hs_dim_step and generate each feed it their
 * own way of reading stored values.
 */
#include "components/hs.hpp"

#include "core/fault.hpp"

namespace movra::components {

namespace {

constexpr const char* kFloatOnly =
    "internal error: entered unreachable code: gen/hs requires a float-only space (meta().supported_blocks)";

// hs_dim_step over any column: `value(k)` is the stored value of harmony k.
template <class Value>
double dim_step(Value&& value, std::size_t n, core::RngStream& rng, double hmcr, double par, double bw,
                double lo, double hi) {
    // The draw count depends on the branch: a fresh value takes 2 draws, a recalled one 3 and a
    // nudged one 4, so later coordinates see a shifted stream.
    if (rng.next_f64() < hmcr) {
        const double remembered = value(rng.next_below(n));
        // The nudge lies in [-bw, bw): with bw = 0.1 and a draw of 0.75 it adds 0.05.
        if (rng.next_f64() < par) return remembered + bw * (2.0 * rng.next_f64() - 1.0);
        return remembered;
    }
    return (hi - lo) * rng.next_f64() + lo;
}

}  // namespace

double hs_dim_step(std::span<const double> column, core::RngStream& rng, double hmcr, double par, double bw,
                   double lo, double hi) {
    return dim_step([&](std::uint64_t k) { return column[k]; }, column.size(), rng, hmcr, par, bw, lo, hi);
}

std::vector<core::Genotype> HsGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t n = pop.individuals.size();
    // Faults before any draw, since there would be no harmony to recall.
    if (n == 0) swarm::population_fault("gen/hs requires a non-empty population", n);
    const std::size_t dim = swarm::dimension(pop);
    const std::vector<swarm::Bounds> bounds = swarm::coordinate_bounds(ctx.space, kFloatOnly);
    // Every harmony is read (its column entries): each must hold D reals.
    for (std::size_t j = 1; j < n; ++j) swarm::real_vector(pop, j, dim);

    std::vector<double> harmony(dim);
    for (std::size_t d = 0; d < dim; ++d) {
        const swarm::Bounds b = core::at(bounds, d);
        const auto stored = [&](std::uint64_t k) { return pop.individuals[k].front().as_float()[d]; };
        // The bandwidth scales with the coordinate's range, so a range of 10 gives a bandwidth of
        // 10·kBandwidth.
        harmony[d] = dim_step(stored, n, ctx.rng, kMemoryRate, kPitchRate, (b.hi - b.lo) * kBandwidth, b.lo, b.hi);
    }
    std::vector<core::Genotype> out;
    out.push_back(swarm::offspring(std::move(harmony)));
    return out;
}

void register_hs(core::Registry& registry) { registry.add<core::Generator, HsGenerator>(); }

}  // namespace movra::components
