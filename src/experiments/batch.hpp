// Executing a list of planned runs, the part every runner shares: on the
// calling thread or on a thread pool, one task per run, each run optionally
// logged in an IOH archive and journalled once it is safe, the outcomes
// gathered in list order.
#pragma once

#include <span>
#include <vector>

#include "core/component.hpp"
#include "core/result.hpp"
#include "experiments/logged.hpp"
#include "experiments/plan.hpp"
#include "experiments/run.hpp"
#include "logs/errors.hpp"
#include "logs/files.hpp"
#include "logs/ioh.hpp"

namespace movra::experiments {

// Where a batch files the runs it executes (both optional).
struct BatchFiling {
    // The archive writers of exactly the batch's runs (RunLogs::prepare on
    // the same list). Each writer is finished once all its runs have ended,
    // in writer order.
    RunLogs* logs = nullptr;
    // The journal, one line per run that succeeded: written as soon as the
    // run ends, or, when the runs are logged, once the run's writer has
    // written its archive, so that no journalled run lacks its log. A line
    // that cannot be written fails its run.
    logs::LineAppender* journal = nullptr;
};

struct BatchOutcome {
    std::vector<RunRecord> records;         // list order
    std::vector<logs::IohFinish> finishes;  // writer order
};

// Executes `runs` as `how` says (see Execution), each run built with
// `registry`. Every run that ends is filed (logged and journalled) even when
// others fail. With an interrupt, each run installs it on its thread and
// looks at it before it starts (on the calling thread the check runs there
// when due, at its pace across the runs); after a stop no run starts, and a
// run it stops part-way is not filed. An
// internal fault of a run is rethrown once every other run has ended (the
// first in list order), whatever else failed. Otherwise the reported
// failure is the first in list order: a run's error, or a run skipped or
// stopped by the interrupt (interrupted_error()); then an archive that could
// not be written. A pool that cannot be built is the engine error with the
// pool's text, before any run.
core::Result<BatchOutcome, logs::ExperimentError> run_batch(const core::Registry& registry,
                                                            std::span<const PlannedRun> runs,
                                                            const Execution& how,
                                                            BatchFiling filing);

}  // namespace movra::experiments
