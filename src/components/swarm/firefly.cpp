#include "components/swarm/firefly.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "components/swarm/draws.hpp"
#include "components/swarm/rank.hpp"
#include "components/swarm/wide_boxes.hpp"
#include "core/math.hpp"
#include "core/order.hpp"

namespace movra::components {

double fa_attraction(double r2) { return core::math::exp(-r2) * 0.8 + 0.2; }

double fa_step_scale(double t) { return core::math::pow(FaGenerator::kDecay, t) * 0.5; }

std::vector<core::Genotype> FaGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    swarm::require_population(pop, 2, kName);
    const std::size_t n = pop.individuals.size();
    const std::size_t dim = swarm::dimension(pop);
    const swarm::Bounds b = swarm::first_block_bounds(
        ctx.space, "internal error: entered unreachable code: gen/fa only supports float blocks");
    const double range = b.hi - b.lo;

    const std::vector<std::size_t> order = swarm::rank_ascending(pop.fitness);
    std::vector<double> sf(n);
    swarm::Points start(n, dim);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t member = core::at(order, k);
        sf[k] = pop.fitness[member];
        const std::span<const double> x = swarm::real_vector(pop, member, dim);
        std::copy(x.begin(), x.end(), start.row(k).begin());
    }
    swarm::Points moving = start;
    const double alpha = fa_step_scale(swarm::progress(ctx));
    // A move keeps a firefly within the largest start coordinate R of the
    // origin plus a quarter of the range per move: on an ordinary box none
    // can overflow and the moves go as written; near the top of the double
    // range each goes through wide_move.
    const double moves = static_cast<double>(n);
    const bool wide = !std::isfinite(4.0 * (swarm::largest_magnitude(pop, dim) + moves * range));

    // Ranks are ascending, so only earlier ranks can be brighter.
    for (std::size_t i = 1; i < n; ++i) {
        const std::span<double> xi = moving.row(i);
        for (std::size_t j = 0; j < i; ++j) {
            if (!core::worse_than(sf[i], sf[j])) continue;
            const std::span<const double> xj = std::as_const(moving).row(j);
            double r2 = 0.0;
            for (std::size_t d = 0; d < dim; ++d) {
                const double diff = xi[d] - xj[d];
                r2 = r2 + diff * diff;
            }
            const double beta = fa_attraction(r2);
            const double keep = 1.0 - beta;
            const std::span<const double> sj = start.row(j);
            // Every coordinate moves towards the brighter one with a random
            // step, `moved(d, u, s)` with positions scaled by s.
            auto moved = [&](std::size_t d, double u, double s) {
                return ((sj[d] * s) * beta + (xi[d] * s) * keep) + ((u - 0.5) * alpha) * (range * s);
            };
            if (!wide) {
                for (std::size_t d = 0; d < dim; ++d) xi[d] = moved(d, ctx.rng.next_f64(), 1.0);
            } else {
                for (std::size_t d = 0; d < dim; ++d) {
                    const double u = ctx.rng.next_f64();
                    xi[d] = swarm::wide_move([&](double s) { return moved(d, u, s); });
                }
            }
        }
    }
    return swarm::offspring_rows(moving, ctx);
}

void register_firefly(core::Registry& registry) { registry.add<core::Generator, FaGenerator>(); }

}  // namespace movra::components
