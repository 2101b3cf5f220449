/*
 * Computes the Wilcoxon signed-rank test on paired samples and Cliff's delta on two independent
 * ones. The absolute differences go through rank_with_tie_groups, and their ranks give W+ and W-.
 * The tie runs and the zero count give the corrected normal variance. The exact subset-count
 * p-value is used only when no difference is zero or tied and at most 25 remain; otherwise the
 * normal tail is used.
 */
#include "stats/pairwise.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "core/fault.hpp"
#include "core/math.hpp"
#include "stats/ranks.hpp"
#include "stats/special.hpp"

namespace movra::stats::pairwise {

namespace {

// Largest n for the exact path. It also sizes the counts table in exact_p, whose 64-bit entries
// must hold counts up to 2^n.
constexpr std::size_t kExactMax = 25;
// Fewest non-zero differences the normal approximation accepts.
constexpr std::size_t kApproxMin = 5;

// Two-sided p-value of W from the exact null distribution over n non-zero,
// untied differences: 2 P(W <= w), capped at 1.
double exact_p(double w_statistic, std::size_t n) {
    const std::size_t total = n * (n + 1) / 2;
    // On the exact path W is a sum of distinct integer ranks, so rounding only removes floating
    // error before it is used as an index bound.
    const auto w = static_cast<std::size_t>(std::round(w_statistic));
    const std::size_t upto = std::min(total, w);
    // counts[s]: subsets of {1..n} whose elements sum to s (at most 2^25).
    std::uint64_t counts[kExactMax * (kExactMax + 1) / 2 + 1] = {};
    counts[0] = 1;
    // Subset-sum counting: after step k, counts[s] is the number of subsets of {1..k} summing to
    // s. s runs downward so each k is added at most once. For n = 3 the counts over sums 0..6 are
    // 1,1,1,2,1,1,1, so W = 1 gives c = 2 and p = 2*2/8 = 0.5.
    for (std::size_t k = 1; k <= n; ++k)
        for (std::size_t s = total; s >= k; --s) counts[s] += counts[s - k];
    std::uint64_t c = 0;
    for (std::size_t s = 0; s <= upto; ++s) c += counts[s];
    const double p = (2.0 * static_cast<double>(c)) / std::ldexp(1.0, static_cast<int>(n));
    return std::min(1.0, p);
}

// Takes z at or below zero, since W is the smaller sum and the correction moves it only toward the
// mean. Doubling the lower tail Phi(z) then gives the two-sided p-value, and z = 0 returns 1
// directly.
double normal_p(double z) {
    const double v = z / 1.4142135623730951;
    if (v == 0.0) return 1.0;
    const double phi = 0.5 * (1.0 + special::erf_as(v));
    return std::min(1.0, 2.0 * phi);
}

}  // namespace

std::string_view method_name(WilcoxonMethod method) {
    return method == WilcoxonMethod::Exact ? "exact" : "normal_approx";
}

RanksWithTies rank_with_tie_groups(std::span<const double> values) {
    RanksWithTies out;
    out.ranks.resize(values.size());
    std::vector<std::size_t> order;
    ranks::average_ranks(values, out.ranks, order, "NaN in wilcoxon_signed_rank input",
                         [&](double value, std::size_t size) {
                             out.groups.push_back({value, size});
                         });
    return out;
}

StatsResult<WilcoxonResult> wilcoxon_signed_rank(std::span<const double> x,
                                                 std::span<const double> y) {
    // Finiteness is checked first, so the NaN fault inside the ranking cannot be reached from
    // caller data.
    if (auto e = check_finite("wilcoxon_signed_rank", {x, y})) return core::unexpected(*e);
    if (x.size() != y.size())
        return core::unexpected(
            StatsError(stats_error::UnequalPairs{"wilcoxon_signed_rank", x.size(), y.size()}));
    const std::size_t n = x.size();
    std::vector<double> d(n), a(n);
    for (std::size_t i = 0; i < n; ++i) {
        d[i] = x[i] - y[i];
        a[i] = std::fabs(d[i]);
    }
    const RanksWithTies ranked = rank_with_tie_groups(a);
    // Zero differences stay in the ranking, taking the lowest ranks, but add to neither W+ nor W-.
    const auto zeros = static_cast<std::size_t>(std::count(d.begin(), d.end(), 0.0));
    WilcoxonResult out;
    out.n_effective = n - zeros;
    const bool tied = std::any_of(ranked.groups.begin(), ranked.groups.end(),
                                  [](const TieGroup& g) { return g.size >= 2; });
    // Any zero or tie forces the normal path, even for tiny n. An empty input takes the exact path
    // with n_effective 0, and exact_p then caps 2/1 to a p-value of 1.
    const bool exact = zeros == 0 && out.n_effective <= kExactMax && !tied;
    if (!exact && out.n_effective < kApproxMin)
        return core::unexpected(StatsError(stats_error::TooFewNonzero{out.n_effective}));

    double w_plus = 0.0, w_minus = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (d[i] > 0.0) w_plus += ranked.ranks[i];
        else if (d[i] < 0.0) w_minus += ranked.ranks[i];
    }
    out.w_statistic = std::min(w_plus, w_minus);

