/*
 * Generates ant lion offspring. alo_schedule derives the walk length, the step read and the shrink
 * ratio from the budget, population size and iteration. alo_weights and alo_roulette_select pick
 * an ant lion by inverted fitness. alo_walk_around maps one random walk per coordinate into a
 * shrunken box around a centre. generate does this once around the chosen lion and once around the
 * best member, then averages the two.
 */
#include "components/swarm/ant_lion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "components/common/blocks.hpp"
#include "components/common/local_stream.hpp"
#include "components/swarm/rank.hpp"
#include "components/swarm/wide_boxes.hpp"
#include "core/fault.hpp"

namespace movra::components {

namespace {

// Walks `count` steps on, tracking the position and its extremes.
inline void walk_on(core::RngStream& rng, std::uint64_t count, std::int64_t& pos, std::int64_t& low,
                    std::int64_t& high) {
    for (std::uint64_t j = 0; j < count; ++j) {
        // Each step consumes one stream output, so a walk's length fixes how many draws it takes.
        pos += alo_step_up(rng.next_u64()) ? 1 : -1;
        low = std::min(low, pos);
        high = std::max(high, pos);
    }
}

}  // namespace

double alo_ratio(double e) {
    // Example: e = 0.62 gives 1000·0.62 + 1 = 621, dividing the bounds by 621; the branches are
    // checked from the highest threshold down.
    if (e > 0.95) return 1000000.0 * e + 1.0;
    if (e > 0.9) return 100000.0 * e + 1.0;
    if (e > 0.75) return 10000.0 * e + 1.0;
    if (e > 0.5) return 1000.0 * e + 1.0;
    if (e > 0.1) return 100.0 * e + 1.0;
    return 1.0;
}

AloSchedule alo_schedule(std::uint64_t budget, std::uint64_t n, std::uint64_t iteration) {
    AloSchedule plan;
    // n = 0 would divide by zero, so it takes the floor of 1. Example: budget 1000 and n 10 give T
    // = 100.
    plan.steps = std::max<std::uint64_t>(1, n == 0 ? 0 : budget / n);
    // Example: with T = 100, iteration 0 reads step 1, and iteration 150 is capped at step 100.
    plan.at = iteration >= plan.steps ? plan.steps : iteration + 1;
    // The increment of 2 saturates instead of wrapping, so an iteration near the uint64 maximum
    // still gives a large e rather than a tiny one.
    const std::uint64_t ahead = iteration > std::numeric_limits<std::uint64_t>::max() - 2
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : iteration + 2;
    plan.ratio = alo_ratio(static_cast<double>(ahead) / static_cast<double>(plan.steps));
    return plan;
}

std::vector<double> alo_weights(std::span<const double> fitness) {
    double smallest = std::numeric_limits<double>::quiet_NaN();
    for (double f : fitness)
        if (!std::isnan(f) && (std::isnan(smallest) || f < smallest)) smallest = f;
    std::vector<double> w(fitness.size());
    // Example: fitness [-2, 3] gives smallest -2 and lift 3, so the weights are 1/1 = 1 and 1/6.
    // Fitness [2, 4] has a positive smallest, so the weights are 0.5 and 0.25.
    const double lift = 1.0 - smallest;
    for (std::size_t i = 0; i < fitness.size(); ++i) {
        const double f = fitness[i];
        if (std::isnan(f)) w[i] = 0.0;
        else w[i] = smallest > 0.0 ? 1.0 / f : 1.0 / (f + lift);
    }
    return w;
}

std::size_t alo_roulette_select(std::span<const double> weights, double u) {
    double total = 0.0;
    for (double w : weights) total = total + w;
    // Example: weights [1, 1/6] give a total of 7/6; with u = 0.9 the threshold is 1.05, so index
    // 0 (sum 1) fails and index 1 (sum 7/6) is returned.
    const double threshold = u * total;
    double cum = 0.0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        cum = cum + weights[i];
        if (cum > threshold) return i;
    }
    return 0;
}

WalkRange alo_walk(core::RngStream& rng, std::uint64_t steps, std::uint64_t at) {
    // at may equal steps, in which case the value is the walk's last position.
    if (at > steps) core::index_fault(at, steps + 1);
    LocalStream local(rng);
    std::int64_t pos = 0, low = 0, high = 0;
    // The walk runs `at` steps, records its position and then finishes the remaining steps, so low
    // and high cover the whole walk, not only the prefix.
    walk_on(local.rng(), at, pos, low, high);
    const std::int64_t value = pos;
    walk_on(local.rng(), steps - at, pos, low, high);
    return {low, high, value};
}

void alo_walk_around(std::span<const double> centre, swarm::Bounds bounds, const AloSchedule& plan,
                     core::RngStream& rng, std::span<double> out) {
    if (centre.size() < out.size()) core::index_fault(centre.size(), centre.size());
    // Both sign draws come before any walk, so the stream order is U1, U2 and then each
    // coordinate's walk in turn.
    const double u1 = rng.next_f64();
    const double u2 = rng.next_f64();
    // A larger ratio pulls both bounds toward zero, narrowing the box around the centre as the
    // iterations advance.
    const double lo = bounds.lo / plan.ratio;
    const double hi = bounds.hi / plan.ratio;
    const double lower = u1 < 0.5 ? lo : -lo;
    const double upper = u2 >= 0.5 ? hi : -hi;
    for (std::size_t d = 0; d < out.size(); ++d) {
        const WalkRange walk = alo_walk(rng, plan.steps, plan.at);
        // rise / spread places the recorded position within the walk's range: 0 at its lowest
        // point and 1 at its highest.
        const double spread = static_cast<double>(walk.high) - static_cast<double>(walk.low);
        const double rise = static_cast<double>(walk.at) - static_cast<double>(walk.low);
        out[d] = swarm::wide_move([&](double s) {
            const double c = lower * s + centre[d] * s;
            const double top = centre[d] * s + upper * s;
            return ((top - c) * rise) / spread + c;
        });
    }
}

std::vector<core::Genotype> AloGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    // At least two members are required; the first block supplies both the bounds and the
    // dimension.
    swarm::require_population(pop, 2, kName);
    const std::size_t n = pop.individuals.size();
    const swarm::Bounds bounds =
        swarm::first_block_bounds(ctx.space, "internal error: entered unreachable code");
    const std::size_t dim = ctx.space.blocks().front().n;
    const AloSchedule plan = alo_schedule(ctx.eval.budget, n, ctx.iteration);
    const std::span<const double> elite = swarm::real_vector(pop, swarm::best_index(pop));
    // The weights are computed once per call and reused for every ant.
    const std::vector<double> weights = alo_weights(pop.fitness);

    // Reused for every ant, so each child's elite walk overwrites the previous one.
    std::vector<double> around_elite(dim);
    std::vector<core::Genotype> out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        // One draw picks the lion before that ant's walks, keeping the per-ant draw order fixed.
        const std::size_t lion = alo_roulette_select(weights, ctx.rng.next_f64());
        core::Genotype child = ctx.spare();
        std::vector<double>& y = one_float_block(child, dim);
        alo_walk_around(swarm::real_vector(pop, lion), bounds, plan, ctx.rng, y);
        alo_walk_around(elite, bounds, plan, ctx.rng, around_elite);
        // The child lands halfway between its walk around the lion and its walk around the elite.
        for (std::size_t d = 0; d < dim; ++d) y[d] = (y[d] + around_elite[d]) * 0.5;
        out.push_back(std::move(child));
    }
    return out;
}

void register_ant_lion(core::Registry& registry) { registry.add<core::Generator, AloGenerator>(); }

}  // namespace movra::components
