/*
 * Applies the Metropolis acceptance rule pairwise between each child and the member at the same
 * index, drawing the temperature for the current generation from metropolis_temperature and
 * returning rejected children and displaced members to the run through recycle.
 */
#include "components/local_search/simulated_annealing.hpp"

#include <cmath>

#include "components/common/params.hpp"
#include "core/math.hpp"
#include "core/numfmt.hpp"

namespace movra::components {

namespace {
constexpr double kMinTemperature = 1e-12;
}  // namespace

double metropolis_temperature(std::uint64_t iteration, double t0, double alpha) {
    const auto k = static_cast<std::int32_t>(static_cast<std::uint32_t>(iteration));
    // |k| without overflow for the most negative value.
    std::uint32_t n = k < 0 ? 0u - static_cast<std::uint32_t>(k) : static_cast<std::uint32_t>(k);
    // Binary powering over the bits of n. Example: k = 3, alpha = 0.5 starts with r = 0.5 and b =
    // 0.5; after one shift b = 0.25 and r = 0.125; after the next shift n is 0. This gives t =
    // 0.125 * t0.
    double r = (n & 1u) ? alpha : 1.0;
    double b = alpha;
    for (;;) {
        n >>= 1;
        if (n == 0) break;
        b = b * b;
        if (n & 1u) r = r * b;
    }
    const double p = k < 0 ? 1.0 / r : r;
    const double t = p * t0;
    return t > kMinTemperature ? t : kMinTemperature;
}

core::Result<MetropolisReplacer, core::ComponentError> MetropolisReplacer::from_params(
    const core::json::Value& p) {
    const double t0 = params::real(p, "t0", 1.0);
    const double alpha = params::real(p, "alpha", 0.995);
    // The negated form also rejects NaN, which fails every comparison.
    if (!(std::isfinite(t0) && t0 > 0.0))
        return core::unexpected(
            params::invalid(kName, "t0 must be positive and finite, got " + core::format_real(t0)));
    if (!(std::isfinite(alpha) && alpha > 0.0 && alpha < 1.0))
        return core::unexpected(params::invalid(
            kName, "alpha must be in open interval (0, 1), got " + core::format_real(alpha)));
    return MetropolisReplacer(t0, alpha);
}

void MetropolisReplacer::replace(core::Population& pop, std::vector<core::Genotype> offspring,
                                 std::vector<double> offspring_fitness, core::Ctx& ctx) const {
    const double t = metropolis_temperature(ctx.iteration, t0_, alpha_);
    const std::size_t pairs = std::min(offspring.size(), offspring_fitness.size());
    // Only indices present in the offspring, their fitness values and the population are paired;
    // the rest are neither compared nor drawn for.
    const std::size_t n = std::min(pairs, pop.individuals.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double f = offspring_fitness[i];
        const double old = core::at(pop.fitness, i);
        bool accept;
        if (std::isnan(old) && !std::isnan(f)) {
            accept = true;  // a number always displaces a NaN member
        } else {
            const double delta = f - old;
            if (delta < 0.0) {
                accept = true;
            } else {
                const double u = ctx.rng.next_f64();
                // A child that is no better costs one draw. Example: delta = 1 at T = 0.5 gives a
                // threshold of about 0.135.
                accept = u < core::math::exp((-delta) / t);
            }
        }
        if (accept) {
            // After the swap, offspring[i] holds the displaced member, which recycle returns along
            // with the rejected children.
            std::swap(pop.individuals[i], offspring[i]);
            pop.fitness[i] = f;
        }
    }
    ctx.recycle(std::move(offspring));
}

core::ComponentMeta MetropolisReplacer::meta() const { return core::ComponentMeta(kName); }

void register_simulated_annealing(core::Registry& registry) { registry.add<core::Replacer, MetropolisReplacer>(); }

}  // namespace movra::components
