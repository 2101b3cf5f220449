// Rank-based comparison of several algorithms over many problems: average
// ranks within rows of a results matrix (rank 1 is the lowest value), the
// Friedman test, the Nemenyi critical difference at the 0.05 level and the
// Holm step-down adjustment of a family of p-values.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <span>
#include <vector>

#include "core/fault.hpp"

#include "stats/error.hpp"
#include "stats/rows.hpp"

namespace movra::stats::ranks {

struct FriedmanResult {
    std::vector<double> mean_ranks;  // one per column (algorithm); lower is better
    double statistic = 0.0;          // Friedman chi-square
    double p_value = 0.0;            // chi-square upper tail, k - 1 degrees of freedom
};

// 1-based average ranks of `values` into `out` (as long as `values`), using
// `order` as scratch: positions sorted stably by value, and each run of equal
// values (0.0 and -0.0 included) shares the mean of its places. `on_group`
// sees every run as (value, size), in ascending order. A NaN reaching the
// sort is an internal fault with `nan_fault` as its message.
template <class OnGroup>
void average_ranks(std::span<const double> values, std::span<double> out,
                   std::vector<std::size_t>& order, const char* nan_fault, OnGroup&& on_group) {
    const std::size_t n = values.size();
    order.resize(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double va = values[a], vb = values[b];
        if (std::isnan(va) || std::isnan(vb)) core::fault(nan_fault);
        return va < vb;
    });
    std::size_t i = 0;
    while (i < n) {
        const double value = values[order[i]];
        std::size_t j = i + 1;
        while (j < n && values[order[j]] == value) ++j;
        const double rank = static_cast<double>(i + 1 + j) * 0.5;
        for (std::size_t t = i; t < j; ++t) out[order[t]] = rank;
        on_group(value, j - i);
        i = j;
    }
}

// Average ranks of one row, in the row's order. A NaN is an internal fault:
// callers scan their input first.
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
