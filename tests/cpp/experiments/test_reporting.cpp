/*
 * Tests the reporting layer that turns run records into tables. It covers the gap aggregates, the
 * problem labels built from suite, function, dimension and instance, the algorithm-by-problem
 * results matrix for one budget, and the per-budget paper packages. Records come from rec, which
 * fixes dimension 2 and sets best_f and f_opt so that their difference is the requested gap.
 * Errors are checked both as returned values with their display text and as thrown faults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/fault.hpp"
#include "experiments/reporting.hpp"

using namespace movra;
using experiments::Aggregate;
using experiments::ResultsMatrix;
using experiments::RunKey;
using experiments::RunRecord;

namespace {

// The seed defaults to 0 and the suite to movra-bbob, and the budget is also stored as the
// evaluations used.
RunRecord rec(std::string algo, std::uint32_t fid, std::uint32_t instance, std::uint64_t budget,
              double gap, std::uint64_t seed = 0, std::string suite = "movra-bbob") {
    // f_opt is not zero, so that the gap is really a difference.
    return RunRecord{RunKey{std::move(algo), fid, 2, instance, seed, budget, std::move(suite)},
                     10.0 + gap, 10.0, budget, 0.0};
}

double agg(Aggregate how, std::vector<double> gaps) {
    return experiments::aggregate(how, gaps);
}

}  // namespace

TEST(Aggregate, MeanAndMedian) {
    EXPECT_EQ(agg(Aggregate::Mean, {1, 2, 4}), 7.0 / 3.0);
    // Even count: sorting gives {1, 2, 3, 10}, so the median is the average of the middle pair, (2
    // + 3) / 2 = 2.5.
    EXPECT_EQ(agg(Aggregate::Median, {3, 1, 2, 10}), 2.5);
    EXPECT_EQ(agg(Aggregate::Median, {5, 1, 3}), 3.0);
    // The mean starts from -0.0: all negative zeros stay negative.
    EXPECT_TRUE(std::signbit(agg(Aggregate::Mean, {-0.0, -0.0})));
    // -0.0 + 0.0 is +0.0, so a single positive zero clears the sign.
    EXPECT_FALSE(std::signbit(agg(Aggregate::Mean, {-0.0, 0.0})));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The mean passes a NaN through as its result, while the median returns NaN for a lone NaN but
    // raises a fault when a NaN sits among other values.
    EXPECT_TRUE(std::isnan(agg(Aggregate::Mean, {1.0, nan})));
    EXPECT_TRUE(std::isnan(agg(Aggregate::Median, {nan})));
    try {
        agg(Aggregate::Median, {1.0, nan, 2.0});
        ADD_FAILURE() << "no fault";
    } catch (const core::Fault& f) {
        EXPECT_EQ(f.message(), "NaN in gap values");
    }
}

TEST(ProblemSegment, LabelsBySuite) {
    // Only the movra-bbob suite gets a bare label; the other cases show that stripping a leading
    // movra- and an empty suite both leave a lone dash in front.
    EXPECT_EQ(experiments::problem_segment("movra-bbob", 3, 10, 2), "f3d10i2");
    EXPECT_EQ(experiments::problem_segment("movra-cec2017", 3, 10, 2), "cec2017-f3d10i2");
    EXPECT_EQ(experiments::problem_segment("bbob", 3, 10, 2), "bbob-f3d10i2");
    EXPECT_EQ(experiments::problem_segment("movra-", 1, 2, 3), "-f1d2i3");
    EXPECT_EQ(experiments::problem_segment("", 1, 2, 3), "-f1d2i3");
}

TEST(ResultsMatrix, RowsColumnsAndCells) {
    // At budget 100 in movra-bbob, A on f1 has gaps 1, 3 and 3, so its mean cell is 7/3 and its
    // median cell is 3. The budget-500 record of A is left out.
    const std::vector<RunRecord> records = {
        rec("B", 1, 1, 100, 4.0),
        rec("A", 1, 1, 100, 1.0, 0),
        rec("A", 1, 1, 100, 3.0, 1),
        rec("A", 1, 1, 500, 9.0),
        rec("B", 2, 1, 100, 5.0),
        rec("A", 2, 1, 100, 6.0),
        rec("A", 1, 1, 100, 3.0, 1),  // a record given twice counts twice
        rec("B", 1, 1, 100, 0.0, 0, "bbob"),
        rec("A", 1, 1, 100, 1.0, 0, "bbob"),
    };
    auto m = experiments::results_matrix(records, 100, Aggregate::Mean);
    ASSERT_TRUE(m) << m.error().display();
    // Columns in order of first appearance at this budget: B before A.
    EXPECT_EQ(m->algorithms, (std::vector<std::string>{"B", "A"}));
    // Rows also follow first appearance, and the bbob suite keeps its prefix, so its f1 is a
    // separate problem from movra-bbob's f1.
    EXPECT_EQ(m->problems, (std::vector<std::string>{"f1d2i1", "f2d2i1", "bbob-f1d2i1"}));
    EXPECT_EQ(m->rows,
              (std::vector<std::vector<double>>{{4.0, 7.0 / 3.0}, {5.0, 6.0}, {0.0, 1.0}}));
    auto med = experiments::results_matrix(records, 100, Aggregate::Median);
    EXPECT_EQ(med->rows[0][1], 3.0);

    // At budget 500 only A has a record.
    auto m500 = experiments::results_matrix(records, 500, Aggregate::Mean);
    EXPECT_EQ(m500->algorithms, std::vector<std::string>{"A"});
    // A budget no record has, and no records at all: empty, not an error.
    for (auto r : {experiments::results_matrix(records, 7, Aggregate::Mean),
                   experiments::results_matrix({}, 100, Aggregate::Median)}) {
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, ResultsMatrix{});
    }
}

// B lacks f2 and f3, and the error names only f2, the first missing cell in row order.
TEST(ResultsMatrix, TheFirstMissingCellIsReported) {
    const std::vector<RunRecord> records = {rec("A", 1, 1, 100, 1.0), rec("B", 1, 1, 100, 2.0),
                                            rec("A", 2, 1, 100, 3.0), rec("A", 3, 1, 100, 3.0)};
    auto m = experiments::results_matrix(records, 100, Aggregate::Mean);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().display(),
              "missing run record for algorithm `B` on problem `f2d2i1` at budget 100 "
              "(incomplete experiment)");
}

TEST(PerBudgetPackages, OnePackagePerBudgetAscendingEachWithTheSameSeed) {
    std::vector<RunRecord> records;
    // Budget 500 appears twice, with seeds 0 and 2, so each of its cells averages two records. The
    // gap fid * (letter index + 1) + 0.5 * b keeps the cells distinct.
    const std::uint64_t budgets[] = {500, 100, 500, 1000};
    for (std::size_t b = 0; b < 4; ++b)
        for (std::uint32_t fid = 1; fid <= 5; ++fid)
            for (const char* algo : {"A", "B", "C"})
                records.push_back(
                    rec(algo, fid, 1, budgets[b], fid * (algo[0] - 'A' + 1) + 0.5 * b, b));
    auto packages = experiments::per_budget_packages(records, 0.01, 500, 9, Aggregate::Mean);
    ASSERT_TRUE(packages) << packages.error().display();
    ASSERT_EQ(packages->size(), 3u);
    const std::uint64_t expected[] = {100, 500, 1000};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& [budget, package] = (*packages)[i];
        EXPECT_EQ(budget, expected[i]);
        // Each package must match paper_package called directly on that budget's matrix with the
        // same three arguments.
        auto m = *experiments::results_matrix(records, budget, Aggregate::Mean);
        auto direct = stats::report::paper_package(m.algorithms, m.problems, stats::Matrix(m.rows),
                                                   0.01, 500, 9);
        ASSERT_TRUE(direct);
        EXPECT_EQ(package.latex_summary, direct->latex_summary);
        EXPECT_EQ(package.latex_tests, direct->latex_tests);
        ASSERT_EQ(package.bayes.size(), direct->bayes.size());
        for (std::size_t p = 0; p < package.bayes.size(); ++p)
            EXPECT_EQ(package.bayes[p].result.p_left, direct->bayes[p].result.p_left);
    }
    // No records means no budgets, so the result is an empty list rather than an error.
    auto none = experiments::per_budget_packages({}, 0.0, 100, 1, Aggregate::Mean);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(PerBudgetPackages, MatrixAndStatisticsFailuresNameTheirBudget) {
    // Budget 100 compares fine; budget 200 has one algorithm only.
    std::vector<RunRecord> records;
    for (std::uint32_t fid = 1; fid <= 3; ++fid) {
        records.push_back(rec("A", fid, 1, 100, fid));
        records.push_back(rec("B", fid, 1, 100, 2.0 * fid));
        records.push_back(rec("A", fid, 1, 200, fid));
    }
    // The statistics failure is wrapped with its budget. It is checked only as a prefix, because
    // the text after invalid input comes from the statistics code.
    auto r = experiments::per_budget_packages(records, 0.0, 100, 1, Aggregate::Mean);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), logs::ExperimentError::Kind::Stats);
    EXPECT_EQ(
        r.error().display().rfind(
            "stats error while building the paper package for budget 200: invalid input: ", 0),
        0u)
        << r.error().display();

    // Now the matrix for budget 100 itself cannot be built, and the missing-record error comes
    // back instead of the statistics error of budget 200.
    records.push_back(rec("B", 4, 1, 100, 1.0));  // A has no record on f4 at budget 100
    r = experiments::per_budget_packages(records, 0.0, 100, 1, Aggregate::Mean);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), logs::ExperimentError::Kind::MissingRecord);
}
