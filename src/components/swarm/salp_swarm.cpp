/*
 * Moves the population as a chain in member order. Leaders are scattered around the best member by
 * a spread that decays with progress, and followers average their own position with that of the
 * salp just moved.
 */
#include "components/swarm/salp_swarm.hpp"

#include <algorithm>

#include "components/swarm/draws.hpp"
#include "components/swarm/rank.hpp"
#include "core/math.hpp"

namespace movra::components {

std::vector<core::Genotype> SsaGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    swarm::require_population(pop, 2, kName);
    const std::size_t n = pop.individuals.size();
    const std::size_t dim = swarm::dimension(pop);
    const swarm::Bounds b = swarm::first_block_bounds(
        ctx.space, "internal error: entered unreachable code: gen/ssa only supports float blocks");
    // c1 = 2e^(-(4t)^2) is 2 at t = 0 and 2e^-4, about 0.037, at t = 0.5.
    const double four_t = 4.0 * swarm::progress(ctx);
    const double h = core::math::exp(-(four_t * four_t));
    const double c1 = h + h;
    const std::span<const double> food = swarm::real_vector(pop, swarm::best_index(pop), dim);

    // Example: with n = 5, members 0 and 1 lead and member 2 follows member 1's new position.
    const std::size_t leaders = n / 2;
    // The salp before the one moving, as just moved.
    std::vector<double> prev(dim);
    return swarm::move_each(pop, dim, ctx, [&](std::size_t j, std::span<const double> x, std::span<double> y) {
        if (j < leaders) {
            for (std::size_t d = 0; d < dim; ++d) {
                const double u2 = ctx.rng.next_f64();
                const double u3 = ctx.rng.next_f64();
                const double s = ((b.hi - b.lo) * u2 + b.lo) * c1;
                y[d] = u3 < 0.5 ? food[d] + s : food[d] - s;
            }
        } else {
            for (std::size_t d = 0; d < dim; ++d) y[d] = (x[d] + prev[d]) * 0.5;
        }
        // prev is copied after leaders too, so the first follower averages with the last leader's
        // new position.
        std::copy(y.begin(), y.end(), prev.begin());
    });
}

void register_salp_swarm(core::Registry& registry) { registry.add<core::Generator, SsaGenerator>(); }

}  // namespace movra::components
