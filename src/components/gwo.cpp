/*
 * Moves each member of a float population toward the three members with the lowest fitness. For
 * every coordinate, each of the three leaders gives an estimate from two uniform draws, and the
 * child takes the mean of the three. As progress goes from 0 to 1, a shrinks from 2 to 0,
 * narrowing the range of A and so the steps.
 */
#include "components/gwo.hpp"

#include <cmath>

#include "components/swarm_draws.hpp"
#include "components/swarm_rank.hpp"
#include "components/swarm_wide.hpp"

namespace movra::components {

std::vector<core::Genotype> GwoGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    swarm::require_population(pop, 3, kName);
    const std::size_t dim = swarm::dimension(pop);
    const double a = 2.0 - swarm::progress(ctx) * 2.0;
    const double two_a = 2.0 * a;

    // Ascending fitness order, so leaders[0] is the member with the lowest fitness. The check
    // above guarantees at least three members.
    const std::vector<std::size_t> order = swarm::rank_ascending(pop.fitness);
    const std::span<const double> leaders[3] = {swarm::real_vector(pop, core::at(order, 0), dim),
                                                swarm::real_vector(pop, core::at(order, 1), dim),
                                                swarm::real_vector(pop, core::at(order, 2), dim)};

    return swarm::move_each(pop, dim, ctx, [&](std::size_t, std::span<const double> x, std::span<double> y) {
        for (std::size_t d = 0; d < dim; ++d) {
            double big_a[3], c[3];
            for (std::size_t k = 0; k < 3; ++k) {
                // Six draws per coordinate, r1 then r2 for each leader in turn, so the stream
                // order follows member, coordinate and leader.
                const double r1 = ctx.rng.next_f64();
                const double r2 = ctx.rng.next_f64();
                // A lies in [-a, a) and C in [0, 2). With a = 1, r1 = 0.75, r2 = 0.5, leader 5 and
                // x = 3, at s = 1 the estimate is 5 - |5 - 3|·0.5 = 4.
                big_a[k] = r1 * two_a - a;
                c[k] = 2.0 * r2;
            }
            y[d] = swarm::wide_move([&](double s) {
                double sum = 0.0;
                for (std::size_t k = 0; k < 3; ++k) {
                    const double leader = leaders[k][d] * s;
                    sum = sum + (leader - std::fabs(c[k] * leader - x[d] * s) * big_a[k]);
                }
                return sum / 3.0;
            });
        }
    });
}

void register_gwo(core::Registry& registry) { registry.add<core::Generator, GwoGenerator>(); }

}  // namespace movra::components
