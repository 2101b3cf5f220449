#include "components/swarm/jaya.hpp"

#include <cmath>

#include "components/swarm/rank.hpp"
#include "components/swarm/wide_boxes.hpp"

namespace movra::components {

double jaya_move(double x, double best, double worst, double r1, double r2) {
    const double mag = std::fabs(x);
    return ((best - mag) * r1 + x) - (worst - mag) * r2;
}

std::vector<core::Genotype> JayaGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    swarm::require_population(pop, 2, kName);
    const std::size_t dim = swarm::dimension(pop);
    const std::span<const double> best = swarm::real_vector(pop, swarm::best_index(pop), dim);
    const std::span<const double> worst = swarm::real_vector(pop, swarm::worst_index(pop.fitness), dim);

    // r1[d] at 2d, r2[d] at 2d + 1: the order they are drawn in.
    std::vector<double> r(2 * dim);
    for (double& u : r) u = ctx.rng.next_f64();

    // jaya_move scales with the positions it is given: near the top of the
    // double range a move goes through wide_move.
    return swarm::move_each(pop, dim, ctx, [&](std::size_t, std::span<const double> x, std::span<double> y) {
        for (std::size_t d = 0; d < dim; ++d)
            y[d] = swarm::wide_move([&](double s) {
                return jaya_move(x[d] * s, best[d] * s, worst[d] * s, r[2 * d], r[2 * d + 1]);
            });
    });
}

void register_jaya(core::Registry& registry) { registry.add<core::Generator, JayaGenerator>(); }

}  // namespace movra::components
