#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "components/builtins.hpp"
#include "core/engine.hpp"
#include "core/fault.hpp"
#include "core/interrupt.hpp"
#include "experiment_fixtures.hpp"
#include "experiments/batch.hpp"
#include "experiments/entries.hpp"
#include "experiments/plan.hpp"
#include "experiments/run.hpp"
#include "problems/bbob.hpp"

using namespace movra;
using namespace fixtures;
using experiments::PlannedRun;
using experiments::RunRecord;

namespace {

core::Registry builtins() {
    core::Registry r;
    components::register_builtins(r);
    return r;
}

std::string error_of(const core::Result<std::vector<RunRecord>, logs::ExperimentError>& r) {
    return r ? "OK" : r.error().display();
}

}  // namespace

TEST(ExecuteRun, RecordsWhatTheEngineGivesForTheRunsSeedAndSeedIndex) {
    const auto plan = experiments::enumerate(small_spec());
    ASSERT_TRUE(plan);
    const core::Registry registry = builtins();
    for (const PlannedRun& run : {(*plan)[5], (*plan)[30]}) {
        auto record = experiments::execute_run(registry, run);
        ASSERT_TRUE(record) << record.error().display();
        // The same run made by hand.
        auto problem = problems::BbobProblem::make(run.fid, run.dim, run.instance);
        auto engine = core::Engine::from_spec(run.spec, registry, problem->space());
        auto direct = engine->run(*problem, run.seed, run.seed_index);
        EXPECT_EQ(record->key, run.key);
        EXPECT_EQ(record->best_f, direct->best_f);
        EXPECT_EQ(record->evals_used, direct->evals_used);
        EXPECT_EQ(record->f_opt, problem->f_opt);
        EXPECT_GT(record->wall_secs, 0.0);
        EXPECT_LT(record->wall_secs, 60.0);
    }
}

TEST(ExecuteRun, ProblemAndEngineFailuresAreErrorValues) {
    const auto plan = experiments::enumerate(small_spec());
    ASSERT_TRUE(plan);
    const core::Registry registry = builtins();
    PlannedRun bad_fid = (*plan)[0];
    bad_fid.fid = 30;
    auto r = experiments::execute_run(registry, bad_fid);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "could not build problem: fid 30 is not implemented yet");

    PlannedRun small_budget = (*plan)[0];
    small_budget.spec.termination.budget = 5;
    r = experiments::execute_run(registry, small_budget);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "engine error: budget (5) is smaller than population size (10)");

    PlannedRun bad_spec = (*plan)[0];
    bad_spec.spec.stages[0].generator.kind = "gen/none";
    r = experiments::execute_run(registry, bad_spec);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), logs::ExperimentError::Kind::EngineRun);
}

TEST(Runners, SequentialAndParallelGiveTheSameRecordsInPlanOrder) {
    const auto spec = small_spec();
    const auto plan = experiments::enumerate(spec);
    auto seq = experiments::run_experiment_sequential(spec);
    ASSERT_TRUE(seq) << seq.error().display();
    ASSERT_EQ(seq->size(), plan->size());
    for (std::size_t i = 0; i < plan->size(); ++i) EXPECT_EQ((*seq)[i].key, (*plan)[i].key);
    // A dedicated pool of 1 and of 4 threads, the default size, the
    // process-wide pool.
    for (std::optional<std::size_t> threads :
         {std::optional<std::size_t>(1), std::optional<std::size_t>(4),
          std::optional<std::size_t>(0), std::optional<std::size_t>()}) {
        auto par = experiments::run_experiment_parallel(spec, threads);
        ASSERT_TRUE(par) << par.error().display();
        expect_same_runs(*seq, *par);
    }
}

TEST(Runners, TheEarliestFailureInPlanOrderIsReported) {
    // Planning checks the first budget only; budgets 5 and 7 fail when their
    // runs execute, at plan positions 1 and 2 of every seed's three runs.
    const auto spec = spec_of({preset("rs")}, {bbob(1, 2, {1, 2})}, {1, 2, 3, 4}, {300, 5, 7});
    const std::string first = "engine error: budget (5) is smaller than population size (10)";
    EXPECT_EQ(error_of(experiments::run_experiment_sequential(spec)), first);
    for (std::size_t threads : {1, 4})
        EXPECT_EQ(error_of(experiments::run_experiment_parallel(spec, threads)), first);
    EXPECT_EQ(error_of(experiments::run_experiment_parallel(spec, std::nullopt)), first);
}

