/*
 * Implements average-rank utilities, the Friedman test, the Nemenyi critical difference and the
 * Holm adjustment. rank_row and rank_matrix run the average_ranks template with a group callback
 * that does nothing, and rank_matrix reuses one scratch order vector for all rows. friedman checks
 * the shape, ranks each row, averages ranks per column and turns their spread into a chi-square
 * statistic. holm works on any p-value list, independent of the matrix.
 */
#include "stats/ranks.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/fault.hpp"
#include "core/math.hpp"
#include "stats/special.hpp"

namespace movra::stats::ranks {

namespace {

// Indexed by k - 2: entry 0 is k = 2 and entry 18 is k = 20.
constexpr double kQ05[19] = {1.960, 2.343, 2.569, 2.728, 2.850, 2.949, 3.031,
                             3.102, 3.164, 3.219, 3.268, 3.313, 3.354, 3.391,
                             3.426, 3.458, 3.489, 3.517, 3.544};

}  // namespace

void rank_row_into(std::span<const double> row, std::span<double> out,
                   std::vector<std::size_t>& order) {
    average_ranks(row, out, order, "NaN in results row", [](double, std::size_t) {});
}

std::vector<double> rank_row(std::span<const double> row) {
    std::vector<double> out(row.size());
    std::vector<std::size_t> order;
    rank_row_into(row, out, order);
    return out;
}

Matrix rank_matrix(const Matrix& results) {
    Matrix out;
    // The ranks have the input's shape, so its row count and total value count are reserved up
    // front.
    out.reserve(results.n_rows(), results.flat().size());
    std::vector<std::size_t> order;
    for (std::size_t r = 0; r < results.n_rows(); ++r) {
        const auto row = results.row(r);
        rank_row_into(row, out.append_row(row.size()), order);
    }
    return out;
}

StatsResult<FriedmanResult> friedman(const Matrix& results) {
    // Finiteness is checked before ranking so the NaN fault cannot fire. The n < 2 check also
    // comes before row(0), so an empty matrix is reported rather than faulting on the index.
    if (auto e = check_finite("friedman", {results.flat()})) return core::unexpected(*e);
    const std::size_t n = results.n_rows();
    if (n < 2) return core::unexpected(StatsError(stats_error::TooFewRows{n}));
    // The column count comes from row 0; the loop below rejects any row of another length before
    // anything is ranked.
    const std::size_t k = results.row(0).size();
    if (k < 2) return core::unexpected(StatsError(stats_error::TooFewColumns{k}));
    for (std::size_t r = 0; r < n; ++r) {
        const std::size_t len = results.row(r).size();
        if (len != k) return core::unexpected(StatsError(stats_error::RaggedResults{k, r, len}));
    }
    const Matrix ranks = rank_matrix(results);
    FriedmanResult out;
    out.mean_ranks.assign(k, 0.0);
    for (std::size_t r = 0; r < n; ++r) {
        const auto row = ranks.row(r);
        for (std::size_t c = 0; c < k; ++c) out.mean_ranks[c] += row[c];
    }
    const double nn = static_cast<double>(n), kk = static_cast<double>(k);
    double s = 0.0;
    for (double& m : out.mean_ranks) {
        m /= nn;
        s += m * m;
    }
    // Equals 12n / (k(k+1)) times the sum of squared deviations of the mean ranks from (k+1)/2.
    // With n = 2, k = 2 and column 0 lowest in both rows, the mean ranks are 1 and 2 and s = 5, so
    // the statistic is (-4.5 + 5) * 4 = 2.
    out.statistic =
        ((kk + 1.0) * (kk + 1.0) * kk * (-0.25) + s) * ((12.0 * nn) / ((kk + 1.0) * kk));
    // A negative statistic gets NaN instead of a chi-square tail.
    out.p_value = out.statistic < 0.0
                      ? std::numeric_limits<double>::quiet_NaN()
                      : 1.0 - special::gamma_p((kk - 1.0) * 0.5, 0.5 * out.statistic);
    return out;
}

double nemenyi_q05(std::size_t k) { return k >= 2 && k <= 20 ? kQ05[k - 2] : 0.0; }

StatsResult<double> nemenyi_cd(std::size_t k, std::size_t n) {
    if (k < 2 || k > 20) return core::unexpected(StatsError(stats_error::NemenyiK{k}));
    if (n == 0) return core::unexpected(StatsError(stats_error::NemenyiN{}));
    const double kk = static_cast<double>(k), nn = static_cast<double>(n);
    // CD = q * sqrt(k(k+1) / (6n)); with k = 2, q is 1.960.
    return core::math::sqrt(((1.0 + kk) * kk) / (nn * 6.0)) * nemenyi_q05(k);
}

std::vector<double> holm(std::span<const double> p_values) {
    const std::size_t m = p_values.size();
    std::vector<double> out(m);
    std::vector<std::size_t> order(m);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The stable sort keeps equal p-values in input order, which fixes which one gets the larger
    // multiplier.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double pa = p_values[a], pb = p_values[b];
        if (std::isnan(pa) || std::isnan(pb)) core::fault("NaN in p_values");
        return pa < pb;
    });
    // The j-th smallest p is multiplied by m - j. A running maximum keeps the adjusted values
    // non-decreasing along that order, and each is capped at 1. For {0.01, 0.04, 0.03}, the
    // products are 0.03, 0.06 and 0.04, and the last is raised to 0.06, giving {0.03, 0.06, 0.06}.
    // Empty input gives an empty result.
    double running = 0.0;
    for (std::size_t j = 0; j < m; ++j) {
        const std::size_t i = order[j];
        const double v = static_cast<double>(m - j) * p_values[i];
        if (v > running) running = v;
        out[i] = running < 1.0 ? running : 1.0;
    }
    return out;
}

}  // namespace movra::stats::ranks
