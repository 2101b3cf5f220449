/*
 * Tests the LaTeX report writers and `paper_package`, which validates a results matrix and then
 * runs the ranked, pairwise and Bayesian tests and builds both tables. The formatting tests
 * compare whole strings: every character of escaping, bolding, number rounding and table layout
 * counts. The package tests call each statistical operation directly on the same columns and
 * require equal output, matched by bit pattern where draws are involved. Other package tests check
 * which refusal comes first, bit-for-bit repeats, interrupt polling and agreement with a
 * scikit-posthocs oracle. The helpers build seeded random matrices, and `package_error` turns any
 * package result into comparable text.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/rng.hpp"
#include "data/interrupt_test_support.hpp"
#include "data/oracle_records.hpp"
#include "stats/pairwise.hpp"
#include "stats/report.hpp"

using namespace movra::stats;
using namespace movra::stats::report;

namespace {

// Non-finite inputs: the validation must refuse them, and `format_exp` and `format_fixed` must
// print them as "NaN", "inf" and "-inf".
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// The largest `std::uint64_t`, so adding a pair index wraps the seed around to 0, 1, and so on.
constexpr std::uint64_t kMaxSeed = 18446744073709551615ull;

// Compares doubles by bit pattern, so equal results must also match in sign of zero and NaN
// payload, not just by `==`.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Distinct labels such as `names("a", 3)` giving a0, a1, a2; the tests need the right count, and
// the text only matters once it is escaped.
std::vector<std::string> names(const char* stem, std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(stem + std::to_string(i));
    return out;
}

// n problems by k algorithms, distinct values with algorithm c shifted by
// 0.1 c so that the tests have something to find.
Matrix random_results(std::size_t n, std::size_t k, std::uint64_t seed) {
    // The stream is fixed by `seed` and the key {1}, so each call with the same seed rebuilds the
    // same matrix.
    auto rng = movra::core::RngStream::from_master(seed, {1});
    Matrix m;
    for (std::size_t r = 0; r < n; ++r) {
        // `append_row(k)` yields a writable row of k entries; this loop fills each one, so every
        // row has exactly k columns.
        const auto row = m.append_row(k);
        for (std::size_t c = 0; c < k; ++c)
            row[c] = rng.next_f64() + 0.1 * static_cast<double>(c);
    }
    return m;
}

// Runs `paper_package` with seed 1 and collapses the result to "ok" or the error's message, so
// refusal cases can be listed as expected strings.
std::string package_error(std::vector<std::string> algos, std::vector<std::string> problems,
                          const Matrix& results, double rope = 0.0, std::uint64_t samples = 10) {
    const auto p = paper_package(algos, problems, results, rope, samples, 1);
    return p ? std::string("ok") : p.error().message();
}

}  // namespace

TEST(Latex, SummaryTableWorkedExample) {
    // Matrix rows are cells in problem-major order, row p*k + a: here f1 is 1.0 for de_rand and
    // 0.5 for pso, and f2_rot is 2.25 for both.
    const std::vector<std::string> algos = {"de_rand", "pso"}, problems = {"f1", "f2_rot"};
    const std::string want =
        "\\begin{tabular}{lll}\n"
        "\\toprule\n"
        "Problem & de\\_rand & pso \\\\\n"
        "\\midrule\n"
        "f1 & 1.000e0 & \\textbf{5.000e-1} \\\\\n"
        "f2\\_rot & \\textbf{2.250e0} & 2.250e0 \\\\\n"
        "\\bottomrule\n"
        "\\end{tabular}\n";
    // The lowest mean is bolded; on the f2_rot tie only the first column (de_rand) gets bold.
    EXPECT_EQ(summary_table_latex(problems, algos, Matrix{{1.0}, {0.5}, {2.25}, {2.25}}), want);
}

TEST(Latex, SummaryCellsOfSeveralRunsEmptyCellsAndBold) {
    const std::vector<std::string> algos = {"a", "b", "c"}, problems = {"p"};
    // Cell b is empty; c has three runs; a single -0.0 keeps its sign.
    const std::string want =
        "\\begin{tabular}{llll}\n\\toprule\nProblem & a & b & c \\\\\n\\midrule\n"
        "p & -0.000e0 &  & \\textbf{$-2.000e0 \\pm 1.000e0$} \\\\\n"
        "\\bottomrule\n\\end{tabular}\n";
    // Mean of -1, -2, -3 is -2, and the sample deviation is sqrt((1 + 0 + 1) / 2) = 1; -2 beats
    // -0.0, so c is bold, and the empty b cell is written blank.
    EXPECT_EQ(summary_table_latex(problems, algos, Matrix{{-0.0}, {}, {-1, -2, -3}}), want);
    // A lone algorithm is always the best in its row, so its 1, 2, 3 cell prints bold with mean 2
    // and deviation 1.
    const std::string three =
        summary_table_latex(std::vector<std::string>{"q"}, std::vector<std::string>{"x"},
                            Matrix{{1, 2, 3}});
    EXPECT_NE(three.find("q & \\textbf{$2.000e0 \\pm 1.000e0$} \\\\\n"), std::string::npos);
}

TEST(Latex, PairwiseTestsTableWorkedExample) {
    const std::vector<std::string> algos = {"a", "b", "c"};
    // Holm p-values are printed with four decimals, and Cliff's delta is printed as a magnitude
    // label: -0.52 reads "large", just as a positive 0.52 would.
    const std::vector<PairP> holm = {{0, 1, 0.0312}, {0, 2, 1.0}, {1, 2, 0.5}};
    const std::vector<PairDelta> cliffs = {{0, 1, -0.52}, {0, 2, 0.1}, {1, 2, 0.2}};
    const std::string want =
        "\\begin{tabular}{llll}\n"
        "\\toprule\n"
        "Pair & a & b & c \\\\\n"
        "\\midrule\n"
        "a & -- & $p=0.0312$, $\\Delta$ = large & $p=1.0000$, $\\Delta$ = negligible \\\\\n"
        "b &  & -- & $p=0.5000$, $\\Delta$ = small \\\\\n"
        "c &  &  & -- \\\\\n"
        "\\bottomrule\n"
        "\\end{tabular}\n";
    // Only the upper triangle is filled: the diagonal is "--" and cells below it are left empty.
    EXPECT_EQ(pairwise_tests_latex(algos, holm, cliffs), want);
}

// A pair with a p-value but no delta entry is written as "--", so a cell needs both lists to be
// filled.
TEST(Latex, MissingPairsAndEscapedNames) {
    const std::vector<std::string> algos = {"x_1", "y&%"};
    const std::vector<PairP> holm = {{0, 1, 0.03125}};
    EXPECT_EQ(pairwise_tests_latex(algos, holm, std::vector<PairDelta>{}),
              "\\begin{tabular}{lll}\n\\toprule\nPair & x\\_1 & y\\&\\% \\\\\n\\midrule\n"
              "x\\_1 & -- & -- \\\\\ny\\&\\% &  & -- \\\\\n\\bottomrule\n\\end{tabular}\n");
    const std::vector<PairDelta> cliffs = {{0, 1, 0.33}};
    // Two algorithms: one filled cell, in row 0, column 1.
    EXPECT_EQ(pairwise_tests_latex(algos, holm, cliffs),
              "\\begin{tabular}{lll}\n\\toprule\nPair & x\\_1 & y\\&\\% \\\\\n\\midrule\n"
              "x\\_1 & -- & $p=0.0312$, $\\Delta$ = medium \\\\\ny\\&\\% &  & -- \\\\\n"
              "\\bottomrule\n\\end{tabular}\n");
}

// Every character LaTeX treats specially is written so that it prints as
// itself; names without one are unchanged.
TEST(Latex, EveryLatexSpecialIsEscaped) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"", ""},
        {"de rand-1 (bin), 2.5", "de rand-1 (bin), 2.5"},
        {"f2_rot", "f2\\_rot"},
        {"a_b&c%", "a\\_b\\&c\\%"},
        {"$#{}", "\\$\\#\\{\\}"},
        {"~^\\", "\\textasciitilde{}\\textasciicircum{}\\textbackslash{}"},
        // An escaped name is escaped again: its backslash is text too.
        {"a\\_b", "a\\textbackslash{}\\_b"},
        {"caf\xc3\xa9~1", "caf\xc3\xa9\\textasciitilde{}1"},
    };
    // Streams the raw name so that a failure shows which case broke.
    for (const auto& c : cases) EXPECT_EQ(escape_latex_name(c.name), c.text) << c.name;

    // Both tables escape the names they write.
    const std::vector<std::string> algos = {"a_b&c%", "x^2"};
    const std::vector<std::string> problems = {"p&1", "q#{2}"};
    // With `Matrix::rectangular(..., 1)` each of the four values becomes its own one-run row: p&1
    // gets 1 and 2, q#{2} gets 4 and 3, so the bold goes to 1 and 3.
    const std::vector<double> results = {1.0, 2.0, 4.0, 3.0};
    EXPECT_EQ(summary_table_latex(problems, algos, Matrix::rectangular(std::span<const double>(results), 1)),
              "\\begin{tabular}{lll}\n\\toprule\n"
              "Problem & a\\_b\\&c\\% & x\\textasciicircum{}2 \\\\\n\\midrule\n"
              "p\\&1 & \\textbf{1.000e0} & 2.000e0 \\\\\n"
              "q\\#\\{2\\} & 4.000e0 & \\textbf{3.000e0} \\\\\n"
              "\\bottomrule\n\\end{tabular}\n");
    // Empty pair lists leave every cell above the diagonal as "--", but the names in the header
    // and rows are still escaped.
    EXPECT_EQ(pairwise_tests_latex(algos, std::vector<PairP>{}, std::vector<PairDelta>{}),
              "\\begin{tabular}{lll}\n\\toprule\n"
              "Pair & a\\_b\\&c\\% & x\\textasciicircum{}2 \\\\\n\\midrule\n"
              "a\\_b\\&c\\% & -- & -- \\\\\n"
              "x\\textasciicircum{}2 &  & -- \\\\\n"
              "\\bottomrule\n\\end{tabular}\n");
}

TEST(Latex, NumberFormats) {
    const struct {
        double x;
        const char* exp3;
    } exps[] = {
        {1.0, "1.000e0"},      {0.5, "5.000e-1"},          {1234.5678, "1.235e3"},
        {-0.00012, "-1.200e-4"}, {1e100, "1.000e100"},     {0.0, "0.000e0"},
        {-0.0, "-0.000e0"},    {1.0625, "1.062e0"},        {1.0635, "1.063e0"},
        {9.9996, "1.000e1"},   {5e-324, "4.941e-324"},     {kNaN, "NaN"},
        {kInf, "inf"},         {-kInf, "-inf"},
    };
    // Digits of the exact binary value, exact ties to even: 1.0625 is a tie,
    // 1.0635 lies just below one.
    for (const auto& c : exps) EXPECT_EQ(format_exp(c.x, 3), c.exp3) << c.x;
    const struct {
        double x;
        const char* fixed4;
    } fixed[] = {
        {0.03125, "0.0312"}, {1.0, "1.0000"},  {0.03135, "0.0314"}, {0.00005, "0.0001"},
        {0.0, "0.0000"},     {1e-9, "0.0000"}, {0.99995, "1.0000"}, {0.00015, "0.0001"},
        {kNaN, "NaN"},
    };
    // 0.03125 is an exact binary tie and goes to the even digit, 0.0312; the other values follow
    // the digits of their stored binary value, as the table lists.
    for (const auto& c : fixed) EXPECT_EQ(format_fixed(c.x, 4), c.fixed4) << c.x;
}

// Each case passes every earlier check and fails exactly one, so the message shows where the
// validation order stops. The first case is ragged too, yet the NaN is reported first: its flat
// index counts across rows, so {1, 2, 3} then {4, NaN} puts it at index 4.
TEST(PaperPackage, RefusalsInStepOrder) {
    const auto two = names("a", 2), three = names("a", 3);
    const Matrix ok3 = random_results(6, 3, 1);
    // Equal columns give only zero differences, so the Wilcoxon step sees n_effective = 0 and no
    // exact path applies.
    const Matrix same = Matrix{{1, 1}, {2, 2}, {3, 3}};
    std::vector<std::string> twenty_one = names("a", 21);
    // Three rows by 21 columns passes the shape and Friedman checks and fails only at the Nemenyi
    // table's range for k.
    const Matrix wide = random_results(3, 21, 2);
    const struct {
        const char* label;
        std::string got, want;
    } cases[] = {
        {"NaN before shapes", package_error(two, names("p", 3), Matrix{{1, 2, 3}, {4, kNaN}}),
         "paper_package: non-finite value at flat index 4"},
        {"row count", package_error(two, names("p", 3), Matrix{{1, 2}, {3, 4}}),
         "results has 2 rows but problem_names has 3 entries"},
        {"rows against the names", package_error(two, names("p", 2), Matrix{{1, 2, 3}, {4, 5, 6}}),
         "results[0] has 3 columns, expected 2 (ragged matrix)"},
        {"ragged", package_error(three, names("p", 2), Matrix{{1, 2, 3}, {4, 5}}),
         "results[1] has 2 columns, expected 3 (ragged matrix)"},
        {"one problem", package_error(two, names("p", 1), Matrix{{1, 2}}),
         "friedman requires at least 2 problems (rows), got 1"},
        {"one algorithm", package_error(names("a", 1), names("p", 2), Matrix{{1}, {2}}),
         "friedman requires at least 2 algorithms (columns), got 1"},
        {"21 algorithms", package_error(twenty_one, names("p", 3), wide),
         "nemenyi_cd: k must be in 2..=20 (got 21); q_0.05 table not available outside this "
         "range"},
        {"wilcoxon", package_error(two, names("p", 3), same),
         "wilcoxon_signed_rank requires at least 5 nonzero-difference pairs (n_effective) unless "
         "the input is exact-eligible (no zeros, no tied |d| ranks, n_effective <= 25); got "
         "n_effective = 0"},
        {"samples", package_error(three, names("p", 6), ok3, 0.0, 0),
         "bayesian_signed_rank requires samples > 0, got 0"},
        {"rope", package_error(three, names("p", 6), ok3, -0.5, 10),
         "bayesian_signed_rank requires rope >= 0.0, got -0.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.label;
}

TEST(PaperPackage, OrchestratesTheOperationsInPairOrder) {
    // Six algorithms give 6 * 5 / 2 = 15 pairs, in the order (0,1), (0,2), ..., (4,5), which the
    // loops below replay in step with p.
    const std::size_t n = 24, k = 6;
    const Matrix results = random_results(n, k, 7);
    const auto algos = names("algo_", k), problems = names("f", n);
    // The maximal seed makes the per-pair seed wrap, which the Bayesian comparison below depends
    // on.
    const auto pkg = paper_package(algos, problems, results, 0.05, 300, kMaxSeed);
    ASSERT_TRUE(pkg) << pkg.error().display();

    const auto fr = ranks::friedman(results);
    EXPECT_EQ(pkg->friedman.mean_ranks, fr->mean_ranks);
    EXPECT_EQ(pkg->friedman.statistic, fr->statistic);
    EXPECT_EQ(pkg->nemenyi_cd, *ranks::nemenyi_cd(k, n));

    // Columns are copied out of the row-major matrix so that each pairwise test receives one
    // algorithm's values over all problems.
    std::vector<std::vector<double>> cols(k);
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < k; ++c) cols[c].push_back(results.row(r)[c]);
    std::vector<double> raw;
    std::size_t p = 0;
    ASSERT_EQ(pkg->pairwise_wilcoxon_holm.size(), k * (k - 1) / 2);
    ASSERT_EQ(pkg->cliffs.size(), k * (k - 1) / 2);
    ASSERT_EQ(pkg->bayes.size(), k * (k - 1) / 2);
    for (std::size_t i = 0; i < k; ++i) {
        for (std::size_t j = i + 1; j < k; ++j, ++p) {
            raw.push_back(pairwise::wilcoxon_signed_rank(cols[i], cols[j])->p_value);
            EXPECT_EQ(pkg->pairwise_wilcoxon_holm[p].i, i);
            EXPECT_EQ(pkg->pairwise_wilcoxon_holm[p].j, j);
            EXPECT_EQ(pkg->cliffs[p].i, i);
            EXPECT_EQ(pkg->cliffs[p].j, j);
            EXPECT_EQ(pkg->cliffs[p].delta, *pairwise::cliffs_delta(cols[i], cols[j]));
            // Pair p is seeded with seed + p: here 2^64 - 1, then 0, 1, ...
            const auto bayes =
                bayesian::bayesian_signed_rank(cols[i], cols[j], 0.05, 300, kMaxSeed + p);
            EXPECT_EQ(pkg->bayes[p].i, i);
            EXPECT_EQ(pkg->bayes[p].j, j);
            EXPECT_EQ(bits(pkg->bayes[p].result.p_left), bits(bayes->p_left));
            EXPECT_EQ(bits(pkg->bayes[p].result.p_rope), bits(bayes->p_rope));
            EXPECT_EQ(bits(pkg->bayes[p].result.p_right), bits(bayes->p_right));
        }
    }
    // Holm is applied once to all 15 raw p-values in pair order, so each adjusted value must sit
    // at the same index in the package.
    const auto adjusted = ranks::holm(raw);
    for (std::size_t q = 0; q < adjusted.size(); ++q)
        EXPECT_EQ(pkg->pairwise_wilcoxon_holm[q].p, adjusted[q]);

    // The package's summary treats each problem/algorithm value as a single-run cell, the same
    // layout `rectangular(..., 1)` produces.
    EXPECT_EQ(pkg->latex_summary,
              summary_table_latex(problems, algos, Matrix::rectangular(results.flat(), 1)));
    EXPECT_EQ(pkg->latex_tests, pairwise_tests_latex(algos, pkg->pairwise_wilcoxon_holm,
                                                     pkg->cliffs));
    EXPECT_NE(pkg->latex_summary.find("Problem & algo\\_0 & algo\\_1"), std::string::npos);
}

TEST(PaperPackage, PlackettLuceFitsTheRankOrders) {
    // Row 0 ties two algorithms (ranking [1, 0, 2]); row 1 is all equal
    // ([0, 1, 2]); the rest are plain orders.
    const Matrix results{{3, 1, 3}, {5, 5, 5}, {1, 2, 3},      {0.3, 0.1, 0.2},
                         {9, 7, 8}, {4, 6, 5}, {0.5, 0.7, 0.6}, {2, 3, 1}};
    // A ranking lists algorithm indices from the smallest value to the largest, with ties kept in
    // index order: {3, 1, 3} gives [1, 0, 2], and {0.3, 0.1, 0.2} gives [1, 2, 0].
    const Rankings expected{{1, 0, 2}, {0, 1, 2}, {0, 1, 2}, {1, 2, 0},
                            {1, 2, 0}, {0, 2, 1}, {0, 2, 1}, {2, 0, 1}};
    const auto pkg = paper_package(names("a", 3), names("p", 8), results, 0.0, 20, 1);
    ASSERT_TRUE(pkg) << pkg.error().display();
    const auto pl = bayesian::plackett_luce(expected);
    EXPECT_EQ(pkg->plackett_luce.worths, pl->worths);
    EXPECT_EQ(pkg->plackett_luce.iterations, pl->iterations);
}

// Two calls with the same inputs and seed must agree bit for bit in draws, worths and both tables.
TEST(PaperPackage, RepeatableBitForBit) {
    const Matrix results = random_results(12, 5, 3);
    const auto a = paper_package(names("a", 5), names("p", 12), results, 0.02, 500, 17);
    const auto b = paper_package(names("a", 5), names("p", 12), results, 0.02, 500, 17);
    ASSERT_TRUE(a && b);
    for (std::size_t p = 0; p < a->bayes.size(); ++p) {
        EXPECT_EQ(bits(a->bayes[p].result.p_left), bits(b->bayes[p].result.p_left));
        EXPECT_EQ(bits(a->bayes[p].result.p_rope), bits(b->bayes[p].result.p_rope));
    }
    EXPECT_EQ(a->plackett_luce.worths, b->plackett_luce.worths);
    EXPECT_EQ(a->latex_summary, b->latex_summary);
    EXPECT_EQ(a->latex_tests, b->latex_tests);
}

// The package polls the thread's interrupt between its tests and inside the
// draws: polling changes nothing, and a stop ends the work.
TEST(PaperPackage, PollsChangeNothingAndAStopEndsTheWork) {
    const Matrix results = random_results(12, 5, 3);
    auto run = [&](std::uint64_t samples) {
        return paper_package(names("a", 5), names("p", 12), results, 0.02, samples, 17);
    };
    const auto plain = run(500);
    // The same run under the helper's interrupt watch must give the same bits as the plain run.
    const auto watched = statstest::under_patient_interrupt([&] { return run(500); });
    ASSERT_TRUE(plain && watched);
    for (std::size_t p = 0; p < plain->bayes.size(); ++p) {
        EXPECT_EQ(bits(plain->bayes[p].result.p_left), bits(watched->bayes[p].result.p_left));
        EXPECT_EQ(bits(plain->bayes[p].result.p_rope), bits(watched->bayes[p].result.p_rope));
    }
    EXPECT_EQ(plain->latex_tests, watched->latex_tests);
    // A million samples per pair leaves the draws plenty of work for the stop to end.
    EXPECT_TRUE(statstest::stops_when_interrupted([&] { return run(1'000'000); }));
}

// scikit-posthocs' posthoc_wilcoxon with Holm adjustment, called with the
// method, zero handling and correction our package uses on each matrix:
// without ties (exact on both sides) the tables agree to rounding; with ties
// and zeros (Pratt, continuity correction, normal approximation) our raw
// p-values carry the Abramowitz-Stegun erf error (1.5e-7), which Holm
// multiplies by up to the number of pairs (6 here).
TEST(PaperPackage, PairwiseHolmTableAgreesWithScikitPosthocs) {
    const auto records = statstest::oracle_records("posthoc");
    // Two oracle matrices: one whose pairs take the exact Wilcoxon path and one with ties and
    // zeros.
    ASSERT_EQ(records.size(), 2u);
    for (const auto& rec : records) {
        const std::size_t k = rec.integer("cols");
        const Matrix results = Matrix::rectangular(rec.reals("values"), k);
        // A rope of 0 and a single sample keep the Bayesian step valid but cheap, since only the
        // Holm table is compared here.
        const auto pkg = paper_package(names("a", k), names("p", results.n_rows()), results, 0.0,
                                       1, 1);
        ASSERT_TRUE(pkg) << pkg.error().display();
        const auto want = rec.reals("adjusted");
        ASSERT_EQ(pkg->pairwise_wilcoxon_holm.size(), want.size());
        const bool exact = rec.text("method") == "exact";
        for (std::size_t p = 0; p < want.size(); ++p) {
            const double got = pkg->pairwise_wilcoxon_holm[p].p;
            // Exact records allow 1e-12 relative error plus a tiny absolute term; the approximate
            // one allows 1e-6 absolute, which covers 1.5e-7 times 6 pairs, or 9e-7.
            EXPECT_NEAR(got, want[p], exact ? 1e-14 + 1e-12 * want[p] : 1e-6)
                << rec.text("method") << " pair " << p;
        }
    }
}
