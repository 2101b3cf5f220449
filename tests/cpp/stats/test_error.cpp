/*
 * Checks that each stats error variant renders its fixed message and that display() puts "invalid
 * input: " in front of it. It also checks that an experiment error built from a stats error keeps
 * both the rendered text and the error object itself. Finally it checks that check_finite reports
 * the first non-finite value by its position across all given samples laid end to end. Messages
 * are compared as whole strings, so any wording change in the error formatting has to be made here
 * as well.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "logs/errors.hpp"
#include "stats/error.hpp"

using namespace movra::stats;
namespace se = movra::stats::stats_error;

namespace {

// Non-finite inputs for the NegativeRope and check_finite cases; kInf is also negated to get minus
// infinity.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// The table also fixes how numbers print inside messages: -1.0 without a fraction, NaN by name,
// 1e-9 as fixed decimals, 1.0 as 1, and the largest unsigned 64-bit counter in full.
TEST(StatsError, EveryCaseShowsItsMessageBehindThePrefix) {
    const struct {
        StatsError error;
        const char* message;
    } cases[] = {
        {se::NonFinite{"friedman", 4}, "friedman: non-finite value at flat index 4"},
        {se::TooFewRows{1}, "friedman requires at least 2 problems (rows), got 1"},
        {se::TooFewColumns{1}, "friedman requires at least 2 algorithms (columns), got 1"},
        {se::RaggedResults{2, 1, 3}, "ragged results matrix: row 0 has 2 columns, row 1 has 3"},
        {se::NemenyiK{21},
         "nemenyi_cd: k must be in 2..=20 (got 21); q_0.05 table not available outside this range"},
        {se::NemenyiN{}, "nemenyi_cd: n must be at least 1"},
        {se::UnequalPairs{"wilcoxon_signed_rank", 3, 2},
         "wilcoxon_signed_rank requires paired samples of equal length, got 3 and 2"},
        {se::TooFewNonzero{1},
         "wilcoxon_signed_rank requires at least 5 nonzero-difference pairs (n_effective) unless "
         "the input is exact-eligible (no zeros, no tied |d| ranks, n_effective <= 25); got "
         "n_effective = 1"},
        {se::TooFewSamples{"ks_uniform", 5, 4}, "ks_uniform requires at least 5 samples, got 4"},
        {se::OutsideUnitInterval{"ad_uniform", 2, 1.5, 1e-9},
         "ad_uniform: value at index 2 = 1.5 is outside [0,1] (tolerance 0.000000001)"},
        {se::TouchesBoundary{4, 1.0},
         "ad_uniform: sorted sample at index 4 = 1 touches the domain boundary (0 or 1); the "
         "Anderson-Darling statistic requires ln(x) and ln(1-x), both undefined there"},
        {se::NoPairs{}, "bayesian_signed_rank requires at least 1 pair, got 0"},
        {se::ZeroSamples{"bayesian_signed_rank"},
         "bayesian_signed_rank requires samples > 0, got 0"},
        {se::ZeroSamples{"bayesian_plackett_luce"},
         "bayesian_plackett_luce requires samples > 0, got 0"},
        {se::NegativeRope{-0.5}, "bayesian_signed_rank requires rope >= 0.0, got -0.5"},
        {se::NegativeRope{-1.0}, "bayesian_signed_rank requires rope >= 0.0, got -1"},
        {se::NegativeRope{kNaN}, "bayesian_signed_rank requires rope >= 0.0, got NaN"},
        {se::NoRankings{"plackett_luce"}, "plackett_luce requires at least 1 ranking, got 0"},
        {se::TooFewItems{"plackett_luce", 1}, "plackett_luce requires at least 2 items (k), got 1"},
        {se::RaggedRanking{"plackett_luce", 1, 2, 3},
         "plackett_luce: ranking 1 has 2 items, expected 3 (ragged input: all rankings must rank "
         "the same k items)"},
        {se::ItemOutOfRange{"bayesian_plackett_luce", 0, 3, 3},
         "bayesian_plackett_luce: ranking 0 contains out-of-range item 3 (k=3)"},
        {se::ItemRepeated{"plackett_luce", 0, 3, 2},
         "plackett_luce: ranking 0 is not a valid permutation of 0..3 (item 2 repeated)"},
        {se::SweepsOverflow{18446744073709551615ull, 1},
         "bayesian_plackett_luce: burn_in + samples (18446744073709551615 + 1) exceeds the "
         "unsigned 64-bit range"},
        {se::TooManyDraws{1u << 28, 2, 1u << 28},
         "bayesian_plackett_luce: samples (268435456) times k (2) recorded draws exceed the "
         "limit of 268435456"},
        {se::ProblemNamesMismatch{2, 3}, "results has 2 rows but problem_names has 3 entries"},
        {se::RaggedPackageRow{0, 3, 2}, "results[0] has 3 columns, expected 2 (ragged matrix)"},
    };
    // message() must give the bare text and display() the same text behind the one shared prefix,
    // for every variant in the table.
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_EQ(c.error.display(), std::string("invalid input: ") + c.message);
    }
}

// The experiment runner keeps the error itself beside its display text.
TEST(StatsError, TheExperimentErrorCarriesItWithItsText) {
    // The budget and the error go in together, and the display text is already filled when the
    // result is inspected.
    const auto e = movra::logs::ExperimentError::stats(50, StatsError(se::TooFewRows{1}));
    const auto* stats = e.get_if<movra::logs::experiment_error::Stats>();
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->budget, 50u);
    EXPECT_EQ(stats->error_text,
              "invalid input: friedman requires at least 2 problems (rows), got 1");
    // The error is held as std::any, so the pointer form of any_cast returns null on a type
    // mismatch instead of throwing, and ASSERT_NE then fails cleanly.
    const auto* kept = std::any_cast<StatsError>(&stats->error);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->get_if<se::TooFewRows>(), nullptr);
    EXPECT_EQ(kept->get_if<se::TooFewRows>()->rows, 1u);
}

TEST(CheckFinite, ReportsTheFirstNonFiniteValueByItsFlatIndex) {
    // Signed zeros, a value near the largest double and a subnormal are all finite and must pass,
    // and so must an empty list of samples.
    const std::vector<double> clean = {1.0, -2.0, 0.0, -0.0, 1e308, -1e-320};
    EXPECT_FALSE(check_finite("x", {clean}));
    EXPECT_FALSE(check_finite("x", {}));

    // Positions count across the samples as if concatenated: in the first case a holds 2 values,
    // so the NaN at position 1 of b is flat index 2 + 1 = 3.
    const struct {
        std::vector<double> a, b;
        std::size_t index;
    } cases[] = {
        {{1, 2}, {3, kNaN}, 3},     // the second sample continues the count
        {{kNaN, kInf}, {}, 0},      // only the first is reported
        {{}, {-kInf}, 0},           // an empty first part adds nothing
        {{1, 2, 3}, {4, kInf}, 4},  // row after row, ragged rows as they stand
        {{1}, {2, 3, 4, -kNaN}, 4},
    };
    for (const auto& c : cases) {
        // The name passed in becomes the prefix of the message.
        const auto e = check_finite("wilcoxon_signed_rank", {c.a, c.b});
        ASSERT_TRUE(e);
        EXPECT_EQ(e->message(), "wilcoxon_signed_rank: non-finite value at flat index " +
                                    std::to_string(c.index));
        // Besides the text, the variant carries the index as a number for callers that inspect it.
        ASSERT_NE(e->get_if<se::NonFinite>(), nullptr);
        EXPECT_EQ(e->get_if<se::NonFinite>()->flat_index, c.index);
    }
}
