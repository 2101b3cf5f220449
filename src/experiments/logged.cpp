/*
 * Groups planned runs under one archive writer per (algorithm, fid, dim) and gives each run its
 * own recording buffer, then later replays the buffers of the runs that succeeded into their
 * writer and finishes it. `prepare` comes first. `observer` gives a run's engine an observer that
 * shares that run's RunData, and the same RunData is what `finish` replays from. `finish` moves
 * the logger out of its writer, so a writer is finished at most once. `run_experiment_logged`
 * plans the spec, registers the builtins, prepares the logs and hands them to run_batch through
 * BatchFiling.
 */
#include "experiments/logged.hpp"

#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include "components/builtins.hpp"
#include "experiments/batch.hpp"
#include "problems/bbob.hpp"

namespace movra::experiments {

using logs::ExperimentError;
namespace error = logs::experiment_error;

core::Result<RunLogs, ExperimentError> RunLogs::prepare(std::filesystem::path root,
                                                        std::span<const PlannedRun> runs) {
    RunLogs out;
    // Each input run gets exactly one entry, pushed in input order, so a run's index in runs_
    // equals its index in `runs`.
    out.runs_.reserve(runs.size());
    // Finds a run's writer; only the writer list fixes any order.
    std::map<std::tuple<std::string_view, std::uint32_t, std::uint64_t>, std::size_t> index;
    for (const PlannedRun& run : runs) {
        // The problem is built here only for its f_opt; a build failure aborts preparation and
        // drops the writers already created in `out`.
        auto problem = problems::BbobProblem::make(run.fid, run.dim, run.instance);
        if (!problem)
            return core::unexpected(
                ExperimentError(error::ProblemBuild{problem.error().display()}));
        // try_emplace stores the next writer index only for an unseen key; runs keyed (A,1,2),
        // (B,1,2), (A,1,2) get writers 0, 1, 0. The string_view key points into `runs`, which
        // outlives the map.
        auto [at, fresh] =
            index.try_emplace({run.key.algo, run.key.fid, run.key.dim}, out.writers_.size());
        if (fresh) {
            auto logger = logs::IohLogger::create(
                root, run.key.algo, run.key.suite, run.key.fid,
                std::string(problems::BbobProblem::name(run.key.fid)), run.key.dim);
            if (!logger)
                return core::unexpected(ExperimentError(error::IohWrite{logger.error().display()}));
            out.writers_.push_back(Writer{std::move(*logger), {}});
        }
        // runs_.size() is read before the push, so it is exactly the index the new Run is about to
        // take.
        out.writers_[at->second].runs.push_back(out.runs_.size());
        out.runs_.push_back(Run{at->second, run.instance, run.seed, run.key.budget, problem->f_opt,
                                std::make_shared<logs::RunData>()});
    }
    return out;
}

std::unique_ptr<core::EvalObserver> RunLogs::observer(std::size_t run) {
    // Each call makes a new observer; it shares the run's RunData with runs_, so what the engine
    // records stays readable after the observer is gone.
    return std::make_unique<logs::IohRunObserver>(core::at(runs_, run).data);
}

namespace {

// Feeds what one observer recorded to another: its improvements, then its
// last evaluation when that was no improvement. The logging rule sees the
// same best-so-far values in the same order, so it keeps the same points.
void replay(logs::RunData& recorded, logs::IohRunObserver& into) {
    // The lock is held for the whole replay, so the observer's writes to this RunData cannot
    // interleave with the reads.
    std::lock_guard lock(recorded.mutex);
    for (const logs::EvalPoint& p : recorded.improvements) into.on_eval(p.evals, p.y, p.y);
    // The last evaluation is replayed only when its count differs from the last improvement's, so
    // a final improvement is not fed twice.
    if (recorded.last && (recorded.improvements.empty() ||
                          recorded.improvements.back().evals != recorded.last->evals))
        into.on_eval(recorded.last->evals, recorded.last->y, recorded.last->y);
}

}  // namespace

core::Result<std::optional<logs::IohFinish>, ExperimentError> RunLogs::finish(
    std::size_t writer, const std::vector<char>& succeeded) {
    Writer& w = core::at(writers_, writer);
    if (!w.logger) core::fault("RunLogs::finish: the writer was finished already");
    // Moving out and resetting marks the writer finished before anything can fail, so a failed
    // finish cannot be retried.
    logs::IohLogger logger = std::move(*w.logger);
    w.logger.reset();
    bool any = false;
    for (std::size_t i : w.runs) {
        // `succeeded` is indexed by position in the prepared list, not by the run's position
        // within this writer.
        if (!core::at(succeeded, i)) continue;
        Run& run = runs_[i];
        logs::IohRunObserver observer =
            logger.start_run_with(run.instance, run.seed, run.budget, run.f_opt);
        replay(*run.data, observer);
        any = true;
    }
    // With no succeeded run, the logger is dropped without calling finish.
    if (!any) return std::optional<logs::IohFinish>();
    auto finished = std::move(logger).finish();
    if (!finished)
        return core::unexpected(ExperimentError(error::IohWrite{finished.error().display()}));
    return std::optional<logs::IohFinish>(std::move(*finished));
}

core::Result<LoggedExperiment, ExperimentError> run_experiment_logged(
    const ExperimentSpec& spec, const std::filesystem::path& root, bool parallel,
    std::optional<std::size_t> threads, core::Interrupt* interrupt) {
    auto plan = enumerate(spec);
    if (!plan) return core::unexpected(std::move(plan).error());
    // A new registry with the builtins is built for every call and is used only by run_batch.
    core::Registry registry;
    components::register_builtins(registry);
    auto logs = RunLogs::prepare(root, *plan);
    if (!logs) return core::unexpected(std::move(logs).error());
    auto done = run_batch(registry, *plan, Execution{parallel, threads, interrupt},
                          BatchFiling{&*logs, nullptr});
    if (!done) return core::unexpected(std::move(done).error());
    return LoggedExperiment{std::move(done->records), std::move(done->finishes)};
}

}  // namespace movra::experiments
