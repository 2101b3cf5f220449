/*
 * Produces bat-algorithm candidates and chooses which of them survive. The generator keeps one
 * velocity row per bat in the blackboard. It updates each row from the best member and a random
 * frequency, then writes the candidate from the moved position. The replacer draws once per
 * child-member pair and swaps a child in only when the loudness beats the draw and the child is
 * not worse. Displaced genotypes go back to the context for reuse.
 */
#include "components/swarm/bat.hpp"

#include <cmath>
#include <span>

#include "components/common/local_stream.hpp"
#include "components/common/params.hpp"
#include "components/swarm/draws.hpp"
#include "components/swarm/rank.hpp"
#include "components/swarm/state.hpp"
#include "components/swarm/wide_boxes.hpp"
#include "core/numfmt.hpp"

namespace movra::components {

using swarm::RealRows;

core::ComponentMeta BaGenerator::meta() const {
    return swarm::float_meta(kName, 2).with_provides({swarm::rows_state(std::string(kBaVelocity))});
}

std::vector<core::Genotype> BaGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    swarm::require_population(pop, 2, kName);
    const std::size_t n = pop.individuals.size();
    const std::size_t dim = swarm::dimension(pop);
    // The rows are created zero-filled only on the first call, n rows of dim values each. Later
    // calls reuse the stored rows, so velocities carry over from one generation to the next.
    if (!ctx.bb.contains(kBaVelocity)) ctx.bb.insert(kBaVelocity, swarm::zero_rows(n, dim));
    RealRows& velocity = swarm::state_mut<RealRows>(ctx.bb, kBaVelocity, kName);
    const auto best = swarm::real_vector(pop, swarm::best_index(pop), dim);

    LocalStream local(ctx.rng);
    core::RngStream& rng = local.rng();
    const auto move = [&](std::size_t i, std::span<const double> x, std::span<double> c) {
        std::vector<double>& v = core::at(velocity, i);
        if (v.size() < dim) core::index_fault(v.size(), v.size());
        // 0 - 2U rather than -2U: a zero draw gives +0.
        const double f = 0.0 - 2.0 * rng.next_f64();
        for (std::size_t d = 0; d < dim; ++d) {
            // Every position is multiplied by s so wide_move can evaluate the update at a scale it
            // chooses. At s = 1 it reads (x - best) f + v. For example, x = 3, best = 1, f = -1
            // and v = 0.5 give v = -1.5 and candidate 1.5.
            v[d] = swarm::wide_move([&](double s) { return (x[d] * s - best[d] * s) * f + v[d] * s; });
            c[d] = x[d] + v[d];
        }
        // This draw is taken after the velocity loop. Each bat therefore spends one frequency draw
        // and one selection draw, plus dim normals when the walk is chosen. The velocity written
        // above is kept even when the candidate is replaced.
        if (rng.next_f64() > 0.5 && dim > 0)
            for (std::size_t d = 0; d < dim; ++d) c[d] = swarm::standard_normal(rng) * 0.001 + best[d];
    };
    return swarm::move_each_writing_all(pop, dim, ctx, move);
}

core::Result<BaLoudnessGreedy, core::ComponentError> BaLoudnessGreedy::from_params(const core::json::Value& p) {
    BaLoudnessGreedy r;
    // An absent key keeps the field's default of 0.5.
    r.loudness = params::real(p, "loudness", r.loudness);
    // The negated form also rejects NaN, since every comparison with NaN is false.
    if (!(std::isfinite(r.loudness) && r.loudness >= 0.0 && r.loudness <= 1.0))
        return core::unexpected(
            params::invalid(kName, "loudness must be in [0, 1], got " + core::format_real(r.loudness)));
    return r;
}

core::ComponentMeta BaLoudnessGreedy::meta() const { return core::ComponentMeta(kName); }

void BaLoudnessGreedy::replace(core::Population& pop, std::vector<core::Genotype> offspring,
                               std::vector<double> offspring_fitness, core::Ctx& ctx) const {
    // Only as many pairs as the shortest of offspring, fitness and population are compared.
    // Children beyond that count consume no draw.
    const std::size_t pairs = std::min(offspring.size(), offspring_fitness.size());
    const std::size_t n = std::min(pairs, pop.individuals.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The draw comes before the comparison, so every compared pair spends exactly one draw
        // whether or not it is accepted.
        const double u = ctx.rng.next_f64();
        const double f = offspring_fitness[i];
        const double old = core::at(pop.fitness, i);
        // f <= old is false whenever either value is NaN. The second clause lets any number
        // replace a NaN member, while a NaN child is never accepted.
        const bool not_worse = f <= old || (std::isnan(old) && !std::isnan(f));
        if (loudness > u && not_worse) {
            // Swapping rather than copying leaves the displaced member in offspring, which is then
            // handed to recycle.
            std::swap(pop.individuals[i], offspring[i]);
            pop.fitness[i] = f;
        }
    }
    ctx.recycle(std::move(offspring));
}

void register_bat(core::Registry& registry) {
    registry.add<core::Generator, BaGenerator>();
    registry.add<core::Replacer, BaLoudnessGreedy>();
}

}  // namespace movra::components