    double ties = 0.0;
    for (const TieGroup& g : ranked.groups) {
        // The run of zeros is left out of the tie term because its ranks are removed through z0
        // below.
        if (g.value == 0.0) continue;
        const double t = static_cast<double>(g.size);
        ties += t * t * t - t;
    }
    const double nn = static_cast<double>(n), z0 = static_cast<double>(zeros);
    // Negated null mean of W with the zero ranks removed, (n(n+1) - z0(z0+1)) / 4, so adding W
    // gives W minus the mean.
    const double mean_term = (nn * (nn + 1.0) - z0 * (z0 + 1.0)) * (-0.25);
    const double variance = ties / (-48.0) + ((2.0 * nn + 1.0) * nn * (nn + 1.0) -
                                              (2.0 * z0 + 1.0) * z0 * (z0 + 1.0)) / 24.0;
    out.z = (mean_term + out.w_statistic + 0.5) / core::math::sqrt(variance);

    if (exact) {
        out.p_value = exact_p(out.w_statistic, out.n_effective);
        out.method = WilcoxonMethod::Exact;
    } else {
        out.p_value = normal_p(out.z);
        out.method = WilcoxonMethod::NormalApprox;
    }
    return out;
}

// below counts y values strictly less than v, the pairs with x > y, and sorted.size() - not_above
// counts those strictly greater; equal values count in neither. For x = {2} and y = {1, 2, 3} both
// counts are 1, so delta is 0. If either sample is empty, 0 is divided by 0.
StatsResult<double> cliffs_delta(std::span<const double> x, std::span<const double> y) {
    if (auto e = check_finite("cliffs_delta", {x, y})) return core::unexpected(*e);
    // Counting through the sorted y gives the same two counts as comparing
    // every pair, in O((nx + ny) log ny).
    std::vector<double> sorted(y.begin(), y.end());
    std::sort(sorted.begin(), sorted.end());
    std::int64_t greater = 0, less = 0;
    for (const double v : x) {
        const auto below = std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin();
        const auto not_above = std::upper_bound(sorted.begin(), sorted.end(), v) - sorted.begin();
        greater += below;
        less += static_cast<std::int64_t>(sorted.size()) - not_above;
    }
    return static_cast<double>(greater - less) /
           (static_cast<double>(x.size()) * static_cast<double>(y.size()));
}

std::string_view cliffs_magnitude(double delta) {
    // Each comparison puts the threshold on the left. A NaN fails every one and so falls through
    // to the last label.
    const double m = std::fabs(delta);
    if (0.147 > m) return "negligible";
    if (0.33 > m) return "small";
    if (0.474 > m) return "medium";
    return "large";
}

}  // namespace movra::stats::pairwise
