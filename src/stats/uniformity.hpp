// Goodness-of-fit of a sample against the uniform distribution on [0, 1]:
// the one-sample Kolmogorov-Smirnov test with its asymptotic p-value, and the
// Anderson-Darling test with the asymptotic p-value of Marsaglia and
// Marsaglia (2004). Values within 1e-9 outside [0, 1] are clamped into it.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "stats/error.hpp"

namespace movra::stats::uniformity {

inline constexpr std::size_t kMinSamples = 5;
inline constexpr double kTolerance = 1e-9;

struct KsResult {
    double d = 0.0;        // two-sided statistic D
    double p_value = 0.0;  // Kolmogorov tail series; may exceed 1 in the tenth decimal
    std::size_t n = 0;
};

struct AdResult {
    double a2 = 0.0;       // Anderson-Darling A^2
    double p_value = 0.0;  // in [0, 1]
    std::size_t n = 0;
};

// The checked sample of the test named `operation` ("ks_uniform" or
// "ad_uniform"): at least 5 finite values within the tolerance of [0, 1],
// clamped into [0, 1] and sorted ascending.
StatsResult<std::vector<double>> validate_uniform_sample(std::string_view operation,
                                                         std::span<const double> x);

StatsResult<KsResult> ks_uniform(std::span<const double> x);
// Refuses a sample touching 0 or 1 (after clamping).
StatsResult<AdResult> ad_uniform(std::span<const double> x);

}  // namespace movra::stats::uniformity
