// Reading IOH run archives back: every scenario (one algorithm, function and
// dimension) with its runs and their logged points, the check for runs that
// cannot be told apart, the reduction to canonical runs (one per instance
// and seed) that the anytime analyses and the COCO export work on, and run
// records per budget for the experiment runner's reporting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "logs/errors.hpp"
#include "logs/ioh.hpp"

namespace movra::logs {

// One logged run. `points` are the rows of its block of the data file, in
// file order, unchecked: the writer logs each improvement of the best value
// so far, in increasing evaluation order, then the last evaluation.
struct IohRun {
    std::uint32_t instance = 0;
    std::uint64_t evals = 0;  // evaluations the run used in total
    std::optional<std::uint64_t> seed;
    std::optional<std::uint64_t> budget;
    std::optional<double> f_opt;
    std::vector<EvalPoint> points;
};

// The runs of one algorithm, function and dimension. `algo` is the name the
// meta file gives, not the folder's.
struct IohScenario {
    std::string algo;
    std::string suite;
    std::uint32_t fid = 0;
    std::string function_name;
    std::uint64_t dim = 0;
    std::vector<IohRun> runs;
};

// A run read back as the experiment runner records one, field for field its
// RunKey and RunRecord (which this library cannot see), so that its
// reporting takes either.
struct IohRecordKey {
    std::string algo;
    std::uint32_t fid = 0;
    std::uint64_t dim = 0;
    std::uint32_t instance = 0;
    std::uint64_t seed = 0;
    std::uint64_t budget = 0;
    std::string suite;

    bool operator==(const IohRecordKey&) const = default;
};

struct IohRecord {
    IohRecordKey key;
    double best_f = 0.0;
    double f_opt = 0.0;
    std::uint64_t evals_used = 0;
    double wall_secs = 0.0;

    bool operator==(const IohRecord&) const = default;
};

// One entry of a folder, typed by itself: a symbolic link is Other.
struct FolderEntry {
    enum class Type { Directory, Regular, Other };
    std::string_view name;
    Type type = Type::Other;
};

// The entries of `dir` that `keep` accepts, as paths (`dir` joined with the
// name), in byte order of their names; "." and ".." are never offered, and
// an entry whose type cannot be told is skipped. Fails with
// "<dir>: <system error>" when `dir` cannot be listed.
core::Result<std::vector<std::filesystem::path>, std::string> list_sorted(
    const std::filesystem::path& dir, const std::function<bool(const FolderEntry&)>& keep);

// Every scenario of the archive under `root`: the folders of `root` by name
// (links skipped), in each the meta files "IOHprofiler_f*.json" by name,
// in each its scenarios and runs in meta order, each run with its block of
// the scenario's data file. A folder that holds meta files is read under
// its shared lock (FolderLock), which first completes a replacement a killed
// writer left. A scenario's data file must lie inside its algorithm folder.
// All or nothing: the first failure is an IohRead error naming the file.
core::Result<std::vector<IohScenario>, ExperimentError> read_ioh_root(
    const std::filesystem::path& root);

// A scenario with the positions of the runs of it that count (its canonical
// runs, see canonical_positions).
struct ScenarioRuns {
    const IohScenario* scenario = nullptr;
    const std::vector<std::size_t>* runs = nullptr;
};

// Fails (IohRead) when two runs of one scenario share instance, seed and
// budget (an absent seed or budget being a value of its own); names the
// first such key in run order.
core::Result<void, ExperimentError> dedupe_same_budget(std::span<const IohScenario> scenarios);

// The positions of each scenario's canonical runs, in file order: of the
// runs of one (instance, seed), the one with the largest budget. Fails as
// dedupe_same_budget does, and (IohRead) when runs of one instance and seed
// are several and one of them has no budget.
core::Result<std::vector<std::vector<std::size_t>>, ExperimentError> canonical_positions(
    std::span<const IohScenario> scenarios);

// Reduces every scenario to its canonical runs. On failure nothing changes.
core::Result<void, ExperimentError> canonical_anytime(std::vector<IohScenario>& scenarios);

// One record per (instance, seed) of each scenario and budget, in the order
// scenario, (instance, seed) by first run, budget as given: from the run
// logged with that budget if there is one, otherwise from the longest run,
// cut at the budget (best_f the last point within it, evals_used at most
// it). wall_secs is 0. Fails (IohRead) on ambiguous runs and on a source run
// without seed, without f_opt or without a point within the budget.
core::Result<std::vector<IohRecord>, ExperimentError> ioh_records(
    std::span<const IohScenario> scenarios, std::span<const std::uint64_t> budgets);

}  // namespace movra::logs
