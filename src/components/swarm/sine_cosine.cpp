/*
 * Moves every member relative to the best member with sine or cosine steps, whose amplitude r1
 * falls linearly from 2 to 0 as progress goes from 0 to 1.
 */
#include "components/swarm/sine_cosine.hpp"

#include <cmath>

#include "components/swarm/draws.hpp"
#include "components/swarm/rank.hpp"
#include "core/math.hpp"

namespace movra::components {

namespace {
using core::math::kTwoPi;
}  // namespace

std::vector<core::Genotype> ScaGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    swarm::require_population(pop, 2, kName);
    const std::size_t dim = swarm::dimension(pop);
    // r1 is fixed for the whole call: t = 0.25 gives 1.5.
    const double r1 = (1.0 - swarm::progress(ctx)) * 2.0;
    const std::span<const double> best = swarm::real_vector(pop, swarm::best_index(pop), dim);

    return swarm::move_each(pop, dim, ctx, [&](std::size_t, std::span<const double> x, std::span<double> y) {
        for (std::size_t d = 0; d < dim; ++d) {
            const double r2 = ctx.rng.next_f64() * kTwoPi;
            const double r3 = 2.0 * ctx.rng.next_f64();
            // The third draw picks sine below 0.5 and cosine otherwise. A negative s moves the
            // coordinate the other way, and s = 0 leaves it unchanged.
            const double s = ctx.rng.next_f64() < 0.5 ? core::math::sin(r2) : core::math::cos(r2);
            y[d] = std::fabs(r3 * best[d] - x[d]) * (r1 * s) + x[d];
        }
    });
}

void register_sine_cosine(core::Registry& registry) { registry.add<core::Generator, ScaGenerator>(); }

}  // namespace movra::components
