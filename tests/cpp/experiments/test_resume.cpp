#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/interrupt.hpp"
#include "core/json.hpp"
#include "experiment_fixtures.hpp"
#include "experiments/journal.hpp"
#include "experiments/plan.hpp"
#include "experiments/resume.hpp"

using namespace movra;
using namespace fixtures;
using experiments::RunKey;
using experiments::RunRecord;

namespace {

// The keys of the journal's record lines, in file order.
std::vector<RunKey> journalled_keys(const fs::path& p) {
    std::vector<RunKey> keys;
    const auto lines = lines_of(slurp(p));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        auto r = experiments::parse_record(lines[i]);
        if (!r)
            ADD_FAILURE() << "line " << i + 1 << ": " << r.error().display();
        else
            keys.push_back(r->key);
    }
    return keys;
}

// A spec whose runs at budget 5 fail when they execute (planning checks the
// first budget only).
experiments::ExperimentSpec failing_spec() {
    return spec_of({preset("rs")}, {bbob(1, 2, {1, 2})}, {1, 2}, {300, 5});
}

class Resume : public ScratchDir {
protected:
    fs::path journal() const { return dir / "j.jsonl"; }

    core::Result<std::vector<RunRecord>, logs::ExperimentError> run(
        const experiments::ExperimentSpec& spec, bool parallel = true,
        std::optional<fs::path> log_dir = std::nullopt) {
        return experiments::run_experiment_with_checkpoint(spec, journal(), parallel, 3, log_dir);
    }
};

}  // namespace

TEST_F(Resume, AFreshJournalThenACallThatExecutesNothing) {
    const auto spec = small_spec();
    for (bool parallel : {false, true}) {
        fs::remove(journal());
        auto first = run(spec, parallel);
        ASSERT_TRUE(first) << first.error().display();
        auto direct = experiments::run_experiment_sequential(spec);
        expect_same_runs(*first, *direct);

        const std::string text = slurp(journal());
        const auto lines = lines_of(text);
        ASSERT_EQ(lines.size(), 1 + first->size());
        EXPECT_EQ(lines[0], experiments::header_line({"exp", experiments::spec_hash(spec)}));
        EXPECT_EQ(text.back(), '\n');
        // Every run once, whatever order they finished in.
        auto keys = journalled_keys(journal());
        std::unordered_set<RunKey> unique(keys.begin(), keys.end());
        EXPECT_EQ(unique.size(), first->size());

        // Again: nothing executes, the file is untouched, the records are
        // the journal's own (wall times included).
        const auto mtime = fs::last_write_time(journal());
        auto second = run(spec, parallel);
        ASSERT_TRUE(second);
        EXPECT_EQ(*second, *first);
        EXPECT_EQ(slurp(journal()), text);
        EXPECT_EQ(fs::last_write_time(journal()), mtime);
    }
}

// Two callers (threads here; processes lock the journal the same way)
// starting one experiment on a fresh journal at once: one header, every line
// whole, and the journal resumes afterwards.
TEST_F(Resume, TwoCallersStartingOneJournalWriteOneHeader) {
    const auto spec = small_spec();
    for (int trial = 0; trial < 20; ++trial) {
        fs::remove(journal());
        std::atomic<int> ready{0};
        std::vector<std::optional<std::string>> failures(2);
        std::vector<std::thread> callers;
        for (int c = 0; c < 2; ++c)
            callers.emplace_back([&, c] {
                ready.fetch_add(1);
                while (ready.load() < 2) {
                }
                auto r = experiments::run_experiment_with_checkpoint(spec, journal(), false,
                                                                     std::nullopt, std::nullopt);
                if (!r) failures[c] = r.error().display();
            });
        for (auto& t : callers) t.join();
        for (const auto& f : failures) ASSERT_FALSE(f) << *f;
        const auto lines = lines_of(slurp(journal()));
        const std::string header = experiments::header_line({"exp", experiments::spec_hash(spec)});
        EXPECT_EQ(std::count(lines.begin(), lines.end(), header), 1) << "trial " << trial;
        EXPECT_EQ(lines.front(), header);
        auto again = run(spec);
        ASSERT_TRUE(again) << "trial " << trial << ": " << again.error().display();
    }
}

TEST_F(Resume, ATornTailIsCutAndOnlyItsRunAndTheMissingOnesExecute) {
    const auto spec = small_spec();
    auto full = run(spec);
    ASSERT_TRUE(full);
    const auto lines = lines_of(slurp(journal()));
    // Keep the header and ten records, then half of the eleventh (a crash
    // mid-write).
    std::string kept = lines[0] + "\n";
    for (std::size_t i = 1; i <= 10; ++i) kept += lines[i] + "\n";
    put(journal(), kept + lines[11].substr(0, lines[11].size() / 2));

    auto resumed = run(spec);
    ASSERT_TRUE(resumed) << resumed.error().display();
    expect_same_runs(*resumed, *full);
    const std::string text = slurp(journal());
    EXPECT_EQ(text.substr(0, kept.size()), kept);  // the usable lines stay as they were
    const auto after = lines_of(text);
    ASSERT_EQ(after.size(), 1 + full->size());
    // No run journalled twice, and the ten kept runs were not executed again:
    // their records are the journal's, wall time and all.
    auto keys = journalled_keys(journal());
    EXPECT_EQ(std::unordered_set<RunKey>(keys.begin(), keys.end()).size(), full->size());
    for (std::size_t i = 1; i <= 10; ++i) {
        auto old = *experiments::parse_record(lines[i]);
        for (const RunRecord& r : *resumed) {
            if (r.key == old.key) {
                EXPECT_EQ(r, old);
            }
        }
    }
}

