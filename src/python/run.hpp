// Running the engine from Python: the run bridge, which releases the
// interpreter lock around a run and turns every way a run can end into a
// result or one Python exception, and the run of a routine on a problem
// handle, optionally filed in an IOH archive, that every runner shares
// (solve, solve_with_py_generator).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/engine.hpp"
#include "core/problem.hpp"
#include "core/result.hpp"
#include "python/binding.hpp"
#include "python/handle.hpp"

namespace movra::python {

// What a run routine gives back: the result, or a message for ValueError.
using RunOutcome = core::Result<core::RunResult, std::string>;

// Runs `work` with the lock released. A Python exception carried out of the
// run is re-raised unchanged; an internal fault becomes RuntimeError with its
// message ("unknown panic" without one); an error value becomes ValueError.
core::RunResult run_with_bridge(const std::function<RunOutcome()>& work);

// The run itself, given the problem and the observer to hand to the engine
// (null without a log). Runs with the interpreter lock released.
using RunRoutine =
    std::function<RunOutcome(const core::Problem&, std::unique_ptr<core::EvalObserver>)>;

// Where and as what a run is filed in an IOH archive.
struct IohLogRequest {
    std::string log_dir;    // the archive root
    std::string algo_name;  // the algorithm's folder and name in the archive
    std::uint64_t master_seed = 0;
    std::uint64_t budget = 0;
};

// Refuses an archive root that cannot name a folder (ValueError).
void check_log_dir(const std::string& log_dir);

struct HandleRun {
    core::RunResult result;
    std::optional<std::size_t> skipped_empty_runs;  // present with a log
};

// Runs `routine` once, through the bridge, on the problem the handle gives
// for a run. With `log`, the run is filed under the handle's identity and the
// archive is written when the run succeeds (nothing is written otherwise);
// the caller refuses handles that are not loggable first, with its own text.
HandleRun run_on_handle(const ProblemHandle& handle, const RunRoutine& routine,
                        const std::optional<IohLogRequest>& log);

// The result dict of a run: "best_f", "best_x", "evals_used", "iterations",
// and "skipped_empty_runs" for a logged run.
Ref run_to_py(const HandleRun& run);

}  // namespace movra::python
