// Cost of the Bayesian signed-rank test (24 pairs, 20,000 draws) and of the
// whole comparison package (10 algorithms, 24 problems, 20,000 draws per
// pair), beside a plain one-draw-at-a-time loop over the same stream as the
// yardstick; both must give the same shares before they are timed. The data
// is the formula of bench_stats_peers.py, which times baycomp and autorank
// on it (it runs this program too when it is built, for the ratios).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/math.hpp"
#include "core/rng.hpp"
#include "stats/bayesian.hpp"
#include "stats/report.hpp"
#include "timing.hpp"

using namespace movra;
using movra::bench::median_ms;

namespace {

// The synthetic results have 24 problems as rows and 10 algorithms as columns; the signed-rank
// figures use only the first two columns.
constexpr std::size_t kProblems = 24, kAlgos = 10;
constexpr std::uint64_t kSamples = 20000, kSeed = 1;
constexpr double kRope = 0.05;

// results[r][c] = ((r * 7919 + c * 104729) mod 1000) / 1000 + 0.05 c
double cell(std::size_t r, std::size_t c) {
    // The first term lies in [0, 0.999] and each column is shifted up by 0.05 per index; for
    // example cell(0, 1) = 104729 mod 1000 / 1000 + 0.05 = 0.729 + 0.05 = 0.779.
    return static_cast<double>((r * 7919 + c * 104729) % 1000) / 1000.0 +
           0.05 * static_cast<double>(c);
}

std::vector<double> column(std::size_t c) {
    std::vector<double> out;
    for (std::size_t r = 0; r < kProblems; ++r) out.push_back(cell(r, c));
    return out;
}

// The test as its description reads, one draw at a time.
stats::bayesian::BayesSignedRankResult plain_signed_rank(const std::vector<double>& x,
                                                         const std::vector<double>& y,
                                                         double rope, std::uint64_t samples,
                                                         std::uint64_t seed) {
    // z holds an extra leading zero ahead of the 24 differences x − y, so each sample draws n1 =
    // 25 weights.
    const std::size_t n1 = x.size() + 1;
    std::vector<double> z(n1, 0.0), w(n1);
    for (std::size_t k = 1; k < n1; ++k) z[k] = x[k - 1] - y[k - 1];
    auto rng = core::RngStream::from_master(seed, {0});
    std::uint64_t wins[3] = {0, 0, 0};
    for (std::uint64_t s = 0; s < samples; ++s) {
        double sum = 0.0;
        for (std::size_t k = 0; k < n1; ++k) {
            // Each weight is minus the log of a uniform draw; the clamp at 1e-300 keeps the log
            // finite if a draw is 0, and the division by the sum below makes the weights add up to
            // 1.
            w[k] = -core::math::log(std::max(rng.next_f64(), 1e-300));
            sum += w[k];
        }
        for (double& v : w) v = v / sum;
        double left = 0.0, mid = 0.0, right = 0.0;
        // Every pair i ≤ j contributes the mean of z[i] and z[j], and its weight goes to left, mid
        // or right by whether that mean is below −rope, above rope or in between.
        for (std::size_t i = 0; i < n1; ++i) {
            for (std::size_t j = i; j < n1; ++j) {
                const double a = (z[i] + z[j]) * 0.5;
                const double wt = i == j ? w[i] * w[i] : (w[i] + w[i]) * w[j];
                if (a < -rope) left += wt;
                else if (a > rope) right += wt;
                else mid += wt;
            }
        }
        // The sample is a win for the largest of the three sums; ties go to left first, then to
        // the rope.
        const double top = std::max(std::max(left, mid), right);
        ++wins[left == top ? 0 : (mid == top ? 1 : 2)];
    }
    // Each share is its win count divided by the number of samples, so the three shares sum to 1.
    const double n = static_cast<double>(samples);
    return {static_cast<double>(wins[0]) / n, static_cast<double>(wins[1]) / n,
            static_cast<double>(wins[2]) / n};
}

// Exact equality: the one-draw loop must reproduce the library's shares bit for bit.
bool same(const stats::bayesian::BayesSignedRankResult& a,
          const stats::bayesian::BayesSignedRankResult& b) {
    return a.p_left == b.p_left && a.p_rope == b.p_rope && a.p_right == b.p_right;
}

}  // namespace

int main() {
    const auto x = column(0), y = column(1);
    const auto ours = stats::bayesian::bayesian_signed_rank(x, y, kRope, kSamples, kSeed);
    const auto plain = plain_signed_rank(x, y, kRope, kSamples, kSeed);
    // Nothing is timed unless the library and the one-draw loop agree.
    if (!ours || !same(*ours, plain)) {
        std::printf("signed-rank results differ from the one-draw loop\n");
        return 1;
    }
    // The library call takes the median of 21 runs and the one-draw loop the median of 5.
    const double t_ours = median_ms(21, [&] {
        (void)stats::bayesian::bayesian_signed_rank(x, y, kRope, kSamples, kSeed);
    });
    const double t_plain =
        median_ms(5, [&] { (void)plain_signed_rank(x, y, kRope, kSamples, kSeed); });
    std::printf("bayesian_signed_rank n=%zu samples=%llu: p_left=%.5f p_rope=%.5f p_right=%.5f\n",
                kProblems, static_cast<unsigned long long>(kSamples), ours->p_left, ours->p_rope,
                ours->p_right);
    std::printf("%-34s %10s %14s\n", "", "movra ms", "one-draw ms");
    std::printf("%-34s %10.2f %14.2f\n", "bayesian_signed_rank (24, 20000)", t_ours, t_plain);

    stats::Matrix results;
    for (std::size_t r = 0; r < kProblems; ++r) {
        // append_row(kAlgos) returns a row of 10 cells that is filled in place.
        const auto row = results.append_row(kAlgos);
        for (std::size_t c = 0; c < kAlgos; ++c) row[c] = cell(r, c);
    }
    std::vector<std::string> algos, problems;
    for (std::size_t c = 0; c < kAlgos; ++c) algos.push_back("algo_" + std::to_string(c));
    for (std::size_t r = 0; r < kProblems; ++r) problems.push_back("f" + std::to_string(r + 1));
    // The package is run once untimed, so a failure is reported before any timing.
    const auto pkg = stats::report::paper_package(algos, problems, results, kRope, kSamples, kSeed);
    if (!pkg) {
        std::printf("paper_package failed: %s\n", pkg.error().display().c_str());
        return 1;
    }
    const double t_pkg = median_ms(5, [&] {
        (void)stats::report::paper_package(algos, problems, results, kRope, kSamples, kSeed);
    });
    std::printf("%-34s %10.2f %14s\n", "paper_package (10 x 24, 20000)", t_pkg, "-");
    std::printf("paper_package friedman statistic=%.6f p=%.6g nemenyi_cd=%.6f\n",
                pkg->friedman.statistic, pkg->friedman.p_value, pkg->nemenyi_cd);
    // Machine-readable figures for bench_stats_peers.py.
    std::printf("figure signed_rank_ms=%.4f paper_package_ms=%.4f\n", t_ours, t_pkg);
    return 0;
}