TEST_F(Resume, AHeaderOrRecordWithoutItsLineFeedGetsOneBeforeTheNextLine) {
    const auto spec = small_spec();
    const std::string header = experiments::header_line({"exp", experiments::spec_hash(spec)});
    put(journal(), header);
    auto r = run(spec);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(lines_of(slurp(journal())).size(), 1 + r->size());
    EXPECT_EQ(journalled_keys(journal()).size(), r->size());
}

TEST_F(Resume, AnEmptyFileGetsItsHeaderAndAnEmptyPlanCreatesNoFile) {
    put(journal(), "");
    auto r = run(small_spec());
    ASSERT_TRUE(r);
    EXPECT_EQ(lines_of(slurp(journal()))[0],
              experiments::header_line({"exp", experiments::spec_hash(small_spec())}));

    fs::remove(journal());
    auto none = run(spec_of({preset("rs")}, {bbob(1, 2, {1})}, {}, {100}));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(fs::exists(journal()));
}

TEST_F(Resume, AJournalOfAnotherSpecIsRefusedAndLeftAlone) {
    ASSERT_TRUE(run(small_spec()));
    const std::string text = slurp(journal());
    auto changed = small_spec();
    changed.seeds[1] = 13;
    auto r = run(changed);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), logs::ExperimentError::Kind::SpecHashMismatch);
    auto renamed = small_spec();
    renamed.name = "other";
    r = run(renamed);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              "journal load error: journal experiment name mismatch: expected 'other', got 'exp'");
    EXPECT_EQ(slurp(journal()), text);
}

TEST_F(Resume, AFolderInPlaceOfTheJournalIsNeverTruncatedOrWrittenOver) {
    fs::create_directories(journal());
    auto r = run(small_spec());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display().rfind("journal load error: could not read journal file: ", 0),
              0u);
    EXPECT_TRUE(fs::is_directory(journal()));
}

TEST_F(Resume, FailedRunsAreNotJournalledAndExecuteAgainNextTime) {
    const auto spec = failing_spec();  // plan: (300 ok, 5 fails) x 2 seeds x 2 instances
    const auto plan = experiments::enumerate(spec);
    const std::string error = "engine error: budget (5) is smaller than population size (10)";

    // In parallel every other run still executes and is journalled.
    auto r = run(spec, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), error);
    auto keys = journalled_keys(journal());
    EXPECT_EQ(keys.size(), 4u);
    for (const RunKey& k : keys) EXPECT_EQ(k.budget, 300u);
    // Again: only the failed runs execute (and fail); nothing is added.
    r = run(spec, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(journalled_keys(journal()).size(), 4u);

    // Sequentially the first failure ends the call: only the run before it
    // is journalled.
    fs::remove(journal());
    r = run(spec, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), error);
    keys = journalled_keys(journal());
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], (*plan)[0].key);
}

TEST_F(Resume, RecordsOfOtherPlansAreNotReturnedAndOddValuesReadBack) {
    const auto spec = small_spec();
    auto full = run(spec);
    ASSERT_TRUE(full);
    // A line of a run this plan lacks, and a run whose value was NaN.
    RunRecord stranger = (*full)[0];
    stranger.key.algo = "someone-else";
    RunRecord odd = (*full)[3];
    odd.best_f = std::nan("");
    const auto lines = lines_of(slurp(journal()));
    std::string text = lines[0] + "\n" + experiments::record_line(stranger) + "\n" +
                       experiments::record_line(odd) + "\n";
    put(journal(), text);
    auto r = run(spec);
    ASSERT_TRUE(r) << r.error().display();
    ASSERT_EQ(r->size(), full->size());
    for (const RunRecord& rec : *r) EXPECT_NE(rec.key.algo, "someone-else");
    EXPECT_TRUE(std::isnan((*r)[3].best_f));
    EXPECT_EQ((*r)[3].key, odd.key);
}

TEST_F(Resume, AStopBetweenShortRunsStartsNoFurtherRunAndAResumeCompletesThePlan) {
    // Runs far shorter than the check's period, executed one after another:
    // the stop comes once 50 runs are journalled, and no run ends after it.
    std::vector<std::uint64_t> seeds(2000);
    for (std::size_t i = 0; i < seeds.size(); ++i) seeds[i] = i + 1;
    const auto spec = spec_of({preset("rs")}, {bbob(1, 2, {1})}, seeds, {20});
    std::size_t seen = 0;
    core::Interrupt stop(
        [&] {
            seen = fs::exists(journal()) ? journalled_keys(journal()).size() : 0;
            return seen >= 50;
        },
        std::chrono::milliseconds(1));
    auto r = experiments::run_experiment_with_checkpoint(spec, journal(), false, std::nullopt,
                                                         std::nullopt, &stop);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), experiments::interrupted_error().display());
    const auto lines = lines_of(slurp(journal()));
    EXPECT_GE(seen, 50u);
    EXPECT_EQ(lines.size(), 1 + seen);

    auto resumed = run(spec, false);
    ASSERT_TRUE(resumed) << resumed.error().display();
    expect_same_runs(*resumed, *experiments::run_experiment_sequential(spec));
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ((*resumed)[i - 1], *experiments::parse_record(lines[i])) << "run " << i - 1;
    EXPECT_EQ(journalled_keys(journal()).size(), seeds.size());
}

TEST_F(Resume, AStopLeavesAJournalToCarryOnFrom) {
    const auto spec = small_spec();
    core::Interrupt stop;
    stop.request_stop();
    auto r =
        experiments::run_experiment_with_checkpoint(spec, journal(), true, 2, std::nullopt, &stop);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), experiments::interrupted_error().display());
    EXPECT_EQ(lines_of(slurp(journal())).size(), 1u);  // the header alone
    auto resumed = run(spec);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->size(), 32u);
}
