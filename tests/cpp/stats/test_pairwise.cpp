/*
 * Tests the paired Wilcoxon signed-rank test, the tie-grouping ranker it relies on, Cliff's delta,
 * its magnitude labels and the method names. Worked cases fix exact statistics and p-values, and
 * refusal cases fix message text and the order of checks. Oracle records from scipy bound how far
 * the exact path and the normal approximation may differ from scipy's results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/fault.hpp"
#include "core/math.hpp"
#include "data/oracle_records.hpp"
#include "stats/pairwise.hpp"

using namespace movra::stats;
using namespace movra::stats::pairwise;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Inclusive range as doubles, so iota(1, 5) is {1,2,3,4,5}.
std::vector<double> iota(int from, int to) {
    std::vector<double> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

}  // namespace

TEST(Wilcoxon, WorkedExamples) {
    const struct {
        const char* label;
        std::vector<double> x, y;
        double w, z, p;
        std::size_t n_effective;
        WilcoxonMethod method;
    } cases[] = {
        {"two empty samples", {}, {}, 0.0, kInf, 1.0, 0, WilcoxonMethod::Exact},
        {"all positive, exact", {1, 2, 3, 4, 5}, {0, 0, 0, 0, 0}, 0.0, -1.8877596148970779, 0.0625,
         5, WilcoxonMethod::Exact},
        {"26 pairs", iota(1, 26), std::vector<double>(26, 0.0), 0.0, -4.444646020263513, kNaN, 26,
         WilcoxonMethod::NormalApprox},
        {"all |d| tied, capped at 1", {1, 2, 3, 4, 5, 6}, {2, 1, 4, 3, 6, 5}, 10.5,
         0.11664236870396086, 1.0, 6, WilcoxonMethod::NormalApprox},
        {"a zero and a tie", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 0, 5, 0, 0, 0, 0, 0}, 2.5,
         -2.037912269886289, 0.04155857204805702, 7, WilcoxonMethod::NormalApprox},
        {"one pair", {1}, {3}, 0.0, 0.0, 1.0, 1, WilcoxonMethod::Exact},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto r = wilcoxon_signed_rank(c.x, c.y);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->w_statistic, c.w);
        EXPECT_EQ(r->z, c.z);
        // std::isnan is needed because NaN never compares equal, even to itself.
        if (!std::isnan(c.p)) EXPECT_EQ(r->p_value, c.p);
        EXPECT_EQ(r->n_effective, c.n_effective);
        EXPECT_EQ(r->method, c.method);
    }
}

TEST(Wilcoxon, ExactTailCountsSubsetSums) {
    // n = 4, W = 2: the subsets of {1, 2, 3, 4} summing to at most 2 are {},
    // {1} and {2}, so the two-sided p-value is 2 * 3/16.
    const auto r = wilcoxon_signed_rank(std::vector<double>{1, -2, 3, 4},
                                        std::vector<double>{0, 0, 0, 0});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->w_statistic, 2.0);  // the rank of the one negative difference
    EXPECT_EQ(r->p_value, 2.0 * 3.0 / 16.0);
    // n = 25, the largest exact case: W = 0 gives 2 / 2^25.
    const auto big = wilcoxon_signed_rank(iota(1, 25), std::vector<double>(25, 0.0));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->method, WilcoxonMethod::Exact);
    EXPECT_EQ(big->p_value, 2.0 / 33554432.0);
}

// The non-finite scan runs first, over x then y as one flat sequence, so {1,2,3} with {NaN}
// reports index 3 instead of unequal lengths. {1,2,3} against {1,2,4} keeps one nonzero pair but
// has zeros, so it is not exact-eligible, unlike the accepted single pair {1} against {3}.
TEST(Wilcoxon, RefusalsInCheckOrder) {
    const std::string few =
        "wilcoxon_signed_rank requires at least 5 nonzero-difference pairs (n_effective) unless "
        "the input is exact-eligible (no zeros, no tied |d| ranks, n_effective <= 25); got "
        "n_effective = ";
    const std::string unequal =
        "wilcoxon_signed_rank requires paired samples of equal length, got ";
    const struct {
        std::vector<double> x, y;
        std::string message;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 4}, few + "1"},
        {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, few + "0"},
        {{1, 2, 3, 4}, {2, 3, 4, 5}, few + "4"},  // tied |d| make it inexact
        {{1, 2, 3}, {1, 2}, unequal + "3 and 2"},
        {{}, {1}, unequal + "0 and 1"},
        {{1, 2}, {3, kNaN}, "wilcoxon_signed_rank: non-finite value at flat index 3"},
        {{1, 2, 3}, {kNaN}, "wilcoxon_signed_rank: non-finite value at flat index 3"},
        {{-kInf}, {}, "wilcoxon_signed_rank: non-finite value at flat index 0"},
    };
    for (const auto& c : cases) {
        const auto r = wilcoxon_signed_rank(c.x, c.y);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.message);
    }
}

TEST(Wilcoxon, TieGroupsIncludeSingletons) {
    // Ties share the mean of the positions they span: the two zeros take positions 1 and 2, giving
    // 1.5, and the three 2s take 3, 4 and 5, giving 4. The groups list each distinct value in
    // ascending order with its count, singletons included.
    const auto r = rank_with_tie_groups(std::vector<double>{0, 2, 2, 4, 5, 0.0, 2});
    EXPECT_EQ(r.ranks, (std::vector<double>{1.5, 4, 4, 6, 7, 1.5, 4}));
    ASSERT_EQ(r.groups.size(), 4u);
    const std::pair<double, std::size_t> want[] = {{0, 2}, {2, 3}, {4, 1}, {5, 1}};
    for (std::size_t g = 0; g < 4; ++g) {
        EXPECT_EQ(r.groups[g].value, want[g].first);
        EXPECT_EQ(r.groups[g].size, want[g].second);
    }
    // NaN is treated as an internal fault and thrown, not returned as an input error.
    EXPECT_THROW(rank_with_tie_groups(std::vector<double>{1.0, kNaN}), movra::core::Fault);
}

// scipy.stats.wilcoxon with zero_method="pratt", correction=True and the
// method our test chose. The exact p-values agree to rounding. The normal
// approximation differs in two deliberate ways: our p comes from the
// Abramowitz-Stegun erf (up to 1.5e-7 away from scipy's), and our continuity
// correction adds 0.5 also when W equals its mean, where scipy adds nothing
// (z = 0.5/sd against 0; both p-values are then 1, ours after the cap).
TEST(Wilcoxon, AgreesWithScipy) {
    const auto records = statstest::oracle_records("wilcoxon");
    ASSERT_FALSE(records.empty());
    int exact = 0, approx = 0, at_mean = 0;
    for (const auto& rec : records) {
        const auto x = rec.reals("x"), y = rec.reals("y");
        const auto r = wilcoxon_signed_rank(x, y);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->w_statistic, rec.real("w"));
        const double p = rec.real("p");
        if (rec.text("method") == "exact") {
            ++exact;
            EXPECT_EQ(r->method, WilcoxonMethod::Exact);
            EXPECT_NEAR(r->p_value, p, 1e-14 + 1e-12 * p);
            continue;
        }
        ++approx;
        EXPECT_EQ(r->method, WilcoxonMethod::NormalApprox);
        if (rec.real("mean_gap") == 0.0) {
            ++at_mean;
            EXPECT_EQ(rec.real("z"), 0.0);
            EXPECT_GT(r->z, 0.0);
            EXPECT_EQ(r->p_value, 1.0);
            EXPECT_EQ(p, 1.0);
        } else {
            EXPECT_NEAR(r->z, rec.real("z"), 1e-12 * std::fabs(rec.real("z")));
            EXPECT_NEAR(r->p_value, p, 1.5e-7);
        }
    }
    // The lower bounds make sure the data file reaches the exact branch, the approximation branch
    // and the at-mean case.
    EXPECT_GE(exact, 4);
    EXPECT_GE(approx, 6);
    EXPECT_GE(at_mean, 1);
}

TEST(CliffsDelta, WorkedExamples) {
    const struct {
        std::vector<double> x, y;
        double delta;
    } cases[] = {
        {{3, 4}, {1, 2}, 1.0},
        {{1, 2}, {3, 4}, -1.0},
        {{1, 2}, {1, 2}, 0.0},
        {{1, 1}, {1}, 0.0},
        {{1, 2, 3}, {2}, 0.0},
        {{0.0, 5}, {-0.0, 1, 9}, -1.0 / 6.0},  // 0.0 and -0.0 are equal
    };
    // Delta is (count of x > y minus count of x < y) over nx*ny. In the last case 0 scores 0, -1
    // and -1 against -0, 1 and 9, while 5 scores +1, +1 and -1, giving -1/6.
    for (const auto& c : cases) EXPECT_EQ(*cliffs_delta(c.x, c.y), c.delta);
    // An empty sample gives NaN rather than an error.
    EXPECT_TRUE(std::isnan(*cliffs_delta(std::vector<double>{}, std::vector<double>{1})));
    EXPECT_TRUE(std::isnan(*cliffs_delta(std::vector<double>{1}, std::vector<double>{})));
    // The flat index runs over x then y, so y's infinity is index 2.
    EXPECT_EQ(cliffs_delta(std::vector<double>{1, 2}, std::vector<double>{kInf}).error().message(),
              "cliffs_delta: non-finite value at flat index 2");
}

// Cliff's delta is (2U - nx ny) / (nx ny) with U the Mann-Whitney statistic
// of x (ties counting a half), which scipy.stats.mannwhitneyu reports.
TEST(CliffsDelta, AgreesWithMannWhitneyU) {
    const auto records = statstest::oracle_records("cliffs");
    ASSERT_FALSE(records.empty());
    for (const auto& rec : records) {
        const auto got = cliffs_delta(rec.reals("x"), rec.reals("y"));
        ASSERT_TRUE(got);
        EXPECT_NEAR(*got, rec.real("delta"), 1e-15);
    }
}

// Judging by the cases, the cut points on |delta| are 0.147, 0.33 and 0.474; a value equal to a
// cut point takes the higher label, and NaN and infinity are labelled large.
TEST(CliffsMagnitude, ThresholdsFallIntoTheNextBucket) {
    const struct {
        double delta;
        const char* label;
    } cases[] = {
        {0.0, "negligible"}, {-0.1469, "negligible"}, {0.147, "small"},   {-0.2, "small"},
        {0.33, "medium"},    {-0.47, "medium"},       {0.474, "large"},   {-1.0, "large"},
        {kInf, "large"},     {kNaN, "large"},         {-0.0, "negligible"},
    };
    for (const auto& c : cases) EXPECT_EQ(cliffs_magnitude(c.delta), c.label) << c.delta;
}

TEST(WilcoxonMethod, Names) {
    EXPECT_EQ(method_name(WilcoxonMethod::Exact), "exact");
    EXPECT_EQ(method_name(WilcoxonMethod::NormalApprox), "normal_approx");
}
