/*
 * Runs the artificial bee colony over a population of real vectors, keeping one failed-trial
 * counter per source in the blackboard. The employed generator creates the counters and proposes
 * one single-coordinate neighbour per source. The trial-greedy replacer keeps better neighbours
 * and resets or increments each counter. The onlooker-scout adapter then evaluates its own
 * neighbours through the evaluator and works on copies of positions and fitness that it writes
 * back at the end. Finally it may redraw the most-failed source. Both the replacer and the adapter
 * fault when they run before the counters exist.
 */
#include "components/swarm/bee_colony.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "components/common/blocks.hpp"
#include "components/common/clamp.hpp"
#include "components/common/params.hpp"
#include "components/general/replace.hpp"
#include "components/swarm/draws.hpp"
#include "components/swarm/eval.hpp"
#include "components/swarm/state.hpp"
#include "core/order.hpp"

namespace movra::components {

using swarm::RealList;

namespace {

constexpr const char* kNotFloat =
    "internal error: entered unreachable code: ABC components only support float blocks";
constexpr const char* kGreedyWithoutTrials =
    "replace/abc-trial-greedy requires abc/trials -- pair with a component that provides it (e.g. "
    "gen/abc-employed's bootstrap)";
constexpr const char* kAdapterWithoutTrials = "adapter/abc-onlooker-scout requires abc/trials -- pair with gen/abc-employed";

std::vector<core::StateReq> trials_state() { return {swarm::list_state(std::string(kAbcTrials))}; }

// Faults with the caller's message when the counters are absent. Each message names the component
// that needed them.
RealList& trials(core::Blackboard& bb, const char* message) {
    if (RealList* t = bb.get_mut<RealList>(kAbcTrials)) return *t;
    core::fault(message);
}

// x[j] moved by phi = (U - 0.5) 2 relative to the partner's y[j].
double neighbour(double x, double y, double u) { return ((u - 0.5) * 2.0) * (x - y) + x; }

// Member i as the single Float block `x`: written in place when it already
// has that shape, replaced otherwise.
void set_member(core::Population& pop, std::size_t i, std::span<const double> x) {
    core::Genotype& g = core::at(pop.individuals, i);
    // When the member already has this exact shape, its buffer is reused. Any other shape is
    // rebuilt through swarm::offspring.
    if (g.size() == 1 && g[0].kind() == core::BlockKind::Float && g[0].as_float().size() == x.size()) {
        std::copy(x.begin(), x.end(), g[0].as_float().begin());
        return;
    }
    g = swarm::offspring(x);
}

}  // namespace

// Example: fitness {0, 3, -1} gives qualities {1, 0.25, 2} and qmax 2, so the probabilities are
// {0.55, 0.2125, 1}. A NaN fitness yields a NaN quality, which never exceeds qmax and so is
// skipped there. An empty span gives an empty result.
std::vector<double> abc_probabilities(std::span<const double> fitness) {
    std::vector<double> q(fitness.size());
    // qmax starts at the lowest double so that any non-NaN quality replaces it.
    double qmax = std::numeric_limits<double>::lowest();
    for (std::size_t i = 0; i < fitness.size(); ++i) {
        const double f = fitness[i];
        q[i] = f >= 0.0 ? 1.0 / (f + 1.0) : std::fabs(f) + 1.0;
        if (q[i] > qmax) qmax = q[i];
    }
    for (double& p : q) p = (p / qmax) * 0.9 + 0.1;
    return q;
}

core::ComponentMeta AbcEmployedGenerator::meta() const {
    return swarm::float_meta(kName, 2).with_requires(trials_state());
}

core::Result<void, core::ComponentError> AbcEmployedGenerator::validate_space(
    const core::SearchSpace& space) const {
    if (auto ok = swarm::Generator::validate_space(space); !ok) return ok;
    // A lone float block of length zero is rejected because a neighbour must pick a coordinate j
    // below the dimension.
    if (space.blocks().size() == 1 && space.blocks()[0].kind == core::BlockKind::Float &&
        space.blocks()[0].n == 0)
        return core::unexpected(params::invalid(
            kName, std::string(kName) + " requires a float block of length at least 1"));
    return {};
}

std::vector<core::Genotype> AbcEmployedGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t n = pop.individuals.size();
    // A partner k different from i must exist, which needs at least two sources.
    if (n < 2) swarm::population_fault("gen/abc-employed requires at least 2 food sources", n);
    const std::size_t dim = swarm::dimension(pop);
    // The counters are created once, n entries of 0. Later calls keep the existing counts.
    if (!ctx.bb.contains(kAbcTrials)) ctx.bb.insert(kAbcTrials, RealList(n, 0.0));
    std::vector<core::Genotype> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = swarm::real_vector(pop, i, dim);
        // The per-source draw order is fixed as j, then k, then U. Reordering it changes every
        // result for a given seed.
        const std::size_t j = ctx.rng.next_below(dim);
        const std::size_t k = swarm::index_other_than(ctx.rng, n, i);
        const double u = ctx.rng.next_f64();
        const auto y = swarm::real_vector(pop, k, dim);
        // The child starts as a copy of x and only coordinate j changes. Unlike the onlookers, no
        // clamp is applied here.
        core::Genotype child = ctx.spare();
        std::vector<double>& v = one_float_block(child, dim);
        std::copy(x.begin(), x.end(), v.begin());
        v[j] = neighbour(x[j], y[j], u);
        out.push_back(std::move(child));
    }
    return out;
}

