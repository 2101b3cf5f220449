/*
 * Tests average ranking of rows and matrices, the Friedman test and the order of its refusals, the
 * Nemenyi critical difference with its q table, and Holm's p-value adjustment. It uses worked
 * examples, scipy and statsmodels oracle records, and the Fault thrown on NaN input.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/fault.hpp"
#include "core/math.hpp"
#include "data/oracle_records.hpp"
#include "stats/ranks.hpp"

using namespace movra::stats;
using namespace movra::stats::ranks;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A matrix of n identical rows.
Matrix rows_of(std::size_t n, std::vector<double> row) {
    Matrix m;
    for (std::size_t r = 0; r < n; ++r) m.push_row(row);
    return m;
}

// "ok" on success, otherwise the error message, so refusal cases compare as plain strings.
std::string friedman_message(const Matrix& m) {
    const auto r = friedman(m);
    return r ? std::string("ok") : r.error().message();
}

}  // namespace

// Rank 1 goes to the smallest value, and ties share the mean position: in {4,2,4,2,4,1} the 1 gets
// 1, the 2s get 2.5 and the 4s get 5. Infinities rank like ordinary values.
TEST(RankRow, AverageRanksWithTies) {
    const struct {
        std::vector<double> row, ranks;
    } cases[] = {
        {{3, 1, 2}, {3, 1, 2}},
        {{1, 1, 2}, {1.5, 1.5, 3}},
        {{5, 5, 5}, {2, 2, 2}},
        {{2, -0.0, 0.0}, {3, 1.5, 1.5}},  // -0.0 and 0.0 tie
        {{}, {}},
        {{7}, {1}},
        {{-kInf, kInf, 0, 0, -1}, {1, 5, 3.5, 3.5, 2}},
        {{4, 2, 4, 2, 4, 1}, {5, 2.5, 5, 2.5, 5, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(rank_row(c.row), c.ranks);
}

TEST(RankRow, ANaNIsAnInternalFault) {
    try {
        rank_row(std::vector<double>{1.0, kNaN});
        FAIL() << "no fault";
    } catch (const movra::core::Fault& f) {
        EXPECT_EQ(f.message(), "NaN in results row");
    }
}

// Each row is ranked on its own, including empty rows and rows of different lengths.
TEST(RankMatrix, RanksEveryRowAsItStands) {
    const Matrix m{{3, 1, 2}, {}, {1, 1}};
    EXPECT_EQ(rank_matrix(m), (Matrix{{3, 1, 2}, {}, {1.5, 1.5}}));
}

TEST(Friedman, WorkedExamples) {
    const struct {
        Matrix results;
        std::vector<double> mean_ranks;
        double statistic, p_value, p_tolerance;
    } cases[] = {
        {{{1, 2}, {1, 2}}, {1, 2}, 2.0, 0.157299207050289, 1e-15},
        {rows_of(3, {1, 2, 3}), {1, 2, 3}, 6.0, 0.0497870683678639, 1e-16},
        {{{1, 1, 1}, {2, 2, 2}}, {2, 2, 2}, 0.0, 1.0, 0.0},
        {{{3, 1, 2}, {1, 3, 2}, {2, 1, 3}, {1, 2, 3}}, {1.75, 1.75, 2.5}, 1.5,
         movra::core::math::exp(-0.75), 1e-14},
        {rows_of(1600, {1, 2}), {1, 2}, 1600.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        const auto r = friedman(c.results);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->mean_ranks, c.mean_ranks);
        EXPECT_EQ(r->statistic, c.statistic);
        EXPECT_NEAR(r->p_value, c.p_value, c.p_tolerance);
    }
}

// Checks run in this order: row count before column count, and columns are read from row 0, so
// {{},{1,2}} reports 0 columns. The ragged check names the first row whose length differs from row
// 0.
TEST(Friedman, RefusalsInCheckOrder) {
    const struct {
        Matrix results;
        const char* message;
    } cases[] = {
        {{{1, 2, 3}}, "friedman requires at least 2 problems (rows), got 1"},
        {{}, "friedman requires at least 2 problems (rows), got 0"},
        {{{1}, {2}}, "friedman requires at least 2 algorithms (columns), got 1"},
        {{{}, {1, 2}}, "friedman requires at least 2 algorithms (columns), got 0"},
        {{{1, 2}, {1, 2, 3}}, "ragged results matrix: row 0 has 2 columns, row 1 has 3"},
        {{{1, 2}, {3, 4}, {5}, {}}, "ragged results matrix: row 0 has 2 columns, row 2 has 1"},
        // The scan comes before every shape check.
        {{{1, 2}, {1, kNaN, 3}}, "friedman: non-finite value at flat index 3"},
        {{{1, 2, 3}, {4, kInf}}, "friedman: non-finite value at flat index 4"},
        {{{-kInf}}, "friedman: non-finite value at flat index 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(friedman_message(c.results), c.message);
}

// scipy.stats.friedmanchisquare on rows without ties (its tie correction is
// then exactly 1): the same statistic and chi-square tail.
TEST(Friedman, AgreesWithScipyWithoutTies) {
    const auto records = statstest::oracle_records("friedman");
    ASSERT_FALSE(records.empty());
    for (const auto& rec : records) {
        const Matrix m = Matrix::rectangular(rec.reals("values"), rec.integer("cols"));
        const auto r = friedman(m);
        ASSERT_TRUE(r);
        const double stat = rec.real("statistic"), p = rec.real("p");
        EXPECT_NEAR(r->statistic, stat, 1e-12 * stat);
        EXPECT_NEAR(r->p_value, p, 1e-12 + 1e-10 * p) << "statistic " << stat;
    }
}

TEST(Nemenyi, CriticalDifference) {
    // The values fit q_k * sqrt(k(k+1)/(6n)): k = 2, n = 1 gives sqrt(1) * 1.96, and k = 20, n = 1
    // gives sqrt(420/6) = sqrt(70).
    EXPECT_EQ(*nemenyi_cd(2, 1), 1.96);
    EXPECT_EQ(*nemenyi_cd(4, 10), 1.4832128415481485);
    EXPECT_EQ(*nemenyi_cd(20, 1), movra::core::math::sqrt(70.0) * 3.544);
    const auto k_message = [](const char* k) {
        return std::string("nemenyi_cd: k must be in 2..=20 (got ") + k +
               "); q_0.05 table not available outside this range";
    };
    const struct {
        std::size_t k, n;
        std::string message;
    } refusals[] = {
        {1, 5, k_message("1")},
        {21, 5, k_message("21")},
        {21, 0, k_message("21")},  // k is checked first
        {0, 0, k_message("0")},
        {3, 0, "nemenyi_cd: n must be at least 1"},
    };
    for (const auto& c : refusals) EXPECT_EQ(nemenyi_cd(c.k, c.n).error().message(), c.message);
}

// The table keeps the published three-decimal values, the ones critical
// difference diagrams are usually drawn with. scipy's Studentized range
// quantile (infinite degrees of freedom, over sqrt 2) gives the exact values:
// 17 entries are those rounded to three decimals; k = 3 (2.343 against
// 2.34370) and k = 7 (2.949 against 2.94832) are off by 0.0007, as published.
TEST(Nemenyi, TableIsThePublishedStudentizedRange) {
    const auto records = statstest::oracle_records("nemenyi");
    ASSERT_EQ(records.size(), 19u);
    for (const auto& rec : records) {
        const std::size_t k = rec.integer("k");
        const double exact = rec.real("q_exact");
        if (k == 3 || k == 7) {
            EXPECT_NEAR(nemenyi_q05(k), exact, 0.00071) << k;
        } else {
            EXPECT_EQ(nemenyi_q05(k), std::round(exact * 1000.0) / 1000.0) << k;
        }
    }
    // Outside 2..20 the table gives 0, while nemenyi_cd refuses such k.
    EXPECT_EQ(nemenyi_q05(1), 0.0);
    EXPECT_EQ(nemenyi_q05(21), 0.0);
}

TEST(Holm, WorkedExamples) {
    const struct {
        std::vector<double> p, adjusted;
    } cases[] = {
        {{0.01, 0.04, 0.03}, {0.03, 0.06, 0.06}},
        {{0.5, 0.6}, {1, 1}},
        {{0.02, 0.02}, {0.04, 0.04}},
        {{}, {}},
        {{0.3}, {0.3}},
    };
    for (const auto& c : cases) {
        const auto got = holm(c.p);
        ASSERT_EQ(got.size(), c.adjusted.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.adjusted[i]);
    }
}

// statsmodels' multipletests(method="holm") sorts, multiplies by m - j, takes
// the running maximum and caps at 1 in the same operations: bit for bit.
TEST(Holm, BitForBitWithStatsmodels) {
    const auto records = statstest::oracle_records("holm");
    ASSERT_FALSE(records.empty());
    for (const auto& rec : records) {
        const auto got = holm(rec.reals("p"));
        const auto want = rec.reals("adjusted");
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(want[i]))
                << i << ": " << got[i] << " vs " << want[i];
    }
}

// As with rank_row, NaN is thrown as a Fault with its own message.
TEST(Holm, ANaNIsAnInternalFault) {
    try {
        holm(std::vector<double>{0.1, kNaN});
        FAIL() << "no fault";
    } catch (const movra::core::Fault& f) {
        EXPECT_EQ(f.message(), "NaN in p_values");
    }
}
