// Resumable experiments: a whole experiment run against a checkpoint
// journal (journal.hpp). Only the planned runs the journal does not hold
// execute; each appends its line once it has ended (and, when logged, once
// its IOH archive is written), so a call that is killed or fails leaves a
// journal from which the next call with the same spec carries on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/result.hpp"
#include "experiments/experiment.hpp"
#include "experiments/run.hpp"
#include "logs/errors.hpp"

namespace movra::experiments {

// Returns the records of every planned run in plan order: those journalled
// earlier as read back from the journal, the others from the runs this call
// executes (sequentially or in parallel, as the runners of run.hpp do).
//
//   1. The journal is loaded (load_journal; its errors are returned and the
//      file is left as it was) and a torn last line is cut away; the next
//      line then starts on a fresh line.
//   2. The spec is planned; the runs whose key is journalled are done.
//   3. Nothing to do: nothing is opened, built or logged.
//   4. Otherwise a journal without a header gets one (the file is created
//      when missing, never truncated), the to-do runs execute with
//      `log_dir` logging them (runs resumed from the journal are never
//      logged again), and every run that succeeds is appended.
//   5. A failed run is reported as the runners report it (the runs that
//      succeeded are journalled and logged first); calling again executes
//      only the runs without a usable line.
//   6. `interrupt` ends it early as run.hpp says: the runs that ended are
//      journalled (and logged), a run stopped part-way is not, and the
//      next call executes the runs the journal lacks.
core::Result<std::vector<RunRecord>, logs::ExperimentError> run_experiment_with_checkpoint(
    const ExperimentSpec& spec, const std::filesystem::path& journal, bool parallel,
    std::optional<std::size_t> threads, const std::optional<std::filesystem::path>& log_dir,
    core::Interrupt* interrupt = nullptr);

}  // namespace movra::experiments