core::ComponentMeta AbcTrialGreedy::meta() const {
    return core::ComponentMeta(kName).with_requires(trials_state()).with_provides(trials_state());
}

void AbcTrialGreedy::replace(core::Population& pop, std::vector<core::Genotype> offspring,
                             std::vector<double> offspring_fitness, core::Ctx& ctx) const {
    RealList& t = trials(ctx.bb, kGreedyWithoutTrials);
    // A source that improves starts counting afresh; one that does not has
    // failed one more trial.
    one_to_one_in_place(pop, offspring, offspring_fitness, [&](std::size_t i, bool replaced) {
        // Counter i is updated for every source that one_to_one_in_place reports on, whether or
        // not it was replaced.
        if (replaced) core::at(t, i) = 0.0;
        else core::at(t, i) += 1.0;
    });
    ctx.recycle(std::move(offspring));
}

core::Result<AbcOnlookerScout, core::ComponentError> AbcOnlookerScout::from_params(const core::json::Value& p) {
    AbcOnlookerScout a;
    // With no "limit" key, the limit stays unset and adapt falls back to n times dim.
    if (params::lookup(p, "limit") == nullptr) return a;
    a.limit = params::integer(p, "limit");
    // An empty result from params::integer is reported as the non-negative-integer error.
    if (!a.limit) return core::unexpected(params::invalid(kName, "limit must be a non-negative integer"));
    return a;
}

core::ComponentMeta AbcOnlookerScout::meta() const {
    return swarm::float_meta(kName, 2).with_requires(trials_state()).with_provides(trials_state());
}

