/*
 * Computes ECDF curves of IOH archives. canonical_views keeps the canonical runs of each scenario.
 * curve_of collects, for each such run, the evaluation counts at which its targets were first hit,
 * then turns the sorted counts into a step curve over all (run, target) pairs. ecdf pools every
 * scenario into one curve, while ecdf_per_algo groups the views by algorithm name and builds one
 * curve per group. The views point into a `kept` vector owned by the caller, so it must outlive
 * them and stay unresized.
 */
#include "logs/anytime.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "core/math.hpp"

namespace movra::logs {

using core::Result;
using core::unexpected;

namespace {

// Appends to `hits` the evaluation count at which `run` first reached each
// target of `descending` (the targets without NaNs, largest first). Only a
// point that lowers the best gap so far can be a first hit, and the targets
// it reaches are the largest ones not reached before; a NaN gap reaches
// nothing.
void first_hits(const IohRun& run, double f_opt, std::span<const double> descending,
                std::vector<std::uint64_t>& hits) {
    // `next` indexes the largest target not yet reached; the best gap only falls, so the walk over
    // targets never goes back. For targets 100, 1, 0.01 and gaps 50, 60, 0.5 at evals 1, 2, 3, the
    // hits are 1 (for 100) and 3 (for 1), and 0.01 is never reached.
    std::size_t next = 0;
    bool any = false;
    double best = 0.0;
    for (const EvalPoint& p : run.points) {
        // Once every target is reached, no later point can add a hit.
        if (next == descending.size()) return;
        const double gap = p.y - f_opt;
        // The first gap that is not NaN always counts. After that, only a strictly lower gap
        // counts, because an equal one reaches no target that was not already reached.
        if (std::isnan(gap) || (any && !(gap < best))) continue;
        any = true;
        best = gap;
        // A target equal to the gap counts as reached. Duplicate targets are each hit at the same
        // count.
        while (next < descending.size() && descending[next] >= gap) {
            hits.push_back(p.evals);
            ++next;
        }
    }
}

Result<EcdfCurve, ExperimentError> curve_of(std::span<const ScenarioRuns> views,
                                            std::span<const double> targets) {
    // NaN targets are left out of the search, but `pairs` still counts every given target, so a
    // NaN target lowers each proportion without ever being hit.
    std::vector<double> descending;
    descending.reserve(targets.size());
    for (const double t : targets)
        if (!std::isnan(t)) descending.push_back(t);
    std::sort(descending.begin(), descending.end(), std::greater<>());

    std::vector<std::uint64_t> hits;
    std::uint64_t pairs = 0;
    for (const ScenarioRuns& v : views) {
        const IohScenario& s = *v.scenario;
        for (const std::size_t i : *v.runs) {
            const IohRun& run = s.runs[i];
            // The first canonical run without f_opt fails the whole curve.
            if (!run.f_opt)
                return unexpected(ExperimentError(experiment_error::IohRead{
                    "run instance " + std::to_string(run.instance) + " (algo `" + s.algo +
                    "`, fid " + std::to_string(s.fid) + ", dim " + std::to_string(s.dim) +
                    ") has no f_opt (legacy log?) \u2014 ECDF requires f_opt on every run"}));
            pairs += targets.size();
            first_hits(run, *run.f_opt, descending, hits);
        }
    }
    // After sorting, only the last index of each run of equal counts is kept, so each proportion
    // covers all hits up to that count. Hits 5, 5, 9 with 6 pairs give evals 5, 9 and proportions
    // 2/6, 3/6. With no runs or no targets, `hits` stays empty, so nothing is divided by zero.
    std::sort(hits.begin(), hits.end());
    EcdfCurve curve;
    for (std::size_t k = 0; k < hits.size(); ++k) {
        if (k + 1 < hits.size() && hits[k + 1] == hits[k]) continue;
        curve.evals.push_back(hits[k]);
        curve.proportion.push_back(static_cast<double>(k + 1) / static_cast<double>(pairs));
    }
    return curve;
}

// The views hold pointers to scenarios[i] and kept[i], so `kept` is filled once here and not
// resized afterwards.
Result<std::vector<ScenarioRuns>, ExperimentError> canonical_views(
    std::span<const IohScenario> scenarios, std::vector<std::vector<std::size_t>>& kept) {
    auto positions = canonical_positions(scenarios);
    if (!positions) return unexpected(std::move(positions).error());
    kept = std::move(*positions);
    std::vector<ScenarioRuns> views;
    views.reserve(scenarios.size());
    for (std::size_t i = 0; i < scenarios.size(); ++i) views.push_back({&scenarios[i], &kept[i]});
    return views;
}

}  // namespace

// The exponent is 2 - 0.2 i: i = 0 gives 100, i = 5 gives 10 and i = 50 gives 1e-8.
std::vector<double> default_targets() {
    std::vector<double> targets;
    targets.reserve(51);
    for (int i = 0; i <= 50; ++i)
        targets.push_back(core::math::pow(10.0, static_cast<double>(i) * -0.2 + 2.0));
    return targets;
}

Result<EcdfCurve, ExperimentError> ecdf(std::span<const IohScenario> scenarios,
                                        std::span<const double> targets) {
    std::vector<std::vector<std::size_t>> kept;
    auto views = canonical_views(scenarios, kept);
    if (!views) return unexpected(std::move(views).error());
    return curve_of(*views, targets);
}

Result<std::vector<std::pair<std::string, EcdfCurve>>, ExperimentError> ecdf_per_algo(
    std::span<const IohScenario> scenarios, std::span<const double> targets) {
    std::vector<std::vector<std::size_t>> kept;
    auto views = canonical_views(scenarios, kept);
    if (!views) return unexpected(std::move(views).error());
    // Names in order of their first scenario; each name's scenarios in list
    // order.
    std::vector<std::pair<std::string, std::vector<ScenarioRuns>>> by_algo;
    // The keys view the scenarios' own algo strings, which outlive the map. A repeated name finds
    // its existing index, so the groups keep the order of each name's first scenario.
    std::unordered_map<std::string_view, std::size_t> at;
    for (const ScenarioRuns& v : *views) {
        const auto [it, fresh] = at.try_emplace(v.scenario->algo, by_algo.size());
        if (fresh) by_algo.emplace_back(v.scenario->algo, std::vector<ScenarioRuns>{});
        by_algo[it->second].second.push_back(v);
    }
    std::vector<std::pair<std::string, EcdfCurve>> curves;
    curves.reserve(by_algo.size());
    for (auto& [name, subset] : by_algo) {
        // An error in any group ends the call, and the curves already built are dropped.
        auto curve = curve_of(subset, targets);
        if (!curve) return unexpected(std::move(curve).error());
        curves.emplace_back(std::move(name), std::move(*curve));
    }
    return curves;
}

}  // namespace movra::logs
