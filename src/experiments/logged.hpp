// Logged experiments: every executed run is also filed in an IOH run archive.
// RunLogs holds the archive writers of a list of runs, one per (algorithm,
// fid, dim) in order of first appearance; a run records its improvements
// privately while it executes, and a writer files only the runs of its own
// that succeeded, in list order, whatever order they completed in. So the
// logs of the runs that succeeded survive a run that fails part-way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/problem.hpp"
#include "core/result.hpp"
#include "experiments/experiment.hpp"
#include "experiments/plan.hpp"
#include "experiments/run.hpp"
#include "logs/errors.hpp"
#include "logs/ioh.hpp"

namespace movra::experiments {

class RunLogs {
public:
    // Builds every run's problem (its name and optimum go into the archive)
    // and one writer per distinct (algorithm, fid, dim); touches no file.
    // Errors: problem build; a writer refusing its names (IOH write).
    static core::Result<RunLogs, logs::ExperimentError> prepare(std::filesystem::path root,
                                                                std::span<const PlannedRun> runs);

    RunLogs(RunLogs&&) = default;
    RunLogs& operator=(RunLogs&&) = default;

    std::size_t run_count() const { return runs_.size(); }
    std::size_t writer_count() const { return writers_.size(); }
    // The writer that files run `run` (a position in the prepared list).
    std::size_t writer_of(std::size_t run) const { return core::at(runs_, run).writer; }
    // The runs of writer `writer`, in list order.
    const std::vector<std::size_t>& runs_of(std::size_t writer) const {
        return core::at(writers_, writer).runs;
    }

    // The observer to hand to run `run`'s engine; asked once per run.
    std::unique_ptr<core::EvalObserver> observer(std::size_t run);

    // Files the runs of writer `writer` for which `succeeded[run]` holds and
    // writes its archive (IohLogger::finish); once per writer. A writer
    // with no such run writes nothing and gives no IohFinish. An archive
    // that cannot be written is the IOH-write error.
    core::Result<std::optional<logs::IohFinish>, logs::ExperimentError> finish(
        std::size_t writer, const std::vector<char>& succeeded);

private:
    struct Run {
        std::size_t writer = 0;
        std::uint32_t instance = 0;
        std::uint64_t seed = 0;
        std::uint64_t budget = 0;
        double f_opt = 0.0;
        std::shared_ptr<logs::RunData> data;  // what the run's observer recorded
    };
    struct Writer {
        std::optional<logs::IohLogger> logger;  // empty once finished
        std::vector<std::size_t> runs;          // in list order
    };
    RunLogs() = default;

    std::vector<Run> runs_;
    std::vector<Writer> writers_;
};

struct LoggedExperiment {
    std::vector<RunRecord> records;         // plan order
    std::vector<logs::IohFinish> finishes;  // writer order
};

// Plans `spec` and executes every run as the sequential (`parallel` false)
// or the parallel runner does, each run logged under `root`. Each writer is
// finished once all its runs have ended, in writer order; on a failed run
// the writers still file the runs that succeeded, then the run's error is
// returned. A writer that cannot write its archive ends the filing: the
// writers after it write nothing (sequentially, the runs not executed yet
// are skipped), and the IOH-write error is returned unless a run failed.
// `interrupt` ends it early as run.hpp says: the runs that ended are logged.
core::Result<LoggedExperiment, logs::ExperimentError> run_experiment_logged(
    const ExperimentSpec& spec, const std::filesystem::path& root, bool parallel,
    std::optional<std::size_t> threads, core::Interrupt* interrupt = nullptr);

}  // namespace movra::experiments
