// Bayesian comparisons of algorithms: the Bayesian signed-rank test of two
// paired samples with a region of practical equivalence (rope), and
// Plackett-Luce fits of full rankings, by minorization-maximization and by a
// Gibbs sampler under Gamma(1, 1) priors. The sampled operations draw from
// one stream seeded by their `seed` (path [0]); the same arguments give the
// same result bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/rng.hpp"
#include "stats/error.hpp"
#include "stats/rows.hpp"

namespace movra::stats::bayesian {

// Shares of the draws in which each region carried the largest posterior
// mass; lower values are better, so `p_left` favours the first sample.
struct BayesSignedRankResult {
    double p_left = 0.0;   // Walsh average below -rope
    double p_rope = 0.0;   // within [-rope, rope]
    double p_right = 0.0;  // above rope
};

// Monte Carlo estimate over `samples` Dirichlet(1, ..., 1) draws of the
// weights of the differences x[i] - y[i] and a pseudo-observation at 0.
// Non-finite values are refused, and so is a difference that overflows,
// reported at the flat index of its x value.
StatsResult<BayesSignedRankResult> bayesian_signed_rank(std::span<const double> x,
                                                        std::span<const double> y, double rope,
                                                        std::uint64_t samples, std::uint64_t seed);

struct PlackettLuceResult {
    std::vector<double> worths;  // normalised to sum to 1; higher ranks better
    std::vector<double> p_best;  // probability of ranking first: a copy of worths
    std::size_t iterations = 0;  // MM updates made, 1..10000
};

struct BayesPlackettLuceResult {
    std::vector<double> mean_worths;  // posterior means of the normalised worths
    std::vector<double> ci_low;       // 2.5 % point of the recorded draws
    std::vector<double> ci_high;      // 97.5 % point
    std::vector<double> p_best;       // share of draws in which the item was best
    std::uint64_t samples = 0;
};

// The most recorded draws (samples x k) the Gibbs sampler keeps: 2 GiB.
inline constexpr std::uint64_t kMaxRecordedDraws = std::uint64_t{1} << 28;

// k, when `rankings` is a non-empty list of permutations of 0..k-1 with
// k >= 2; otherwise the first failure, reported under `operation`.
StatsResult<std::size_t> validate_rankings(std::string_view operation, const Rankings& rankings);

// Maximum-likelihood worths by MM iterations (no randomness).
StatsResult<PlackettLuceResult> plackett_luce(const Rankings& rankings);

// Posterior summaries from `samples` recorded Gibbs sweeps after `burn_in`.
StatsResult<BayesPlackettLuceResult> bayesian_plackett_luce(const Rankings& rankings,
                                                            std::uint64_t samples,
                                                            std::uint64_t burn_in,
                                                            std::uint64_t seed);

// One Gamma(shape, 1) variate by Marsaglia-Tsang from `rng`.
double gamma_mt_scale1(core::RngStream& rng, double shape);

}  // namespace movra::stats::bayesian
