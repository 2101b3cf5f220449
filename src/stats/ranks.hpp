// Rank-based comparison of several algorithms over many problems: average
// ranks within rows of a results matrix (rank 1 is the lowest value), the
// Friedman test, the Nemenyi critical difference at the 0.05 level and the
// Holm step-down adjustment of a family of p-values.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "stats/error.hpp"
#include "stats/rows.hpp"

namespace movra::stats::ranks {

struct FriedmanResult {
    std::vector<double> mean_ranks;  // one per column (algorithm); lower is better
    double statistic = 0.0;          // Friedman chi-square
    double p_value = 0.0;            // chi-square upper tail, k - 1 degrees of freedom
};

// 1-based average ranks of one row, in the row's order; equal values (0.0
// and -0.0 included) share the mean of their places. A NaN is an internal
// fault: callers scan their input first.
std::vector<double> rank_row(std::span<const double> row);
// The same into `out` (as long as `row`), using `order` as scratch.
void rank_row_into(std::span<const double> row, std::span<double> out,
                   std::vector<std::size_t>& order);

// rank_row of every row, in row order; rows may differ in length.
Matrix rank_matrix(const Matrix& results);

// Friedman test of a results matrix of at least 2 rows and 2 columns.
StatsResult<FriedmanResult> friedman(const Matrix& results);

// The Studentized-range critical value at 0.05 over sqrt(2) for k = 2..20
// algorithms (the published three-decimal table); 0.0 outside.
double nemenyi_q05(std::size_t k);

// Nemenyi critical difference for k algorithms (2..=20) and n >= 1 problems.
StatsResult<double> nemenyi_cd(std::size_t k, std::size_t n);

// Holm-adjusted p-values, in the input order. A NaN is an internal fault:
// the callers pass p-values this library computed.
std::vector<double> holm(std::span<const double> p_values);

}  // namespace movra::stats::ranks
