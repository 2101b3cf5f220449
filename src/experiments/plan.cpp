/*
 * Turns an ExperimentSpec into the flat, ordered list of PlannedRuns, and supplies the RunKey
 * hash, the default suite and the problem label used in messages. `enumerate` first validates
 * budgets and algorithm names. It then checks every (algorithm, problem) pair against a search
 * space that is built once per problem. After that it rejects repeated seeds, budgets and
 * instances, and expands the nested loops. Each pair's AlgorithmSpec is built and validated once
 * with the first budget, then copied into every run of that pair with the run's own budget written
 * over it.
 */
#include "experiments/plan.hpp"

#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "components/builtins.hpp"
#include "core/component.hpp"
#include "experiments/entries.hpp"
#include "logs/ioh.hpp"
#include "problems/bbob.hpp"

namespace movra::experiments {

namespace {

using logs::ExperimentError;
using logs::experiment_error::InvalidSpec;

core::Unexpected<ExperimentError> invalid(std::string detail) {
    return core::unexpected(ExperimentError(InvalidSpec{std::move(detail)}));
}

// Names become folder names of logged runs, and keys tell runs apart.
std::optional<std::string> check_algorithm_names(const std::vector<AlgoEntry>& algorithms) {
    // The views point into the entries' names, which outlive the set within this call.
    std::unordered_set<std::string_view> seen;
    for (const AlgoEntry& a : algorithms) {
        // The folder-name check comes before the duplicate check, so an invalid name that also
        // repeats is reported as invalid.
        if (auto ok = logs::check_algo_name(a.name); !ok) return ok.error();
        if (!seen.insert(a.name).second)
            return "algorithm name `" + a.name + "` is given to more than one algorithm entry";
    }
    return std::nullopt;
}

std::optional<std::string> check_repeats(const ExperimentSpec& spec) {
    // Returns the first value seen a second time; for seeds {3, 5, 3} that is 3.
    auto repeated = [](const std::vector<std::uint64_t>& list) -> std::optional<std::uint64_t> {
        std::unordered_set<std::uint64_t> seen;
        for (std::uint64_t v : list)
            if (!seen.insert(v).second) return v;
        return std::nullopt;
    };
    if (auto s = repeated(spec.seeds))
        return "seed " + std::to_string(*s) + " is listed more than once in `seeds`";
    if (auto b = repeated(spec.budgets))
        return "budget " + std::to_string(*b) + " is listed more than once in `budgets`";
    // The key includes fid and dim, so instance 1 listed for both f3 d10 and f3 d20 is not a
    // repeat.
    std::set<std::tuple<std::uint32_t, std::uint64_t, std::uint32_t>> instances;
    for (const ProblemEntry& p : spec.problems) {
        for (std::uint32_t i : p.instances) {
            if (!instances.emplace(p.fid, p.dim, i).second)
                return "instance " + std::to_string(i) + " of problem " +
                       problem_label(p.fid, p.dim) + " is listed more than once";
        }
    }
    return std::nullopt;
}

}  // namespace

std::size_t RunKeyHash::operator()(const RunKey& k) const {
    // Starts from the algorithm name's hash. Each mix then xors in the field's hash plus a fixed
    // constant and two shifted copies of h, so the order of the mixed fields affects the result.
    std::size_t h = std::hash<std::string>{}(k.algo);
    auto mix = [&h](std::uint64_t v) {
        h ^= std::hash<std::uint64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    };
    mix(k.fid);
    mix(k.dim);
    mix(k.instance);
    mix(k.seed);
    mix(k.budget);
    // The suite is reduced to its string hash first, and that hash is then mixed in like the
    // numeric fields.
    mix(std::hash<std::string>{}(k.suite));
    return h;
}

std::string default_suite() { return "movra-bbob"; }

std::string problem_label(std::uint32_t fid, std::uint64_t dim) {
    return "bbob/f" + std::to_string(fid) + "d" + std::to_string(dim);
}

core::Result<std::vector<PlannedRun>, ExperimentError> enumerate(const ExperimentSpec& spec) {
    // The budgets check comes before everything else, so empty budgets are an error even when
    // there are no algorithms or problems.
    if (spec.budgets.empty()) return invalid("`budgets` must not be empty");
    // The registry serves only the validate calls below.
    core::Registry registry;
    components::register_builtins(registry);
    // An empty plan is returned here before any name check, so duplicate names go unreported when
    // no problem is given.
    if (spec.algorithms.empty() || spec.problems.empty()) return std::vector<PlannedRun>{};
    if (auto why = check_algorithm_names(spec.algorithms)) return invalid(std::move(*why));

    // The checked spec of every (algorithm, problem) pair; each run copies
    // its pair's spec with the run's budget, which is what building the
    // entry again for that budget gives.
    const std::size_t n_problems = spec.problems.size();
    std::vector<core::AlgorithmSpec> pair_specs;
    pair_specs.reserve(spec.algorithms.size() * n_problems);
    // A problem's space depends on the problem entry alone: built once, when
    // the first algorithm reaches it.
    std::vector<std::optional<core::SearchSpace>> spaces(n_problems);
    for (const AlgoEntry& algo : spec.algorithms) {
        for (std::size_t p = 0; p < n_problems; ++p) {
            const ProblemEntry& problem = spec.problems[p];
            // The suite and instance checks run inside the algorithm loop, so they are reached
            // from the first algorithm onward.
            if (problem.suite != "bbob")
                return invalid("unsupported suite `" + problem.suite +
                               "` (M2c supports `bbob` only)");
            const std::string label = problem_label(problem.fid, problem.dim);
            if (problem.instances.empty()) return invalid("problem " + label + " has no instances");
            if (!spaces[p]) {
                auto built =
                    problems::BbobProblem::make(problem.fid, problem.dim, problem.instances[0]);
                if (!built)
                    return core::unexpected(ExperimentError(
                        logs::experiment_error::ProblemBuild{built.error().display()}));
                spaces[p] = built->space();
            }
            // Only the first budget is used; a spec that would fail only with a later budget is
            // not detected here.
            auto algo_spec = build_algo_spec(algo, problem.dim, spec.budgets[0]);
            if (!algo_spec) return core::unexpected(std::move(algo_spec).error());
            // A validation failure is reported with the algorithm's name and the problem label,
            // e.g. "bbob/f3d10".
            if (auto ok = algo_spec->validate(registry, *spaces[p]); !ok)
                return core::unexpected(ExperimentError(
                    logs::experiment_error::InvalidForProblem{algo.name, label, ok.error()}));
            pair_specs.push_back(std::move(*algo_spec));
        }
    }
    // With no seeds, every pair check above has still run, but the repeat checks are skipped.
    if (spec.seeds.empty()) return std::vector<PlannedRun>{};
    if (auto why = check_repeats(spec)) return invalid(std::move(*why));

    // Counts every run in advance. For example, problems with 2 and 3 instances, 2 algorithms, 4
    // seeds and 2 budgets give 5 × 2 × 4 × 2 = 80.
    std::size_t total = 0;
    for (const ProblemEntry& p : spec.problems) total += p.instances.size();
    total *= spec.algorithms.size() * spec.seeds.size() * spec.budgets.size();
    std::vector<PlannedRun> plan;
    plan.reserve(total);
    const std::string suite = default_suite();
    for (std::size_t a = 0; a < spec.algorithms.size(); ++a) {
        for (std::size_t p = 0; p < n_problems; ++p) {
            const ProblemEntry& problem = spec.problems[p];
            // pair_specs was filled algorithm-major, in the same loop order as here, so the pair
            // (a, p) sits at a * n_problems + p.
            const core::AlgorithmSpec& pair_spec = pair_specs[a * n_problems + p];
            for (std::uint32_t instance : problem.instances) {
                for (std::size_t s = 0; s < spec.seeds.size(); ++s) {
                    for (std::uint64_t budget : spec.budgets) {
                        PlannedRun run{pair_spec,
                                       RunKey{spec.algorithms[a].name, problem.fid, problem.dim,
                                              instance, spec.seeds[s], budget, suite},
                                       problem.fid,
                                       problem.dim,
                                       instance,
                                       spec.seeds[s],
                                       s};
                        // The pair's spec is copied into the run and then only its termination
                        // budget changes.
                        run.spec.termination.budget = budget;
                        plan.push_back(std::move(run));
                    }
                }
            }
        }
    }
    return plan;
}

}  // namespace movra::experiments
