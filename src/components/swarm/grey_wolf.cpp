#include "components/swarm/grey_wolf.hpp"

#include <cmath>

#include "components/swarm/draws.hpp"
#include "components/swarm/rank.hpp"
#include "components/swarm/space.hpp"
#include "components/swarm/wide_boxes.hpp"

namespace movra::components {

std::vector<core::Genotype> GwoGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    swarm::require_population(pop, 3, kName);
    const std::size_t dim = swarm::dimension(pop);
    const double a = 2.0 - swarm::progress(ctx) * 2.0;
    const double two_a = 2.0 * a;

    const std::vector<std::size_t> order = swarm::rank_ascending(pop.fitness);
    const std::span<const double> leaders[3] = {swarm::real_vector(pop, core::at(order, 0), dim),
                                                swarm::real_vector(pop, core::at(order, 1), dim),
                                                swarm::real_vector(pop, core::at(order, 2), dim)};

    // A and C for one leader and coordinate: r1, then r2.
    struct Pull {
        double big_a = 0.0, c = 0.0;
    };
    auto draw = [&] {
        const double r1 = ctx.rng.next_f64();
        const double r2 = ctx.rng.next_f64();
        return Pull{r1 * two_a - a, 2.0 * r2};
    };
    auto toward = [](double leader, double x, const Pull& p) {
        return leader - std::fabs(p.c * leader - x) * p.big_a;
    };
    // With |A| <= 2 and C < 2 a move is at most 7 times the largest
    // coordinate R per leader: on an ordinary box none can overflow and the
    // moves go as written, each leader's pull as it is drawn; near the top of
    // the double range each coordinate goes through wide_move.
    if (std::isfinite(32.0 * swarm::largest_magnitude(pop, dim)))
        return swarm::move_each(pop, dim, ctx, [&](std::size_t, std::span<const double> x, std::span<double> y) {
            for (std::size_t d = 0; d < dim; ++d) {
                double sum = 0.0;
                for (const std::span<const double>& leader : leaders) sum = sum + toward(leader[d], x[d], draw());
                y[d] = sum / 3.0;
            }
        });
    return swarm::move_each(pop, dim, ctx, [&](std::size_t, std::span<const double> x, std::span<double> y) {
        for (std::size_t d = 0; d < dim; ++d) {
            const Pull pulls[3] = {draw(), draw(), draw()};
            y[d] = swarm::wide_move([&](double s) {
                double sum = 0.0;
                for (std::size_t k = 0; k < 3; ++k) sum = sum + toward(leaders[k][d] * s, x[d] * s, pulls[k]);
                return sum / 3.0;
            });
        }
    });
}

void register_grey_wolf(core::Registry& registry) { registry.add<core::Generator, GwoGenerator>(); }

}  // namespace movra::components
