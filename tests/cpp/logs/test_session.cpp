/*
 * Tests EvalSession's budget accounting, row validation, best-point tracking, fault handling and
 * IOH-style logging. ListProblem ignores the points it gets, hands back a scripted list of values,
 * and records what reached it, so each test can check exactly which rows and how many calls got
 * through. make builds a session that owns such a problem. The SessionLog fixture gives each test
 * a fresh folder, attaches a log with with_log before any evaluation, and reads the files back
 * only after finish, since nothing is written earlier.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/problem.hpp"
#include "logs/errors.hpp"
#include "logs/session.hpp"
#include "whole_files.hpp"

namespace fs = std::filesystem;
namespace core = movra::core;
using namespace movra::logs;

namespace {

// Non-finite values serve both as bad coordinates and as objective values.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// Expected data files with rows begin with this header; a run with no evaluations leaves the file
// empty.
const std::string kHeader = "evaluations raw_y\n";

// Hands out the given values in order, whatever the points, and records the
// points it was asked about. Past the list, or on the call numbered
// `fault_on_call`, it faults; with `short_by`, it returns fewer values.
class ListProblem : public core::Problem {
public:
    // Values are consumed in order; dim sizes the single float block, bounded to [-5, 5].
    ListProblem(std::vector<double> values, std::size_t dim)
        : values_(std::move(values)),
          space_(core::SearchSpace::checked({core::Block::float_block(-5.0, 5.0, dim)})) {}
    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override {
        // calls is incremented before the check, so fault_on_call counts from 1 and its default 0
        // never fires.
        ++calls;
        if (calls == fault_on_call) core::fault("objective failed");
        std::vector<double> out;
        for (const auto& g : batch) {
            // Records the first block's coordinates, so tests can see which rows the session
            // passed on.
            seen.push_back(g[0].as_float());
            // at throws once the scripted list runs out.
            out.push_back(values_.at(next_++));
        }
        // Drops short_by values from the tail; min keeps the subtraction from going below zero.
        out.resize(out.size() - std::min(out.size(), short_by));
        return out;
    }

    // These counters are mutable because evaluate_batch is const.
    mutable std::vector<std::vector<double>> seen;
    mutable std::size_t calls = 0;
    std::size_t fault_on_call = 0;
    std::size_t short_by = 0;

private:
    std::vector<double> values_;
    core::SearchSpace space_;
    // next_ carries on across calls, so values continue from one batch to the next.
    mutable std::size_t next_ = 0;
};

// The logs show the 1 as "f1" in file names and the 3 as "instance": 3 in the metadata.
SessionMeta sphere_meta(std::optional<double> f_opt = 0.5) {
    return SessionMeta{f_opt, "movra-bbob", "Sphere", 1, 3};
}

struct Fixture {
    std::shared_ptr<ListProblem> problem;
    EvalSession session;
};

// The default dim of 2 matches the DIM2 data file that SessionLog reads.
Fixture make(std::vector<double> values, std::uint64_t budget, std::size_t dim = 2,
             std::optional<double> f_opt = 0.5) {
    auto problem = std::make_shared<ListProblem>(std::move(values), dim);
    return {problem, EvalSession::new_owned(problem, budget, sphere_meta(f_opt))};
}

// Rows of equal length from a flat list.
std::vector<double> evaluate_ok(EvalSession& s, const std::vector<double>& flat, std::size_t rows) {
    // Splits the flat list evenly: 6 values in 3 rows give a 3x2 matrix; 0 rows give an empty 0x0
    // batch.
    const std::size_t cols = rows ? flat.size() / rows : 0;
    auto r = s.evaluate(PointRows::matrix(flat, rows, cols));
    // On error the failure is recorded and an empty result returned, so the test keeps running.
    if (!r) ADD_FAILURE() << r.error().display();
    return r ? std::move(r).value() : std::vector<double>{};
}

std::string evaluate_error(EvalSession& s, const PointRows& rows) {
    auto r = s.evaluate(rows);
    // Returning a fixed text makes a mismatched expectation show that the call succeeded.
    if (r) return "no error";
    return r.error().display();
}

class SessionLog : public ::testing::Test {
protected:
    void SetUp() override {
        root = fresh_test_folder("movra-session");
    }
    void TearDown() override { fs::remove_all(root); }

    // with_log consumes the session; the default seed 9 is checked later in the metadata.
    EvalSession logged(EvalSession s, std::uint64_t seed = 9) {
        auto r = std::move(s).with_log(root, "algo", seed);
        if (!r) ADD_FAILURE() << r.error().display();
        return std::move(r).value();
    }
    // This is the data file for an algorithm folder "algo" and a 2-dimensional Sphere.
    std::string data_file() const {
        return slurp(root / "algo" / "data_f1_Sphere" / "IOHprofiler_f1_DIM2.dat");
    }

    fs::path root;
};

}  // namespace

TEST(Session, BudgetIsCountedPerBatchAllOrNothing) {
    // Budget 100 with dim 1, so each row counts as one evaluation.
    auto [problem, s] = make(std::vector<double>(100, 1.0), 100, 1);
    evaluate_ok(s, std::vector<double>(95, 0.0), 95);
    EXPECT_EQ(s.used(), 95u);
    evaluate_ok(s, std::vector<double>(5, 0.0), 5);  // exactly exhausts the budget
    EXPECT_EQ(s.used(), 100u);
    const std::vector<double> one{0.0};
    // 100 used plus 1 requested exceeds 100, so the whole batch is refused and nothing is charged.
    EXPECT_EQ(evaluate_error(s, PointRows::matrix(one, 1, 1)),
              "EvalSession::evaluate: budget exceeded (100/100 used, 1 requested)");
    EXPECT_EQ(s.used(), 100u);
    EXPECT_EQ(problem->calls, 2u);  // the refused batch reached nothing

    // An empty batch counts nothing, also with the budget spent.
    EXPECT_TRUE(evaluate_ok(s, {}, 0).empty());
    EXPECT_EQ(s.used(), 100u);

    // With a zero budget any non-empty batch is refused, and best stays empty.
    auto [p0, zero] = make({}, 0);
    const std::vector<double> two_rows{0.0, 0.0, 1.0, 1.0};
    EXPECT_EQ(evaluate_error(zero, PointRows::matrix(two_rows, 2, 2)),
              "EvalSession::evaluate: budget exceeded (0/0 used, 2 requested)");
    EXPECT_FALSE(zero.best());
}

TEST(Session, RowsAreCheckedInOrderBeforeAnyEvaluation) {
    const struct {
        std::vector<double> data;
        // Cumulative end offsets: {2, 3} splits the data into rows of 2 and 1 values, and a
        // repeated end gives an empty row.
        std::vector<std::size_t> ends;
        const char* error;
    } cases[] = {
        // Row 0 is checked whole (length, then values) before row 1.
        {{kNaN, 0.0, 1.0}, {2, 3}, "EvalSession::evaluate: row 0 has a non-finite coordinate"},
        {{kNaN, 0.0, 1.0}, {3}, "EvalSession::evaluate: row 0 has dimension 3, expected 2"},
        {{0.0, 0.0, 1.0, 2.0, 3.0}, {2, 5}, "EvalSession::evaluate: row 1 has dimension 3, expected 2"},
        {{0.0, 0.0, 1.0, kInf}, {2, 4}, "EvalSession::evaluate: row 1 has a non-finite coordinate"},
        {{0.0, 0.0, -kInf, 0.0}, {2, 4}, "EvalSession::evaluate: row 1 has a non-finite coordinate"},
        {{0.0, 0.0}, {2, 2}, "EvalSession::evaluate: row 1 has dimension 0, expected 2"},
        // Rows are checked before the budget.
        {std::vector<double>(20, 0.0) , {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20},
         "EvalSession::evaluate: row 10 has dimension 0, expected 2"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh session with budget 3; the last case has 11 rows, so it would
        // also exceed the budget, yet the row error is reported.
        auto [problem, s] = make({1.0, 2.0}, 3);
        EXPECT_EQ(evaluate_error(s, PointRows::ragged(c.data, c.ends)), c.error);
        EXPECT_EQ(problem->calls, 0u);
        EXPECT_EQ(s.used(), 0u);
        EXPECT_FALSE(s.best());
    }
}

TEST(Session, BestKeepsTheEarliestOfTiesAndNaNNeverWins) {
    const struct {
        std::vector<double> values;
        double best_f;
        double best_x0;  // the row index, stored as the first coordinate
    } cases[] = {
        {{3.0, 1.0, 1.0, 2.0}, 1.0, 1.0},
        {{kNaN, 4.0, kNaN, 3.0}, 3.0, 3.0},  // a number replaces a NaN best
        {{2.0, kNaN, 5.0}, 2.0, 0.0},        // a NaN never replaces a number
        {{kInf, kNaN}, kInf, 0.0},
        {{-0.0, 0.0}, -0.0, 0.0},
    };
    for (const auto& c : cases) {
        auto [problem, s] = make(c.values, 10, 1);
        std::vector<double> rows;
        // Row i holds the single coordinate i, so best->x names the winning row: in {3, 1, 1, 2}
        // the tie at row 2 leaves row 1 as best.
        for (std::size_t i = 0; i < c.values.size(); ++i) rows.push_back(double(i));
        evaluate_ok(s, rows, rows.size());
        ASSERT_TRUE(s.best());
        // EXPECT_EQ treats -0.0 and 0.0 as equal; in that case it is best_x0 = 0 that shows the
        // first of the tie is kept.
        EXPECT_EQ(s.best()->f, c.best_f);
        EXPECT_EQ(s.best()->x, std::vector<double>{c.best_x0});
    }
    // A first NaN is a best until a number comes.
    auto [problem, s] = make({kNaN, 1.0}, 10, 1);
    evaluate_ok(s, {0.0}, 1);
    ASSERT_TRUE(s.best());
    EXPECT_TRUE(std::isnan(s.best()->f));
    evaluate_ok(s, {1.0}, 1);
    EXPECT_EQ(s.best()->f, 1.0);
}

TEST(Session, BestIsACopyOfTheRowAndBatchesReachTheProblemWhole) {
    // Rows (1,2), (3,4), (5,6) get 5, 4 and 6, so the best is 4 at (3,4).
    auto [problem, s] = make({5.0, 4.0, 6.0, 1.0, 7.0}, 10, 2);
    std::vector<double> first{1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    EXPECT_EQ(evaluate_ok(s, first, 3), (std::vector<double>{5.0, 4.0, 6.0}));
    first.assign(first.size(), 0.0);  // the caller's buffer is not kept
    EXPECT_EQ(s.best()->x, (std::vector<double>{3.0, 4.0}));
    // A shorter batch after a longer one: the reused genotypes hold only the new rows.
    EXPECT_EQ(evaluate_ok(s, {7.0, 8.0, 9.0, 10.0}, 2), (std::vector<double>{1.0, 7.0}));
    // 3 rows from the first batch plus 2 from the second; no leftover row from the longer batch
    // reaches the problem.
    EXPECT_EQ(problem->seen.size(), 5u);
    EXPECT_EQ(problem->seen[3], (std::vector<double>{7.0, 8.0}));
    EXPECT_EQ(problem->seen[4], (std::vector<double>{9.0, 10.0}));
    EXPECT_EQ(s.best()->x, (std::vector<double>{7.0, 8.0}));
    EXPECT_EQ(s.used(), 5u);
}

TEST(Session, AFaultFromTheProblemLeavesTheSessionAsItWas) {
    auto [problem, s] = make({3.0, 2.0, 1.0, 0.5}, 10, 1);
    // The second call faults before any value is consumed.
    problem->fault_on_call = 2;
    evaluate_ok(s, {0.0}, 1);
    EXPECT_THROW((void)s.evaluate(PointRows::matrix(std::vector<double>{1.0, 2.0}, 2, 1)),
                 core::Fault);
    // The faulted batch of two rows is not charged, and best still holds the first value.
    EXPECT_EQ(s.used(), 1u);
    EXPECT_EQ(s.best()->f, 3.0);
    evaluate_ok(s, {5.0}, 1);
    EXPECT_EQ(s.used(), 2u);

    // A problem that returns too few values is an internal fault, not a count.
    auto [short_problem, t] = make({3.0, 2.0, 1.0}, 10, 1);
    short_problem->short_by = 1;
    try {
        (void)t.evaluate(PointRows::matrix(std::vector<double>{1.0, 2.0, 3.0}, 3, 1));
        ADD_FAILURE() << "no fault";
    } catch (const core::Fault& f) {
        // short_by 1 turns three values into two, which the session reports as a fault naming both
        // lengths.
        EXPECT_EQ(f.message(), "Problem::evaluate_batch returned wrong length: 2 != 3");
    }
    // The short batch is not charged to the budget.
    EXPECT_EQ(t.used(), 0u);
}

TEST_F(SessionLog, EvaluationsRunOnAcrossBatches) {
    // Values 4, 2, 3, 1 arrive as a batch of 3 and then a batch of 1.
    auto [problem, s0] = make({4.0, 2.0, 3.0, 1.0}, 10);
    EvalSession s = logged(std::move(s0));
    EXPECT_TRUE(s.logged());
    evaluate_ok(s, {0, 0, 0, 0, 0, 0}, 3);
    evaluate_ok(s, {0, 0}, 1);
    ASSERT_TRUE(std::move(s).finish());
    // Only improvements are logged, numbered across batches: 4 at eval 1, 2 at eval 2, and 1 at
    // eval 4 in the second batch.
    EXPECT_EQ(data_file(), kHeader + "1 4\n2 2\n4 1\n");
    // The metadata JSON sits beside the data folder, named after the function id and name.
    const std::string meta = slurp(root / "algo" / "IOHprofiler_f1_Sphere.json");
    EXPECT_NE(meta.find("\"budget\": 10"), std::string::npos);
    EXPECT_NE(meta.find("\"seed\": 9"), std::string::npos);
    EXPECT_NE(meta.find("\"instance\": 3"), std::string::npos);
    EXPECT_NE(meta.find("\"f_opt\": 0.5"), std::string::npos);
}

TEST_F(SessionLog, NaNValuesNeitherFreezeTheLogNorRaiseItsClosingRow) {
    const struct {
        std::vector<double> values;
        const char* rows;
    } cases[] = {
        {{kNaN, 5.0, kNaN, 3.0}, "1 NaN\n2 5\n4 3\n"},
        {{1.0, kNaN}, "1 1\n2 1\n"},
        {{2.0, kNaN, kNaN, 1.0, kNaN}, "1 2\n4 1\n5 1\n"},
    };
    for (const auto& c : cases) {
        // Clearing the algorithm folder keeps earlier cases out of this one's data file.
        fs::remove_all(root / "algo");
        auto [problem, s0] = make(c.values, 10);
        EvalSession s = logged(std::move(s0));
        // One point per batch, so the evaluation number equals the batch number.
        for (std::size_t i = 0; i < c.values.size(); ++i) evaluate_ok(s, {0.0, 0.0}, 1);
        ASSERT_TRUE(std::move(s).finish());
        // The expected rows show a closing row with the running best at the last evaluation when
        // that evaluation is not already logged, as in {1, NaN} giving "2 1"; a leading NaN is
        // logged until a number replaces it.
        EXPECT_EQ(data_file(), kHeader + c.rows) << c.rows;
    }
}

TEST_F(SessionLog, LogRefusals) {
    {
        // Without a known f_opt the log cannot be attached.
        auto [problem, s] = make({1.0}, 10, 2, std::nullopt);
        auto r = std::move(s).with_log(root, "algo", 0);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(),
                  "EvalSession::with_log requires a problem with a known optimum (f_opt); this "
                  "session's problem has none");
    }
    {
        auto [problem, s] = make({1.0}, 10);
        evaluate_ok(s, {0.0, 0.0}, 1);
        auto r = std::move(s).with_log(root, "algo", 0);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(),
                  "EvalSession::with_log must be called before any evaluation (1 eval(s) already "
                  "used)");
    }
    // Names with a separator, dot names and the empty name are all refused as IohWrite errors.
    for (const char* name : {"a/b", "..", "", "."}) {
        auto [problem, s] = make({1.0}, 10);
        auto r = std::move(s).with_log(root, name, 0);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), ExperimentError::Kind::IohWrite);
        EXPECT_NE(r.error().display().find("invalid algorithm name"), std::string::npos);
    }
    // None of the refusals created anything under root.
    EXPECT_TRUE(fs::is_empty(root));
    // An algorithm folder that is a link out of the log root.
    fs::create_directories(root / "logs");
    fs::create_directories(root / "outside");
    // The relative target resolves from logs/algo to root/outside, outside the log root.
    fs::create_directory_symlink("../outside", root / "logs" / "algo");
    auto [problem, s] = make({1.0}, 10);
    auto r = std::move(s).with_log(root / "logs", "algo", 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "IOH log write error: " + (root / "logs" / "algo").string() +
                                       ": a symbolic link leading outside the log root " +
                                       (root / "logs").string() + "; nothing is written through it");
    // Refusing the link also means nothing was written into its target.
    EXPECT_TRUE(fs::is_empty(root / "outside"));
}

TEST_F(SessionLog, NothingIsWrittenBeforeFinishAndAnUnevaluatedRunIsSkipped) {
    {
        auto [problem, s0] = make({1.0}, 10);
        EvalSession s = logged(std::move(s0));
        evaluate_ok(s, {0.0, 0.0}, 1);
        // Evaluations are held in memory, and a session dropped without finish writes nothing.
        EXPECT_TRUE(fs::is_empty(root));
    }  // dropped without finish: nothing written
    EXPECT_TRUE(fs::is_empty(root));

    auto [problem, s0] = make({1.0}, 10);
    EvalSession s = logged(std::move(s0));
    ASSERT_TRUE(std::move(s).finish());
    // finish without evaluations writes an empty data file and a metadata file with no runs.
    EXPECT_EQ(data_file(), "");
    EXPECT_NE(slurp(root / "algo" / "IOHprofiler_f1_Sphere.json").find("\"runs\": []"),
              std::string::npos);
}

TEST_F(SessionLog, AFailedWriteIsReported) {
    // A regular file occupies the log root path; with_log still succeeds because it writes nothing
    // yet, so the failure surfaces at finish.
    put(root / "blocker", "a file where the archive root should be");
    auto [problem, s0] = make({1.0}, 10);
    auto attached = std::move(s0).with_log(root / "blocker", "algo", 0);
    ASSERT_TRUE(attached);
    EvalSession s = std::move(attached).value();
    evaluate_ok(s, {0.0, 0.0}, 1);
    auto done = std::move(s).finish();
    ASSERT_FALSE(done);
    // rfind with position 0 checks that the message starts with the prefix.
    EXPECT_EQ(done.error().display().rfind("IOH log write error: ", 0), 0u)
        << done.error().display();

    // Without a log, finish does nothing.
    auto [p2, plain] = make({1.0}, 10);
    // finish on a session without a log succeeds and writes nothing.
    EXPECT_TRUE(std::move(plain).finish());
}
