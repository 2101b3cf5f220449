/*
 * Tests a sample against the uniform law on [0, 1]. validate_uniform_sample rejects non-finite,
 * too short or out-of-range input, then clamps and sorts a copy, and both tests work only on that
 * sorted copy. ks_uniform takes the largest gap between the empirical and uniform CDFs and turns
 * it into an asymptotic p-value through an alternating series. ad_uniform sums log terms over
 * pairs of order statistics and maps A^2 through one of two fitted expressions. Failures come back
 * as a StatsError inside the result.
 */
#include "stats/uniformity.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/fault.hpp"
#include "core/math.hpp"

namespace movra::stats::uniformity {

namespace m = core::math;

StatsResult<std::vector<double>> validate_uniform_sample(std::string_view operation,
                                                         std::span<const double> x) {
    // Finiteness is checked first, so a short sample containing NaN reports the non-finite value,
    // not the count.
    if (auto e = check_finite(operation, {x})) return core::unexpected(*e);
    if (x.size() < kMinSamples)
        return core::unexpected(StatsError(
            stats_error::TooFewSamples{std::string(operation), kMinSamples, x.size()}));
    std::vector<double> s;
    s.reserve(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = x[i];
        // NaN cannot reach this line. The tolerance test lets -5e-10 through (clamped to 0), while
        // -2e-9 is refused with its index.
        if (!(v >= -kTolerance && v <= 1.0 + kTolerance))
            return core::unexpected(StatsError(
                stats_error::OutsideUnitInterval{std::string(operation), i, v, kTolerance}));
        s.push_back(std::min(1.0, std::max(0.0, v)));
    }
    std::stable_sort(s.begin(), s.end(), [](double a, double b) {
        // The comparator relies on the finiteness check above; reaching NaN here is an internal
        // fault.
        if (std::isnan(a) || std::isnan(b)) core::fault("non-finite already rejected above");
        return a < b;
    });
    return s;
}

StatsResult<KsResult> ks_uniform(std::span<const double> x) {
    auto checked = validate_uniform_sample("ks_uniform", x);
    if (!checked) return core::unexpected(std::move(checked).error());
    const std::vector<double>& s = *checked;
    const std::size_t n = s.size();
    const double nn = static_cast<double>(n);
    double d = 0.0;
    for (std::size_t i = 1; i <= n; ++i) {
        const double si = s[i - 1];
        // The empirical CDF jumps from (i-1)/n to i/n at s_i, and both sides are compared. For s =
        // {0.1, 0.3, 0.5, 0.7, 0.9}, every distance is 0.1, so D = 0.1.
        const double below = std::fabs((static_cast<double>(i) - 1.0) / nn - si);
        const double above = std::fabs(static_cast<double>(i) / nn - si);
        d = std::max(d, std::max(below, above));
    }
    const double sqrt_n = m::sqrt(nn);
    // D is scaled by sqrt(n) + 0.12 + 0.11/sqrt(n) before the tail series.
    const double lambda = (0.11 / sqrt_n + (0.12 + sqrt_n)) * d;
    const double c = -2.0 * lambda * lambda;
    double factor = 2.0, sum = 0.0, previous = 0.0, p = 1.0;
    // p = 2 * sum over j of (-1)^(j-1) exp(-2 j^2 lambda^2), stopped when a term is tiny against
    // the previous term or the sum. If it never stops, p keeps 1: with D = 0 every term has size
    // 2, so no break happens.
    for (int j = 1; j <= 100; ++j) {
        const double fj = static_cast<double>(j);
        const double term = m::exp(c * fj * fj) * factor;
        sum = sum + term;
        if (0.001 * previous >= std::fabs(term) || 1e-8 * sum >= std::fabs(term)) {
            p = sum;
            break;
        }
        factor = -factor;
        previous = std::fabs(term);
    }
    return KsResult{d, p, n};
}

StatsResult<AdResult> ad_uniform(std::span<const double> x) {
    auto checked = validate_uniform_sample("ad_uniform", x);
    if (!checked) return core::unexpected(std::move(checked).error());
    const std::vector<double>& s = *checked;
    const std::size_t n = s.size();
    // log(0) would appear in the sum below, so clamped boundary values are refused here.
    for (std::size_t i = 0; i < n; ++i)
        if (s[i] == 0.0 || s[i] == 1.0)
            return core::unexpected(StatsError(stats_error::TouchesBoundary{i, s[i]}));
    double sum = 0.0;
    for (std::size_t j = 1; j <= n; ++j)
        sum = sum + (m::log(1.0 - s[n - j]) + m::log(s[j - 1])) * static_cast<double>(2 * j - 1);
    const double nn = static_cast<double>(n);
    // z is A^2 = -n - sum/n, returned as the a2 field.
    const double z = -nn - sum / nn;
    double adinf;
    if (z < 2.0) {
        adinf = m::exp(-1.2337141 / z) * m::pow(z, -0.5) *
                (2.00012 +
                 (0.247105 -
                  (0.0649821 - (0.0347962 - (0.011672 - 0.00168691 * z) * z) * z) * z) *
                     z);
    } else {
        adinf = m::exp(-m::exp(
            1.0776 -
            (2.30695 - (0.43424 - (0.082433 - (0.008056 - 0.0003146 * z) * z) * z) * z) * z));
    }
    // The fitted expressions can stray slightly outside [0, 1]; the clamp keeps p in range.
    const double p = std::min(1.0, std::max(0.0, 1.0 - adinf));
    return AdResult{z, p, n};
}

}  // namespace movra::stats::uniformity
