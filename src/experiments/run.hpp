// Run execution and records: one planned run on a fresh BBOB problem and a
// fresh engine gives one RunRecord; the sequential and parallel runners
// execute a whole experiment and return its records in plan order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/component.hpp"
#include "core/problem.hpp"
#include "core/result.hpp"
#include "experiments/experiment.hpp"
#include "experiments/plan.hpp"
#include "logs/errors.hpp"

namespace movra::experiments {

// The outcome of one run. The gap best_f - f_opt is computed where it is
// needed, never stored.
struct RunRecord {
    RunKey key;
    double best_f = 0.0;
    double f_opt = 0.0;  // the optimal value of the run's BBOB problem
    std::uint64_t evals_used = 0;
    double wall_secs = 0.0;  // the engine run alone, without building

    bool operator==(const RunRecord&) const = default;
};

// Set by a caller that wants an experiment to end early (an interrupt from
// the user): runs that have not started are then not executed, runs under
// way finish and are journalled and logged as usual, and the runner returns
// interrupted_error().
using StopFlag = std::atomic<bool>;
logs::ExperimentError interrupted_error();

// How a runner spreads its runs: on the calling thread, one after another
// (the first failure ends the call), or one task per run on a work-stealing
// pool (every run executes; the earliest failure in plan order is
// reported). `threads` n >= 1 builds a pool of exactly n workers for the
// call, 0 one of the default size; none uses the process-wide pool, whose
// size is MOVRA_NUM_THREADS when that holds a positive number, else the
// number of CPUs the process may use.
struct Execution {
    bool parallel = true;
    std::optional<std::size_t> threads;
    const StopFlag* stop = nullptr;
};

// Runs `run` once: builds its problem and engine, times Engine::run alone
// and hands `observer` (may be null) to the run. Errors: problem build,
// engine (building or running).
core::Result<RunRecord, logs::ExperimentError> execute_run(
    const core::Registry& registry, const PlannedRun& run,
    std::unique_ptr<core::EvalObserver> observer = nullptr);

// Plans `spec` and executes every run on the calling thread, in plan order;
// the first failure is returned at once and later runs never execute.
core::Result<std::vector<RunRecord>, logs::ExperimentError> run_experiment_sequential(
    const ExperimentSpec& spec, const StopFlag* stop = nullptr);

// Plans `spec` and executes every run as one task of a pool (see
// Execution); records in plan order whatever the completion order.
core::Result<std::vector<RunRecord>, logs::ExperimentError> run_experiment_parallel(
    const ExperimentSpec& spec, std::optional<std::size_t> threads, const StopFlag* stop = nullptr);

}  // namespace movra::experiments
