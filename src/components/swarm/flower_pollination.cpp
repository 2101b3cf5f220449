/*
 * Gives every flower one child through move_each, each built from the positions at the call's
 * start. One draw per flower picks the move. A global move takes a Levy step per coordinate,
 * scaled by 0.01, against the best member. A local move adds a share ε of the difference between
 * members j and k; j may be the flower itself.
 */
#include "components/swarm/flower_pollination.hpp"

#include "components/swarm/draws.hpp"
#include "components/swarm/rank.hpp"

namespace movra::components {

std::vector<core::Genotype> FpaGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    swarm::require_population(pop, 2, kName);
    const std::size_t n = pop.individuals.size();
    const std::size_t dim = swarm::dimension(pop);
    const std::span<const double> best = swarm::real_vector(pop, swarm::best_index(pop), dim);

    return swarm::move_each(pop, dim, ctx, [&](std::size_t, std::span<const double> x, std::span<double> y) {
        // Only draws above 0.8 go global. The local move draws ε, j and k once for the whole
        // flower. The global move draws a fresh Levy step for each coordinate.
        if (ctx.rng.next_f64() > kSwitch) {
            for (std::size_t d = 0; d < dim; ++d) {
                const double step = kStepScale * swarm::levy_step(ctx.rng);
                // The best flower gets x - best = 0 and stays put. Example: x = 2, best = 1, L = 3
                // gives (1)·0.03 + 2 = 2.03.
                y[d] = (x[d] - best[d]) * step + x[d];
            }
        } else {
            const double eps = ctx.rng.next_f64();
            const std::uint64_t j = ctx.rng.next_below(n);
            // k differs from j, so the difference is zero only where the two positions coincide.
            const std::uint64_t k = swarm::index_other_than(ctx.rng, n, j);
            const std::span<const double> xj = swarm::real_vector(pop, j, dim);
            const std::span<const double> xk = swarm::real_vector(pop, k, dim);
            for (std::size_t d = 0; d < dim; ++d) y[d] = (xj[d] - xk[d]) * eps + x[d];
        }
    });
}

void register_flower_pollination(core::Registry& registry) { registry.add<core::Generator, FpaGenerator>(); }

}  // namespace movra::components
