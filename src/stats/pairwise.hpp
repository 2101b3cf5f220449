// Tests of two algorithms against each other: the Wilcoxon signed-rank test
// of two paired samples (exact null distribution for small clean samples,
// normal approximation otherwise; zero differences ranked with the others,
// after Pratt) and Cliff's delta, the effect size of two independent samples.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "stats/error.hpp"

namespace movra::stats::pairwise {

enum class WilcoxonMethod { Exact, NormalApprox };

// "exact" or "normal_approx", as results show the method.
std::string_view method_name(WilcoxonMethod method);

struct WilcoxonResult {
    double w_statistic = 0.0;  // min(W+, W-)
    double z = 0.0;            // normal approximation, continuity-corrected toward the mean
    double p_value = 0.0;      // two-sided
    std::size_t n_effective = 0;  // pairs with a non-zero difference
    WilcoxonMethod method = WilcoxonMethod::Exact;
};

// One run of equal values among the sorted absolute differences.
struct TieGroup {
    double value = 0.0;
    std::size_t size = 0;
};

struct RanksWithTies {
    std::vector<double> ranks;     // average ranks, in the input's order
    std::vector<TieGroup> groups;  // ascending by value, groups of one included
};

// Average ranks of `values` and their tie groups. A NaN is an internal fault.
RanksWithTies rank_with_tie_groups(std::span<const double> values);

// Signed-rank test of x against y (pair i is x[i], y[i]).
StatsResult<WilcoxonResult> wilcoxon_signed_rank(std::span<const double> x,
                                                 std::span<const double> y);

// (#{x[i] > y[j]} - #{x[i] < y[j]}) / (len(x) len(y)), in [-1, 1]; NaN when
// either sample is empty.
StatsResult<double> cliffs_delta(std::span<const double> x, std::span<const double> y);

// The magnitude label of a delta by |delta|: "negligible" below 0.147,
// "small" below 0.33, "medium" below 0.474, otherwise (NaN and infinities
// included) "large".
std::string_view cliffs_magnitude(double delta);

}  // namespace movra::stats::pairwise
