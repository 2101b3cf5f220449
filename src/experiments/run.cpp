/*
 * Executes planned runs and whole experiments. execute_run builds a BBOB problem and an engine for
 * one planned run, times only the engine run and packs the outcome into a RunRecord. Both
 * experiment runners go through plan_and_run, which plans the spec, fills a fresh registry with
 * the builtin components and hands the plan to run_batch. The two runners differ only in the
 * Execution they pass: the parallel flag and the thread count. Every failure on the way is
 * returned as an ExperimentError case rather than thrown.
 */
#include "experiments/run.hpp"

#include <chrono>
#include <utility>

#include "components/builtins.hpp"
#include "core/engine.hpp"
#include "experiments/batch.hpp"
#include "problems/bbob.hpp"

namespace movra::experiments {

using logs::ExperimentError;
namespace error = logs::experiment_error;

// An interrupt is reported as an EngineRun case, so its display reads "engine error: " followed by
// this text.
ExperimentError interrupted_error() {
    return error::EngineRun{"the experiment was interrupted before every run was executed"};
}

core::Result<RunRecord, ExperimentError> execute_run(const core::Registry& registry,
                                                     const PlannedRun& run,
                                                     std::unique_ptr<core::EvalObserver> observer) {
    auto problem = problems::BbobProblem::make(run.fid, run.dim, run.instance);
    if (!problem)
        return core::unexpected(ExperimentError(error::ProblemBuild{problem.error().display()}));
    // The engine is built against this problem's space, so a spec that does not fit the problem
    // fails here, as EngineRun rather than ProblemBuild.
    auto engine = core::Engine::from_spec(run.spec, registry, problem->space());
    if (!engine)
        return core::unexpected(ExperimentError(error::EngineRun{engine.error().display()}));

    // The clock starts after both builds, so wall_secs leaves out building the problem and the
    // engine.
    const auto start = std::chrono::steady_clock::now();
    auto result = engine->run(*problem, run.seed, run.seed_index, std::move(observer));
    if (!result)
        return core::unexpected(ExperimentError(error::EngineRun{result.error().display()}));
    // wall_secs starts at zero and is set below, once the elapsed time is known.
    RunRecord record{run.key, result->best_f, problem->f_opt, result->evals_used, 0.0};
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The duration is split into whole seconds plus the leftover nanoseconds and then summed as a
    // double; 2.5 s gives secs 2 and nanos 500000000, so wall_secs is 2.5.
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
    record.wall_secs = static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9;
    return record;
}

namespace {

// A failed plan is returned before any registry is built. Each call gets its own registry, and
// only the batch's records are passed on.
core::Result<std::vector<RunRecord>, ExperimentError> plan_and_run(const ExperimentSpec& spec,
                                                                   const Execution& how) {
    auto plan = enumerate(spec);
    if (!plan) return core::unexpected(std::move(plan).error());
    core::Registry registry;
    components::register_builtins(registry);
    auto done = run_batch(registry, *plan, how, {});
    if (!done) return core::unexpected(std::move(done).error());
    return std::move(done->records);
}

}  // namespace

core::Result<std::vector<RunRecord>, ExperimentError> run_experiment_sequential(
    const ExperimentSpec& spec, core::Interrupt* interrupt) {
    // Sequential execution passes no thread count, since no pool is used.
    return plan_and_run(spec, Execution{false, std::nullopt, interrupt});
}

core::Result<std::vector<RunRecord>, ExperimentError> run_experiment_parallel(
    const ExperimentSpec& spec, std::optional<std::size_t> threads, core::Interrupt* interrupt) {
    return plan_and_run(spec, Execution{true, threads, interrupt});
}

}  // namespace movra::experiments
