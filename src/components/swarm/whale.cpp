/*
 * Fills whale-optimisation offspring through swarm::move_each, using the best member and
 * coefficients that change with budget progress t. Each whale draws p and v. The encircle/search
 * branch then draws C and, when searching, one random whale per coordinate; the spiral branch
 * draws nothing more.
 */
#include "components/swarm/whale.hpp"

#include <cmath>

#include "components/swarm/draws.hpp"
#include "components/swarm/rank.hpp"
#include "core/math.hpp"

namespace movra::components {

namespace {
using core::math::kTwoPi;
}  // namespace

std::vector<core::Genotype> WoaGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    swarm::require_population(pop, 2, kName);
    const std::size_t n = pop.individuals.size();
    const std::size_t dim = swarm::dimension(pop);
    const double t = swarm::progress(ctx);
    // As t goes from 0 to 1, a falls from 2 to 0 and a2 from -1 to -2.
    const double a = 2.0 - (t + t);
    const double a2 = -1.0 - t;
    const std::span<const double> best = swarm::real_vector(pop, swarm::best_index(pop), dim);

    return swarm::move_each(pop, dim, ctx, [&](std::size_t, std::span<const double> x, std::span<double> y) {
        const double p = ctx.rng.next_f64();
        const double v = ctx.rng.next_f64();
        if (p < 0.5) {
            // Example: t 0.25 gives a 1.5, and v 0.9 then gives A = 2.7 - 1.5 = 1.2, so the whale
            // searches.
            const double big_a = (a + a) * v - a;
            const double c = 2.0 * ctx.rng.next_f64();
            const bool encircle = std::fabs(big_a) < 1.0;
            for (std::size_t d = 0; d < dim; ++d) {
                // Searching draws a fresh whale index for every coordinate; encircling draws none.
                const double ref = encircle ? best[d] : swarm::real_vector(pop, ctx.rng.next_below(n), dim)[d];
                y[d] = ref - std::fabs(c * ref - x[d]) * big_a;
            }
        } else {
            // v = 0 gives l = 1; v near 1 gives l near a2.
            const double l = (a2 - 1.0) * v + 1.0;
            const double turn = core::math::cos(l * kTwoPi);
            const double grow = core::math::exp(l);
            for (std::size_t d = 0; d < dim; ++d) y[d] = turn * (grow * std::fabs(best[d] - x[d])) + best[d];
        }
    });
}

void register_whale(core::Registry& registry) { registry.add<core::Generator, WoaGenerator>(); }

}  // namespace movra::components