void AbcOnlookerScout::adapt(core::Population& pop, core::Ctx& ctx) const {
    const std::size_t n = pop.individuals.size();
    if (n < 2) swarm::population_fault("adapter/abc-onlooker-scout requires at least 2 food sources", n);
    const std::size_t dim = swarm::dimension(pop);
    const swarm::Bounds bounds = swarm::first_block_bounds(ctx.space, kNotFloat);
    // The probabilities come from fitness at the start of the call. They are not recomputed as
    // onlookers improve sources during the scan.
    const std::vector<double> p = abc_probabilities(pop.fitness);

    // Work proceeds on copies x and f. Partners read from x, so an improvement made earlier in
    // this scan is visible to later onlookers.
    swarm::Points x = swarm::member_points(pop, dim);
    std::vector<double> f = pop.fitness;
    RealList& t = trials(ctx.bb, kAdapterWithoutTrials);
    core::RngStream& rng = ctx.rng;
    swarm::PointProbe probe(dim);

    // The onlooker scan. A source whose probability is a number (at least
    // 0.1) takes an onlooker sooner or later, so the scan runs until n are
    // placed; when no source has one, no step can place, and the scan ends
    // after one pass of n steps.
    const bool placeable = std::any_of(p.begin(), p.end(), [](double q) { return q > 0.0; });
    // Records that the budget refused an evaluation, which ends both the scan and the scout phase.
    bool refused = false;
    std::size_t placed = 0, steps = 0, at = 0;
    // Example with p = {0.55, 0.2125, 1} and n = 3: each step visits the next source and compares
    // its probability with a fresh U. The source with probability 1 places an onlooker whenever U
    // is below 1, so the loop keeps running until three onlookers are placed.
    for (; placed < n && (placeable || steps < n); ++steps) {
        const double u = rng.next_f64();
        // A NaN probability is never greater than U, so such a source is passed over.
        if (core::at(p, at) > u) {
            const std::size_t j = rng.next_below(dim);
            // The count rises before the evaluation. A refused onlooker still counts as placed,
            // but its source's counter is left unchanged.
            ++placed;
            const std::size_t k = swarm::index_other_than(rng, n, at);
            const double phi = rng.next_f64();
            const auto source = x.row(at);
            std::vector<double>& v = probe.values();
            v.assign(source.begin(), source.end());
            // Only the changed coordinate is clamped. The copied coordinates are left as they
            // stand.
            v[j] = clamp_bounded(neighbour(source[j], x.row(k)[j], phi), bounds.lo, bounds.hi);
            const auto fv = probe.evaluate(ctx);
            if (!fv) {
                refused = true;
                break;
            }
            // Whether the value counts as better is decided by core::improves. On success the
            // copy, the fitness and the counter are updated together.
            if (core::improves(*fv, core::at(f, at))) {
                std::copy(v.begin(), v.end(), source.begin());
                f[at] = *fv;
                core::at(t, at) = 0.0;
            } else {
                core::at(t, at) += 1.0;
            }
        }
        // The index wraps to 0 after the last source, so the scan walks the sources cyclically.
        at = at + 1 == n ? 0 : at + 1;
    }
    // Write-back happens even after a refusal, so improvements already evaluated are kept.
    for (std::size_t i = 0; i < n; ++i) {
        set_member(pop, i, x.row(i));
        core::at(pop.fitness, i) = f[i];
    }
    if (refused) return;

    // The scout.
    std::size_t s = 0;
    // Using >= makes the last of equal counts win. For example, counts {2, 5, 5} choose s = 2.
    for (std::size_t i = 1; i < n; ++i)
        if (core::at(t, i) >= t[s]) s = i;
    // Without a set limit, it is n times dim. For 10 sources of 4 values that is 40, so a source
    // needs 41 failed trials to be abandoned.
    const double limit_in_force = limit ? static_cast<double>(*limit) : static_cast<double>(n * dim);
    if (!(core::at(t, s) > limit_in_force)) return;
    std::vector<double>& z = probe.values();
    z.resize(dim);
    // Each coordinate is drawn independently and uniformly from the first block's bounds.
    for (std::size_t d = 0; d < dim; ++d) z[d] = rng.next_f64() * (bounds.hi - bounds.lo) + bounds.lo;
    const auto fz = probe.evaluate(ctx);
    // If the budget refuses the scout, the source and its counter stay as they were.
    if (!fz) return;
    set_member(pop, s, z);
    pop.fitness[s] = *fz;
    t[s] = 0.0;
}

void register_bee_colony(core::Registry& registry) {
    registry.add<core::Generator, AbcEmployedGenerator>();
    registry.add<core::Replacer, AbcTrialGreedy>();
    registry.add<core::Adapter, AbcOnlookerScout>();
}

}  // namespace movra::components