TEST(Runners, AnInternalFaultOfARunIsRaisedEvenAfterAnEarlierRunFailed) {
    // Run 1 fails with an error value, run 4 with an internal fault: the
    // fault is never hidden behind the error, however the runs execute.
    core::Registry registry = builtins();
    registry.register_initializer("init/faulty", [](const core::json::Value&)
                                                     -> core::Built<core::Initializer> {
        core::fault("a faulty initialiser");
    });
    auto plan = *experiments::enumerate(small_spec());
    plan[1].spec.termination.budget = 5;
    plan[4].spec.init.kind = "init/faulty";
    for (bool parallel : {false, true}) {
        const experiments::Execution how{parallel, 2};
        if (!parallel) {
            // Sequentially the error ends the call before the fault's run.
            auto r = experiments::run_batch(registry, plan, how, {});
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().display(),
                      "engine error: budget (5) is smaller than population size (10)");
            continue;
        }
        try {
            auto r = experiments::run_batch(registry, plan, how, {});
            ADD_FAILURE() << "no fault: " << (r ? "OK" : r.error().display());
        } catch (const core::Fault& f) {
            EXPECT_EQ(f.message(), "a faulty initialiser");
        }
    }
}

TEST(Runners, EmptyPlansAndPlanningFailures) {
    auto no_seeds = spec_of({preset("rs")}, {bbob(1, 2, {1})}, {}, {100});
    auto r = experiments::run_experiment_parallel(no_seeds, 2);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
    r = experiments::run_experiment_sequential(no_seeds);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());

    auto no_budgets = spec_of({preset("rs")}, {bbob(1, 2, {1})}, {1}, {});
    EXPECT_EQ(error_of(experiments::run_experiment_parallel(no_budgets, 2)),
              "invalid experiment spec: `budgets` must not be empty");
}

TEST(Runners, APoolThatCannotBeBuiltIsAnEngineErrorBeforeAnyRun) {
    // The pool is built even for an empty plan.
    auto no_seeds = spec_of({preset("rs")}, {bbob(1, 2, {1})}, {}, {100});
    EXPECT_EQ(error_of(experiments::run_experiment_parallel(no_seeds, 100000)),
              "engine error: could not build a pool of 100000 threads: at most 4096 are allowed");
}

TEST(Runners, AStopEndsARunPartWayOnEveryRunner) {
    // Runs that would take for ever: the check that asks to stop runs on this
    // thread only, in the sequential run's polls or while this thread waits
    // for the pool; the pool's workers see the stop at their own polls.
    const auto spec = spec_of({preset("rs")}, {bbob(1, 2, {1})}, {1, 2, 3}, {1'000'000'000'000});
    const std::string interrupted = experiments::interrupted_error().display();
    for (std::optional<std::size_t> threads : {std::optional<std::size_t>(), {1}, {2}, {8}}) {
        const auto start = std::chrono::steady_clock::now();
        const std::thread::id owner = std::this_thread::get_id();
        bool elsewhere = false;
        core::Interrupt stop(
            [&] {
                elsewhere |= std::this_thread::get_id() != owner;
                return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(30);
            },
            std::chrono::milliseconds(1));
        const auto r = threads == std::nullopt
                           ? experiments::run_experiment_sequential(spec, &stop)
                           : experiments::run_experiment_parallel(spec, *threads, &stop);
        EXPECT_EQ(error_of(r), interrupted);
        EXPECT_FALSE(elsewhere);
    }
}

TEST(Runners, ASequentialStopIsSeenAcrossRunsShorterThanTheCheckPeriod) {
    // Thousands of runs of a few microseconds each, with a check every
    // millisecond: the check keeps its pace from run to run and stops the
    // experiment at its first call, long before the plan ends.
    std::vector<std::uint64_t> seeds(4000);
    for (std::size_t i = 0; i < seeds.size(); ++i) seeds[i] = i + 1;
    const auto spec = spec_of({preset("rs")}, {bbob(1, 2, {1})}, seeds, {20});
    int checks = 0;
    core::Interrupt stop([&] { return ++checks > 0; }, std::chrono::milliseconds(1));
    EXPECT_EQ(error_of(experiments::run_experiment_sequential(spec, &stop)),
              experiments::interrupted_error().display());
    EXPECT_EQ(checks, 1);
}

TEST(Runners, AStopBeforeTheCallExecutesNothing) {
    core::Interrupt stop;
    stop.request_stop();
    const auto spec = small_spec();
    const std::string interrupted = experiments::interrupted_error().display();
    EXPECT_EQ(error_of(experiments::run_experiment_sequential(spec, &stop)), interrupted);
    EXPECT_EQ(error_of(experiments::run_experiment_parallel(spec, 2, &stop)), interrupted);
}
