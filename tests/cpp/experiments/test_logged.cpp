/*
 * Tests run_experiment_logged and run_experiment_with_checkpoint with an IOH log root: which
 * writers they create and in what order, which runs each meta file lists, and what is left on disk
 * when runs fail, a writer cannot write, or an Interrupt stops the call. The helpers read a
 * writer's meta JSON back as (instance, seed, budget) triples and pick the same triples out of the
 * enumerated plan, so the archive can be compared with the plan or with the journal. Each test
 * works in a ScratchDir with the archive under root(). Most repeat in sequential and parallel
 * mode, clearing the archive between passes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "components/builtins.hpp"
#include "core/interrupt.hpp"
#include "core/json.hpp"
#include "experiment_fixtures.hpp"
#include "experiments/journal.hpp"
#include "experiments/logged.hpp"
#include "experiments/plan.hpp"
#include "experiments/resume.hpp"
#include "logs/ioh.hpp"
#include "problems/bbob.hpp"

using namespace movra;
using namespace fixtures;
namespace json = core::json;
using experiments::PlannedRun;
using experiments::RunRecord;

namespace {

// The BBOB function name for fid, which appears in both the meta file name and the data folder
// name.
std::string fname(std::uint32_t fid) {
    return std::string(problems::BbobProblem::name(fid));
}

// There is one meta file per (algorithm, fid), shared by every dimension of that function, so
// readers must filter by dimension.
fs::path meta_path(const fs::path& root, const std::string& algo, std::uint32_t fid) {
    return root / algo / ("IOHprofiler_f" + std::to_string(fid) + "_" + fname(fid) + ".json");
}

// (instance, seed, budget) of every run the meta file lists for `dim`.
using RunId = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;
// Returns the runs of the scenarios whose dimension equals dim, in file order. If the JSON does
// not parse, it records a test failure and returns an empty list, so any comparison with a
// non-empty plan also fails.
std::vector<RunId> logged_runs(const fs::path& meta, std::uint64_t dim) {
    std::vector<RunId> out;
    auto v = json::parse(slurp(meta));
    if (!v) {
        ADD_FAILURE() << meta << ": " << v.error().display();
        return out;
    }
    for (const json::Value& s : v->find("scenarios")->as_array()) {
        if (s.find("dimension")->as_u64() != dim) continue;
        for (const json::Value& r : s.find("runs")->as_array())
            out.emplace_back(r.find("instance")->as_u64(), r.find("seed")->as_u64(),
                             r.find("budget")->as_u64());
    }
    return out;
}

// Returns the plan's triples for one writer (algorithm, fid, dim) in plan order. The optional
// budget keeps only runs of that budget, for tests where the other budget's runs fail.
std::vector<RunId> ids_of(const std::vector<PlannedRun>& runs, const std::string& algo,
                          std::uint32_t fid, std::uint64_t dim,
                          std::optional<std::uint64_t> budget = std::nullopt) {
    std::vector<RunId> out;
    for (const PlannedRun& r : runs)
        if (r.key.algo == algo && r.fid == fid && r.dim == dim &&
            (!budget || r.key.budget == *budget))
            out.emplace_back(r.instance, r.seed, r.key.budget);
    return out;
}

// Algorithms A, B; problems f1 and f3 in dimension 2 (one shared writer per
// algorithm and function), f1 in dimension 3.
experiments::ExperimentSpec two_by_two() {
    // Plans 2 algorithms × (2 + 1 + 1 instances) × 2 seeds × 2 budgets = 32 runs, spread over six
    // writers.
    return spec_of({preset("A"), preset("B", "es_mu_plus_lambda")},
                   {bbob(1, 2, {1, 2}), bbob(3, 2, {1}), bbob(1, 3, {4})}, {5, 6}, {100, 200});
}

class Logged : public ScratchDir {
protected:
    // The archive folder is not created by the fixture, so tests can check whether a call created
    // it.
    fs::path root() const { return dir / "archive"; }
};

}  // namespace

TEST_F(Logged, WritersInOrderOfFirstAppearanceEachWithItsRunsInPlanOrder) {
    const auto spec = two_by_two();
    const auto plan = *experiments::enumerate(spec);
    for (bool parallel : {false, true}) {
        // The archive is cleared so the parallel pass cannot see files from the sequential pass.
        fs::remove_all(root());
        auto r = experiments::run_experiment_logged(spec, root(), parallel, 4);
        ASSERT_TRUE(r) << r.error().display();
        // Logging must not change the results: the records match a sequential run with no archive.
        expect_same_runs(r->records, *experiments::run_experiment_sequential(spec));
        // Writers (A,1,2), (A,3,2), (A,1,3), (B,1,2), (B,3,2), (B,1,3): the
        // meta file of (algorithm, fid) is shared by its dimensions.
        const std::vector<fs::path> metas = {meta_path(root(), "A", 1), meta_path(root(), "A", 3),
                                             meta_path(root(), "A", 1), meta_path(root(), "B", 1),
                                             meta_path(root(), "B", 3), meta_path(root(), "B", 1)};
        // There is one finish per writer, 2 algorithms × 3 (fid, dim) pairs = 6, in the order each
        // writer first appears in the plan.
        ASSERT_EQ(r->finishes.size(), metas.size());
        for (std::size_t i = 0; i < metas.size(); ++i) {
            EXPECT_EQ(r->finishes[i].meta_path, metas[i]);
            EXPECT_EQ(r->finishes[i].skipped_empty_runs, 0u);
        }
        for (const std::string algo : {"A", "B"}) {
            // Each dimension's scenario lists its runs in plan order, even though writers of
            // dimensions 2 and 3 share the f1 file.
            EXPECT_EQ(logged_runs(meta_path(root(), algo, 1), 2), ids_of(plan, algo, 1, 2));
            EXPECT_EQ(logged_runs(meta_path(root(), algo, 3), 2), ids_of(plan, algo, 3, 2));
            EXPECT_EQ(logged_runs(meta_path(root(), algo, 1), 3), ids_of(plan, algo, 1, 3));
        }
    }
}

TEST_F(Logged, TheArchiveIsTheOneAnObserverOnTheRunItselfWrites) {
    // The runs of writer (A, 1, 2), filed by hand: each run's own observer
    // straight from the logger, runs in plan order.
    const auto spec = two_by_two();
    const auto plan = *experiments::enumerate(spec);
    core::Registry registry;
    components::register_builtins(registry);
    // The logger is built for writer (A, f1, dimension 2) in its own folder, so its files can be
    // compared byte for byte with the ones run_experiment_logged writes.
    auto logger = *logs::IohLogger::create(dir / "by-hand", "A", "movra-bbob", 1, fname(1), 2);
    for (const PlannedRun& run : plan) {
        if (run.key.algo != "A" || run.fid != 1 || run.dim != 2) continue;
        auto problem = *problems::BbobProblem::make(run.fid, run.dim, run.instance);
        // Only this writer's runs are executed, in plan order, each with the observer start_run
        // returns for its instance, seed, budget and the problem's optimum.
        ASSERT_TRUE(experiments::execute_run(
            registry, run,
            logger.start_run(run.instance, run.seed, run.key.budget, problem.f_opt)));
    }
    // finish takes the logger by rvalue and must succeed before the meta file can be compared.
    ASSERT_TRUE(std::move(logger).finish());
    // Same algorithm, problem, seeds and budgets as writer (A, 1, 2) of two_by_two, so its plan
    // holds the same runs in the same order.
    auto only_a12 = spec_of({preset("A")}, {bbob(1, 2, {1, 2})}, {5, 6}, {100, 200});
    ASSERT_TRUE(experiments::run_experiment_logged(only_a12, root(), true, 3));
    const fs::path data = fs::path("A") / "data_f1_Sphere" / "IOHprofiler_f1_DIM2.dat";
    EXPECT_EQ(slurp(root() / data), slurp(dir / "by-hand" / data));
    EXPECT_EQ(slurp(meta_path(root(), "A", 1)), slurp(meta_path(dir / "by-hand", "A", 1)));
    // Guards against both data files being empty and therefore equal.
    EXPECT_FALSE(slurp(root() / data).empty());
}

TEST_F(Logged, TheRunsThatSucceededAreLoggedWhenOthersFail) {
    // Budget 5 fails when its run executes; each seed plans (300, 5).
    const auto spec = spec_of({preset("A")}, {bbob(1, 2, {1, 2})}, {1, 2}, {300, 5});
    // The plan is 2 instances × 2 seeds × 2 budgets = 8 runs, and every budget-5 run fails.
    const auto plan = *experiments::enumerate(spec);
    const std::string error = "engine error: budget (5) is smaller than population size (10)";

    // Sequentially the first failure (plan position 1) ends the call: only
    // run 0 executed, and it is logged.
    auto r = experiments::run_experiment_logged(spec, root(), false, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), error);
    // Position 0 is instance 1, seed 1, budget 300, the only run that finished before the budget-5
    // failure at position 1.
    EXPECT_EQ(logged_runs(meta_path(root(), "A", 1), 2), (std::vector<RunId>{{1, 1, 300}}));

    // In parallel every run executes; all that succeeded are logged.
    fs::remove_all(root());
    r = experiments::run_experiment_logged(spec, root(), true, 2);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), error);
    // All four budget-300 runs succeed in parallel and are logged, and the call still returns the
    // failure.
    EXPECT_EQ(logged_runs(meta_path(root(), "A", 1), 2), ids_of(plan, "A", 1, 2, 300));
}

TEST_F(Logged, AWriterThatCannotWriteStopsTheFilingAfterIt) {
    const auto spec = two_by_two();
    for (bool parallel : {true, false}) {
        fs::remove_all(root());
        // A folder where the second writer's meta file belongs.
        fs::create_directories(meta_path(root(), "A", 3));
        // The second writer, (A, 3, 2), cannot create its meta file because a folder stands at
        // that path.
        auto r = experiments::run_experiment_logged(spec, root(), parallel, 2);
        ASSERT_FALSE(r);
        // Sequentially the failure ends the call before the runs of the
        // later writers: they are skipped, not interrupted.
        EXPECT_EQ(r.error().display().rfind("IOH log write error: ", 0), 0u)
            << r.error().display();
        // The first writer's file is kept. The third writer, (A, 1, 3), shares that file, but no
        // dimension-3 runs reach it, and no B folder is made.
        EXPECT_TRUE(fs::is_regular_file(meta_path(root(), "A", 1)));  // the first writer's stays
        EXPECT_EQ(logged_runs(meta_path(root(), "A", 1), 3).size(), 0u);  // third: nothing
        EXPECT_FALSE(fs::exists(root() / "B"));
    }
}

TEST_F(Logged, AnAlgorithmFolderLinkedOutOfTheRootIsRefusedBeforeAnyRun) {
    fs::create_directories(root());
    fs::create_directories(dir / "outside");
    // Root/B is a link to a folder outside the root.
    fs::create_directory_symlink(dir / "outside", root() / "B");
    for (bool parallel : {true, false}) {
        auto r = experiments::run_experiment_logged(two_by_two(), root(), parallel, 2);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), "IOH log write error: " + (root() / "B").string() +
                                           ": a symbolic link leading outside the log root " +
                                           root().string() + "; nothing is written through it");
        // The link is rejected before writer A runs, so the A folder is never created and nothing
        // reaches the outside folder.
        EXPECT_FALSE(fs::exists(root() / "A"));
        EXPECT_TRUE(fs::is_empty(dir / "outside"));
    }
}

TEST_F(Logged, AnEmptyPlanWritesNothing) {
    // No seeds means an empty plan, so no writer is opened and the root folder is never created.
    auto r = experiments::run_experiment_logged(
        spec_of({preset("A")}, {bbob(1, 2, {1})}, {}, {100}), root(), true, std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->records.empty());
    EXPECT_TRUE(r->finishes.empty());
    EXPECT_FALSE(fs::exists(root()));
}

TEST_F(Logged, ResumedRunsAreNeverLoggedAgainAndJournalledRunsHaveTheirLogs) {
    const auto spec = two_by_two();
    const auto plan = *experiments::enumerate(spec);
    const fs::path journal = dir / "j.jsonl";

    // A first call without a log journals every run; a second with a log
    // executes nothing and touches no archive.
    ASSERT_TRUE(experiments::run_experiment_with_checkpoint(spec, journal, true, 2, std::nullopt));
    ASSERT_TRUE(experiments::run_experiment_with_checkpoint(spec, journal, true, 2, root()));
    EXPECT_FALSE(fs::exists(root()));

    // Half the journal gone: the archive receives exactly the runs executed.
    const auto lines = lines_of(slurp(journal));
    std::string kept;
    std::vector<RunRecord> journalled;
    for (std::size_t i = 0; i < lines.size() / 2; ++i) {
        kept += lines[i] + "\n";
        if (i > 0) journalled.push_back(*experiments::parse_record(lines[i]));
    }
    put(journal, kept);
    auto r = experiments::run_experiment_with_checkpoint(spec, journal, true, 2, root());
    ASSERT_TRUE(r) << r.error().display();
    std::size_t logged = 0;
    // Every logged run in every meta file is checked against the kept records, so a run resumed
    // from the journal must never appear in the archive.
    for (const std::string algo : {"A", "B"})
        for (auto [fid, dim] : {std::pair{1u, 2u}, {3u, 2u}, {1u, 3u}})
            if (fs::exists(meta_path(root(), algo, fid))) {
                for (const RunId& id : logged_runs(meta_path(root(), algo, fid), dim)) {
                    ++logged;
                    for (const RunRecord& j : journalled)
                        EXPECT_FALSE(j.key.algo == algo && j.key.fid == fid && j.key.dim == dim &&
                                     (RunId{j.key.instance, j.key.seed, j.key.budget} == id))
                            << "a resumed run was logged again";
                }
            }
    // Resumed plus newly logged runs must cover the whole plan exactly: 15 + 17 = 32.
    EXPECT_EQ(logged + journalled.size(), plan.size());
}

TEST_F(Logged, WithAJournalAFailedRunLeavesTheOthersLoggedAndJournalled) {
    const auto spec = spec_of({preset("A")}, {bbob(1, 2, {1, 2})}, {1, 2}, {300, 5});
    const auto plan = *experiments::enumerate(spec);
    const fs::path journal = dir / "j.jsonl";
    for (bool parallel : {false, true}) {
        fs::remove_all(root());
        fs::remove(journal);
        auto r = experiments::run_experiment_with_checkpoint(spec, journal, parallel, 2, root());
        ASSERT_FALSE(r);
        // Every journalled run is in the archive, and the other way round.
        std::vector<RunId> journalled;
        const auto lines = lines_of(slurp(journal));
        for (std::size_t i = 1; i < lines.size(); ++i) {
            auto rec = *experiments::parse_record(lines[i]);
            journalled.emplace_back(rec.key.instance, rec.key.seed, rec.key.budget);
        }
        // Sequentially only the first run, budget 300, finishes before the budget-5 failure; in
        // parallel all four budget-300 runs finish.
        EXPECT_EQ(journalled.size(), parallel ? 4u : 1u);
        std::sort(journalled.begin(), journalled.end());
        auto logged = logged_runs(meta_path(root(), "A", 1), 2);
        std::sort(logged.begin(), logged.end());
        // Both lists are sorted because in parallel the journal and the archive need not share an
        // order.
        EXPECT_EQ(logged, journalled);
    }
}

TEST_F(Logged, AStopKeepsTheRunsThatEndedJournalledAndLoggedAndAResumeCompletesThem) {
    // One writer per function: the journal grows as each writer files its
    // runs, and the stop comes once the first has.
    const auto spec = spec_of({preset("A")},
                              {bbob(1, 10, {1}), bbob(2, 10, {1}), bbob(3, 10, {1}),
                               bbob(4, 10, {1}), bbob(7, 10, {1}), bbob(8, 10, {1})},
                              {1, 2, 3}, {20000});
    // 6 functions × 1 instance × 3 seeds × 1 budget = 18 runs in dimension 10, with 3 runs per
    // writer.
    const auto plan = *experiments::enumerate(spec);
    const auto reference = *experiments::run_experiment_sequential(spec);
    const fs::path journal = dir / "j.jsonl";
    for (bool parallel : {false, true}) {
        fs::remove_all(root());
        fs::remove(journal);
        // The stop fires once the journal holds 4 lines, the header plus the 3 runs of the first
        // writer.
        core::Interrupt stop(
            [&] { return fs::exists(journal) && lines_of(slurp(journal)).size() >= 4; },
            std::chrono::milliseconds(1));
        auto r = experiments::run_experiment_with_checkpoint(spec, journal, parallel, 2, root(),
                                                             &stop);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), experiments::interrupted_error().display());

        // Every journalled run is in the archive, and the other way round;
        // the runs of the writers the stop left unfinished are among them.
        const auto lines = lines_of(slurp(journal));
        std::vector<RunRecord> journalled;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            auto rec = experiments::parse_record(lines[i]);
            ASSERT_TRUE(rec) << "line " << i + 1 << ": " << rec.error().display();
            journalled.push_back(*rec);
        }
        // At least the first writer's 3 runs are journalled, and the stop keeps the count below
        // all 18.
        EXPECT_GE(journalled.size(), 3u);
        EXPECT_LT(journalled.size(), plan.size());
        std::vector<std::tuple<std::uint32_t, RunId>> logged, filed;
        for (const std::uint32_t fid : {1u, 2u, 3u, 4u, 7u, 8u})
            if (fs::exists(meta_path(root(), "A", fid)))
                for (const RunId& id : logged_runs(meta_path(root(), "A", fid), 10))
                    logged.emplace_back(fid, id);
        for (const RunRecord& j : journalled)
            filed.emplace_back(j.key.fid, RunId{j.key.instance, j.key.seed, j.key.budget});
        std::sort(logged.begin(), logged.end());
        std::sort(filed.begin(), filed.end());
        // Comparing sorted (fid, triple) lists requires every journalled run to be logged, and
        // every logged run to be journalled.
        EXPECT_EQ(logged, filed);

        // A resume executes the rest: the records of an uninterrupted run,
        // those journalled before the stop as they were, every run logged once.
        auto resumed =
            experiments::run_experiment_with_checkpoint(spec, journal, parallel, 2, root());
        ASSERT_TRUE(resumed) << resumed.error().display();
        expect_same_runs(*resumed, reference);
        for (const RunRecord& j : journalled)
            EXPECT_NE(std::find(resumed->begin(), resumed->end(), j), resumed->end());
        std::size_t total = 0;
        for (const std::uint32_t fid : {1u, 2u, 3u, 4u, 7u, 8u})
            total += logged_runs(meta_path(root(), "A", fid), 10).size();
        // Across all six meta files each of the 18 runs is logged once, so the resume added only
        // what the stop left undone.
        EXPECT_EQ(total, plan.size());
        // The journal ends with the header plus one line per run, 19 lines, with no duplicates.
        EXPECT_EQ(lines_of(slurp(journal)).size(), 1 + plan.size());
    }
}
