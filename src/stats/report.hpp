// The comparison package: one call runs the whole statistical comparison of
// several algorithms over a results matrix (Friedman with the Nemenyi
// critical difference, Holm-corrected pairwise Wilcoxon tests, Cliff's delta,
// Bayesian signed-rank tests, a Plackett-Luce fit of the per-problem rank
// orders) and writes two LaTeX tables for a paper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stats/bayesian.hpp"
#include "stats/error.hpp"
#include "stats/ranks.hpp"
#include "stats/rows.hpp"

namespace movra::stats::report {

// Pair entries name columns i < j, in the order (0, 1), (0, 2), ...,
// (0, k-1), (1, 2), ..., (k-2, k-1).
struct PairP {
    std::size_t i = 0, j = 0;
    double p = 0.0;
};
struct PairDelta {
    std::size_t i = 0, j = 0;
    double delta = 0.0;
};
struct PairBayes {
    std::size_t i = 0, j = 0;
    bayesian::BayesSignedRankResult result;
};

struct PaperPackage {
    ranks::FriedmanResult friedman;
    double nemenyi_cd = 0.0;
    std::vector<PairP> pairwise_wilcoxon_holm;  // Holm-adjusted over all pairs
    std::vector<PairDelta> cliffs;
    std::vector<PairBayes> bayes;  // pair number p seeded with seed + p
    bayesian::PlackettLuceResult plackett_luce;
    std::string latex_summary;
    std::string latex_tests;
};

// `results` has one row per problem name and one column per algorithm name.
// The Bayesian test of pair number p uses the seed `seed` + p (mod 2^64).
StatsResult<PaperPackage> paper_package(std::span<const std::string> algo_names,
                                        std::span<const std::string> problem_names,
                                        const Matrix& results, double rope,
                                        std::uint64_t samples, std::uint64_t seed);

// Summary table: a row per problem, a cell per algorithm, the lowest mean of
// each row in bold. `cells` holds the cell of problem r and algorithm c as
// its row r * algo_names.size() + c (the values of that algorithm's runs on
// that problem; one value prints as its mean, several as mean \pm sd).
std::string summary_table_latex(std::span<const std::string> problem_names,
                                std::span<const std::string> algo_names, const Matrix& cells);

// Pairwise-tests table: Holm p-value and Cliff's delta magnitude above the
// diagonal, "--" on it, empty cells below.
std::string pairwise_tests_latex(std::span<const std::string> algo_names,
                                 std::span<const PairP> holm, std::span<const PairDelta> cliffs);

// A name as LaTeX text, for every table the system writes: & % $ # _ { }
// get a backslash before them ("a_b" -> "a\_b"), ~ ^ and \ become
// \textasciitilde{}, \textasciicircum{} and \textbackslash{}; every other
// character, bytes of UTF-8 included, is kept as it is.
std::string escape_latex_name(std::string_view name);

// Exponent form with `decimals` digits after the point and a bare exponent:
// format_exp(1234.5678, 3) = "1.235e3", format_exp(-0.00012, 3) = "-1.200e-4".
std::string format_exp(double x, int decimals);
// Fixed form with exactly `decimals` digits: format_fixed(0.03125, 4) = "0.0312".
std::string format_fixed(double x, int decimals);

}  // namespace movra::stats::report
