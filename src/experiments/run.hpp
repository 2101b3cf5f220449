// Run execution and records: one planned run on a fresh BBOB problem and a
// fresh engine gives one RunRecord; the sequential and parallel runners
// execute a whole experiment and return its records in plan order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/component.hpp"
#include "core/interrupt.hpp"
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

// Ending an experiment early (the user's Ctrl-C): a runner may be given an
// interrupt (core/interrupt.hpp). Once it asks to stop, no further run
// starts, and the runs under way stop at their next poll. A run stopped
// part-way is neither journalled nor logged; every run that ended before is
// filed as usual, so the journal keeps it and a resume executes only what is
// missing. The runner then returns interrupted_error(). The interrupt's
// check runs on the thread that made it, once per period: a sequential
// experiment runs it there, in its runs' polls and between its runs, and the
// calling thread of a parallel one, waiting for the pool, wakes every period
// to run it.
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
    core::Interrupt* interrupt = nullptr;  // none: the experiment runs to its end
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
    const ExperimentSpec& spec, core::Interrupt* interrupt = nullptr);

// Plans `spec` and executes every run as one task of a pool (see
// Execution); records in plan order whatever the completion order.
core::Result<std::vector<RunRecord>, logs::ExperimentError> run_experiment_parallel(
    const ExperimentSpec& spec, std::optional<std::size_t> threads,
    core::Interrupt* interrupt = nullptr);

}  // namespace movra::experiments
