/*
 * Gives each agent one child at x + v. The velocities v are kept in ctx.bb under kGsaVelocity and
 * persist from call to call. Fitness becomes masses, and the masses give a heaviest-first order,
 * of which only the first kbest attract. Accelerations are summed from the positions at the call's
 * start, with draws from a LocalStream over ctx.rng. The velocities are then updated in place, so
 * the next call continues from them.
 */
#include "components/swarm/gravitational_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "components/common/blocks.hpp"
#include "components/common/local_stream.hpp"
#include "components/swarm/draws.hpp"
#include "components/swarm/state.hpp"
#include "core/math.hpp"
#include "core/order.hpp"

namespace movra::components {

using swarm::RealRows;

namespace {
// This is added to each distance so that two coincident agents divide by epsilon, not zero.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// Equal shares for the members `chosen` picks, 0 for the others.
std::vector<double> shared_equally(std::span<const double> fitness, bool (*chosen)(double)) {
    std::vector<double> m(fitness.size(), 0.0);
    std::size_t count = 0;
    for (double f : fitness) count += chosen(f) ? 1 : 0;
    // If nothing matches, every mass stays 0. Example: {-inf, 3, -inf} gives {0.5, 0, 0.5}.
    if (count == 0) return m;
    for (std::size_t i = 0; i < fitness.size(); ++i)
        if (chosen(fitness[i])) m[i] = 1.0 / static_cast<double>(count);
    return m;
}

}  // namespace

std::vector<double> gsa_mass(std::span<const double> fitness) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Any -inf takes the whole mass, even when finite values are present.
    if (std::any_of(fitness.begin(), fitness.end(), [](double f) { return f == -kInf; }))
        return shared_equally(fitness, [](double f) { return f == -kInf; });
    double worst = -kInf, best = kInf;
    bool finite = false;
    for (double f : fitness) {
        if (!std::isfinite(f)) continue;
        finite = true;
        worst = std::max(worst, f);
        best = std::min(best, f);
    }
    // With no finite value, only +inf members share the mass. If all are NaN, every mass is 0.
    if (!finite) return shared_equally(fitness, [](double f) { return f == kInf; });

    // A range wider than the largest double (best - worst overflows) is
    // measured in halves, which give the same ratios without overflowing;
    // halving is exact, and any narrower range keeps the plain formula.
    const double scale = std::isinf(best - worst) ? 0.5 : 1.0;
    // best is the lowest fitness, so span ≤ 0. Example: {1, 3, 5} gives worst 5, span -4 and q =
    // 1, 0.5, 0. Normalised by the sum 1.5, the masses are 2/3, 1/3, 0.
    const double top = worst * scale, span = best * scale - top;
    std::vector<double> m(fitness.size(), 0.0);
    double sum = -0.0;
    for (std::size_t i = 0; i < fitness.size(); ++i) {
        if (!std::isfinite(fitness[i])) continue;
        // When all finite values are equal, each gets 1, and normalising makes the shares equal.
        m[i] = worst != best ? (fitness[i] * scale - top) / span : 1.0;
        sum += m[i];
    }
    for (std::size_t i = 0; i < fitness.size(); ++i)
        if (std::isfinite(fitness[i])) m[i] = m[i] / sum;
    return m;
}

std::vector<std::size_t> gsa_kbest_order(std::span<const double> masses) {
    std::vector<std::size_t> order(masses.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return core::fitness_less(masses[b], masses[a]); });
    return order;
}

std::size_t gsa_kbest(std::size_t n, double t) {
    // Example: n = 50 gives 50 at t = 0 and 1 at t = 1. At t = 0.5 it gives 25.5 before
    // round_to_count.
    const double share = ((1.0 - t) * 98.0 + 2.0) * static_cast<double>(n) / 100.0;
    return static_cast<std::size_t>(core::math::round_to_count(share));
}

core::ComponentMeta GsaGenerator::meta() const {
    return swarm::float_meta(kName, 2).with_provides({swarm::rows_state(std::string(kGsaVelocity))});
}

std::vector<core::Genotype> GsaGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    swarm::require_population(pop, 2, kName);
    const std::size_t n = pop.individuals.size();
    const std::size_t dim = swarm::dimension(pop);
    // The velocity rows are created only on the first call, as n×dim zeros. Later calls reuse
    // whatever rows are stored.
    if (!ctx.bb.contains(kGsaVelocity)) ctx.bb.insert(kGsaVelocity, swarm::zero_rows(n, dim));
    RealRows& velocity = swarm::state_mut<RealRows>(ctx.bb, kGsaVelocity, kName);
    const swarm::Points x = swarm::member_points(pop, dim);
    const std::vector<double> mass = gsa_mass(pop.fitness);

    const double t = swarm::progress(ctx);
    // G falls from 100 at t = 0 to 100·e^-20 at t = 1.
    const double g = core::math::exp(-20.0 * t) * 100.0;
    const std::vector<std::size_t> order = gsa_kbest_order(mass);
    // Capped at n so the loop below never reads past order.
    const std::size_t kbest = std::min(gsa_kbest(n, t), order.size());

    LocalStream local(ctx.rng);
    core::RngStream& rng = local.rng();
    swarm::Points acc(n, dim);
    for (std::size_t k = 0; k < n; ++k) {
        const auto xk = x.row(k);
        const auto a = acc.row(k);
        for (std::size_t idx = 0; idx < kbest; ++idx) {
            const std::size_t j = order[idx];
            // An agent never pulls itself. With kbest = 1, the heaviest agent gets zero
            // acceleration.
            if (j == k) continue;
            const auto xj = x.row(j);
            const double mj = core::at(mass, j);
            double r2 = -0.0;
            for (std::size_t d = 0; d < dim; ++d) {
                const double diff = xk[d] - xj[d];
                r2 = r2 + diff * diff;
            }
            // Dividing by the distance, not its square, turns (x_j - x_k)/r into at most a unit
            // step per coordinate.
            const double r = core::math::sqrt(r2) + kEpsilon;
            // One draw for each attractor and coordinate, taken in that order.
            for (std::size_t d = 0; d < dim; ++d) a[d] = ((xj[d] - xk[d]) * (rng.next_f64() * mj)) / r + a[d];
        }
        for (double& ad : a) ad = ad * g;
    }

    std::vector<core::Genotype> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<double>& v = core::at(velocity, i);
        // A stored row shorter than dim faults here, for example one left from a smaller space.
        if (v.size() < dim) core::index_fault(v.size(), v.size());
        const auto xi = x.row(i);
        const auto a = acc.row(i);
        core::Genotype child = ctx.spare();
        std::vector<double>& y = one_float_block(child, dim);
        for (std::size_t d = 0; d < dim; ++d) {
            // One draw per agent and coordinate. The new v is written back into the blackboard
            // row.
            v[d] = rng.next_f64() * v[d] + a[d];
            y[d] = v[d] + xi[d];
        }
        out.push_back(std::move(child));
    }
    return out;
}

void register_gravitational_search(core::Registry& registry) { registry.add<core::Generator, GsaGenerator>(); }

}  // namespace movra::components
