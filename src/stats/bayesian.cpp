#include "stats/bayesian.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <limits>
#include <string>

#include "core/dist.hpp"
#include "core/interrupt.hpp"
#include "core/math.hpp"

namespace movra::stats::bayesian {

namespace m = core::math;

// ------------------------------------------------------------ signed rank

namespace {

// Draws are computed kLanes at a time: the stream is read draw after draw as
// in a one-at-a-time loop, and every draw keeps its own operation order, so
// batching changes no bit; it only lets independent draws share the loops
// (two draws per vector register, element-wise IEEE arithmetic).
using Vec2 = double __attribute__((vector_size(16)));
constexpr std::size_t kVecs = 4;
constexpr std::size_t kLanes = 2 * kVecs;
// Up to this many Walsh pairs the region of every pair is worked out once per
// call; beyond it, row by row for every batch of draws (O(n) memory).
constexpr std::size_t kCachedPairs = std::size_t{1} << 22;

enum Region : std::size_t { kLeft = 0, kRope = 1, kRight = 2 };

// The columns j >= i of Walsh-average row i, split by region in ascending j.
struct RegionLists {
    std::array<std::vector<std::uint32_t>, 3> cols;
    // ends[r][i]: end of row i in cols[r] (rows laid one after another).
    std::array<std::vector<std::size_t>, 3> ends;

    void clear() {
        for (auto& c : cols) c.clear();
        for (auto& e : ends) e.clear();
    }
    void add_row(std::span<const double> z, std::size_t i, double rope) {
        const double zi = z[i];
        for (std::size_t j = i; j < z.size(); ++j) {
            const double a = (zi + z[j]) * 0.5;
            const Region r = a < -rope ? kLeft : (a > rope ? kRight : kRope);
            cols[r].push_back(static_cast<std::uint32_t>(j));
        }
        for (std::size_t r = 0; r < 3; ++r) ends[r].push_back(cols[r].size());
    }
};

// One value per lane.
struct Lanes {
    Vec2 v[kVecs];
    double get(std::size_t b) const { return v[b / 2][b % 2]; }
};

// Adds the weights of row i's pairs in one region to `acc`, lane by lane, in
// ascending j: w[i] * w[i] for the diagonal, (w[i] + w[i]) * w[j] beyond it.
inline void accumulate_row(const Lanes* w, const Lanes* twice, std::size_t i,
                           const std::uint32_t* cols, std::size_t len, Lanes& acc) {
    Vec2 s[kVecs], d[kVecs];
#pragma GCC unroll 8
    for (std::size_t q = 0; q < kVecs; ++q) {
        s[q] = acc.v[q];
        d[q] = twice[i].v[q];
    }
    std::size_t t = 0;
    if (len > 0 && cols[0] == i) {
#pragma GCC unroll 8
        for (std::size_t q = 0; q < kVecs; ++q) s[q] += w[i].v[q] * w[i].v[q];
        t = 1;
    }
    for (; t < len; ++t) {
        const Lanes& wj = w[cols[t]];
#pragma GCC unroll 8
        for (std::size_t q = 0; q < kVecs; ++q) s[q] += d[q] * wj.v[q];
    }
#pragma GCC unroll 8
    for (std::size_t q = 0; q < kVecs; ++q) acc.v[q] = s[q];
}

}  // namespace

StatsResult<BayesSignedRankResult> bayesian_signed_rank(std::span<const double> x,
                                                        std::span<const double> y, double rope,
                                                        std::uint64_t samples,
                                                        std::uint64_t seed) {
    constexpr const char* kName = "bayesian_signed_rank";
    if (auto e = check_finite(kName, {x, y})) return core::unexpected(*e);
    if (x.size() != y.size())
        return core::unexpected(StatsError(stats_error::UnequalPairs{kName, x.size(), y.size()}));
    // Finite values far apart (1e308 and -1e308) overflow when subtracted;
    // such a difference is refused as a non-finite input at its pair's index,
    // the flat index of its x value.
    for (std::size_t k = 0; k < x.size(); ++k)
        if (!std::isfinite(x[k] - y[k]))
            return core::unexpected(StatsError(stats_error::NonFinite{kName, k}));
    if (x.empty()) return core::unexpected(StatsError(stats_error::NoPairs{}));
    if (samples == 0) return core::unexpected(StatsError(stats_error::ZeroSamples{kName}));
    if (!(rope >= 0.0)) return core::unexpected(StatsError(stats_error::NegativeRope{rope}));

    const std::size_t n1 = x.size() + 1;
    std::vector<double> z(n1);
    z[0] = 0.0;
    for (std::size_t k = 1; k < n1; ++k) z[k] = x[k - 1] - y[k - 1];

    const std::size_t pairs = n1 * (n1 + 1) / 2;
    const bool cached = pairs <= kCachedPairs;
    RegionLists lists;
    if (cached)
        for (std::size_t i = 0; i < n1; ++i) lists.add_row(z, i, rope);

    core::RngStream rng = core::RngStream::from_master(seed, {0});
    std::vector<double> e(kLanes * n1);
    std::vector<Lanes> w(n1), twice(n1);
    std::uint64_t wins[3] = {0, 0, 0};

    for (std::uint64_t done = 0; done < samples;) {
        const std::size_t lanes =
            static_cast<std::size_t>(std::min<std::uint64_t>(kLanes, samples - done));
        // The interrupt counts a batch as its weights; rows worked out afresh
        // count as they go (with many pairs one batch takes long).
        core::poll_interrupt(kLanes * n1);
        // Dirichlet(1, ..., 1) weights, draw after draw: e[k] = -ln u, summed
        // in index order, then w[k] = e[k] / sum. Idle lanes weigh 0. Each
        // lane's e are kept apart (e[b * n1 + k]) and the lanes of w are
        // gathered into whole vectors.
        double sum[kLanes];
        for (std::size_t b = 0; b < kLanes; ++b) {
            double* eb = e.data() + b * n1;
            if (b >= lanes) {
                std::fill(eb, eb + n1, 0.0);
                sum[b] = 1.0;
                continue;
            }
            double s = 0.0;
            for (std::size_t k = 0; k < n1; ++k) {
                eb[k] = -m::log(std::max(rng.next_f64(), 1e-300));
                s += eb[k];
            }
            sum[b] = s;
        }
        for (std::size_t k = 0; k < n1; ++k) {
            for (std::size_t q = 0; q < kVecs; ++q) {
                const Vec2 ek = {e[2 * q * n1 + k], e[(2 * q + 1) * n1 + k]};
                const Vec2 sk = {sum[2 * q], sum[2 * q + 1]};
                const Vec2 wk = ek / sk;
                w[k].v[q] = wk;
                twice[k].v[q] = wk + wk;
            }
        }
        // Masses of the three regions, each summed in pair order.
        Lanes mass[3] = {};
        for (std::size_t i = 0; i < n1; ++i) {
            if (!cached) {
                core::poll_interrupt(n1 - i);
                lists.clear();
                lists.add_row(z, i, rope);
            }
            const std::size_t row = cached ? i : 0;
            for (std::size_t r = 0; r < 3; ++r) {
                const std::size_t begin = row == 0 ? 0 : lists.ends[r][row - 1];
                const std::size_t end = lists.ends[r][row];
                accumulate_row(w.data(), twice.data(), i, lists.cols[r].data() + begin,
                               end - begin, mass[r]);
            }
        }
        for (std::size_t b = 0; b < lanes; ++b) {
            const double left = mass[kLeft].get(b), in_rope = mass[kRope].get(b),
                         right = mass[kRight].get(b);
            const double top = std::max(std::max(left, in_rope), right);
            if (left == top) ++wins[kLeft];
            else if (in_rope == top) ++wins[kRope];
            else ++wins[kRight];
        }
        done += lanes;
    }
    const double total = static_cast<double>(samples);
    return BayesSignedRankResult{static_cast<double>(wins[kLeft]) / total,
                                 static_cast<double>(wins[kRope]) / total,
                                 static_cast<double>(wins[kRight]) / total};
}

// ---------------------------------------------------------- Plackett-Luce

StatsResult<std::size_t> validate_rankings(std::string_view operation,
                                           const Rankings& rankings) {
    const std::string name(operation);
    if (rankings.empty()) return core::unexpected(StatsError(stats_error::NoRankings{name}));
    const std::size_t k = rankings.row(0).size();
    if (k < 2) return core::unexpected(StatsError(stats_error::TooFewItems{name, k}));
    std::vector<char> seen(k);
    for (std::size_t r = 0; r < rankings.n_rows(); ++r) {
        const auto ranking = rankings.row(r);
        if (ranking.size() != k)
            return core::unexpected(
                StatsError(stats_error::RaggedRanking{name, r, ranking.size(), k}));
        std::fill(seen.begin(), seen.end(), 0);
        for (const std::size_t item : ranking) {
            if (item >= k)
                return core::unexpected(StatsError(stats_error::ItemOutOfRange{name, r, item, k}));
            if (seen[item])
                return core::unexpected(StatsError(stats_error::ItemRepeated{name, r, k, item}));
            seen[item] = 1;
        }
    }
    return k;
}

namespace {

// How often each item was chosen at some stage (not ranked last).
std::vector<double> win_counts(const Rankings& rankings, std::size_t k) {
    std::vector<double> w(k, 0.0);
    for (std::size_t r = 0; r < rankings.n_rows(); ++r) {
        const auto ranking = rankings.row(r);
        for (std::size_t t = 0; t + 1 < k; ++t) w[ranking[t]] += 1.0;
    }
    return w;
}

// suffix[j]: total worth of the items at positions j..k-1 (suffix[k] = 0).
void suffix_sums(std::span<const std::size_t> ranking, std::span<const double> worth,
                 std::vector<double>& suffix) {
    const std::size_t k = ranking.size();
    suffix[k] = 0.0;
    for (std::size_t j = k; j-- > 0;) suffix[j] = suffix[j + 1] + worth[ranking[j]];
}

}  // namespace

StatsResult<PlackettLuceResult> plackett_luce(const Rankings& rankings) {
    auto checked = validate_rankings("plackett_luce", rankings);
    if (!checked) return core::unexpected(std::move(checked).error());
    const std::size_t k = *checked;
    const std::vector<double> w = win_counts(rankings, k);
    std::vector<double> g(k, 1.0 / static_cast<double>(k));
    std::vector<double> den(k), next(k), suffix(k + 1);
    constexpr std::size_t kMaxUpdates = 10000;
    for (std::size_t update = 0;; ++update) {
        core::poll_interrupt(rankings.flat().size());
        std::fill(den.begin(), den.end(), 0.0);
        for (std::size_t r = 0; r < rankings.n_rows(); ++r) {
            const auto ranking = rankings.row(r);
            suffix_sums(ranking, g, suffix);
            double running = 0.0;
            for (std::size_t t = 0; t < k; ++t) {
                if (t + 2 <= k) running += 1.0 / suffix[t];
                den[ranking[t]] += running;
            }
        }
        for (std::size_t i = 0; i < k; ++i) {
            const double q = w[i] / den[i];
            next[i] = q > 1e-300 ? q : 1e-300;  // a NaN quotient also becomes 1e-300
        }
        double total = -0.0;
        for (const double v : next) total += v;
        double change = 0.0;
        for (std::size_t i = 0; i < k; ++i) {
            next[i] /= total;
            change = std::max(change, std::fabs(next[i] - g[i]));
        }
        if (change < 1e-10 || update + 1 == kMaxUpdates)
            return PlackettLuceResult{next, next, update + 1};
        g.swap(next);
    }
}

double gamma_mt_scale1(core::RngStream& rng, double shape) {
    // Marsaglia-Tsang as the step-size distributions draw it: standard
    // normals by the polar method, u^(1/shape) boosting below shape 1.
    return core::dist::gamma_mt(rng, shape);
}

StatsResult<BayesPlackettLuceResult> bayesian_plackett_luce(const Rankings& rankings,
                                                            std::uint64_t samples,
                                                            std::uint64_t burn_in,
                                                            std::uint64_t seed) {
    constexpr const char* kName = "bayesian_plackett_luce";
    auto checked = validate_rankings(kName, rankings);
    if (!checked) return core::unexpected(std::move(checked).error());
    const std::size_t k = *checked;
    if (samples == 0) return core::unexpected(StatsError(stats_error::ZeroSamples{kName}));
    if (burn_in > std::numeric_limits<std::uint64_t>::max() - samples)
        return core::unexpected(StatsError(stats_error::SweepsOverflow{burn_in, samples}));
    if (samples > kMaxRecordedDraws / k)
        return core::unexpected(
            StatsError(stats_error::TooManyDraws{samples, k, kMaxRecordedDraws}));

    const std::vector<double> w = win_counts(rankings, k);
    core::RngStream rng = core::RngStream::from_master(seed, {0});
    const auto n = static_cast<std::size_t>(samples);
    std::vector<double> lam(k, 1.0 / static_cast<double>(k)), rate(k), next(k), suffix(k + 1);
    std::vector<double> recorded(k * n);  // item-major: item i's draws at [i * n, (i + 1) * n)
    std::vector<std::uint64_t> best_count(k, 0);

    const std::uint64_t sweeps = burn_in + samples;
    for (std::uint64_t sweep = 0; sweep < sweeps; ++sweep) {
        core::poll_interrupt(rankings.flat().size());
        std::fill(rate.begin(), rate.end(), 1.0);
        for (std::size_t r = 0; r < rankings.n_rows(); ++r) {
            const auto ranking = rankings.row(r);
            suffix_sums(ranking, lam, suffix);
            for (std::size_t t = 0; t + 1 < k; ++t) {
                const double u = rng.next_f64();
                const double q = m::log(1.0 - u) / suffix[t];
                for (std::size_t p = t; p < k; ++p) rate[ranking[p]] = rate[ranking[p]] - q;
            }
        }
        for (std::size_t i = 0; i < k; ++i) next[i] = gamma_mt_scale1(rng, w[i] + 1.0) / rate[i];
        if (sweep >= burn_in) {
            const auto slot = static_cast<std::size_t>(sweep - burn_in);
            double total = -0.0;
            for (const double v : next) total += v;
            double best = -std::numeric_limits<double>::infinity();
            std::size_t best_index = 0;
            for (std::size_t i = 0; i < k; ++i) {
                const double v = next[i] / total;
                recorded[i * n + slot] = v;
                if (v > best) {
                    best = v;
                    best_index = i;
                }
            }
            ++best_count[best_index];
        }
        lam.swap(next);
    }

    BayesPlackettLuceResult out;
    out.samples = samples;
    const double nn = static_cast<double>(n);
    const auto index_of = [&](double fraction) {
        const double c = std::ceil(fraction * nn);
        const std::size_t at = c > 0.0 ? static_cast<std::size_t>(c) : 0;
        return std::min(n - 1, std::max<std::size_t>(at, 1) - 1);
    };
    const std::size_t lo = index_of(0.025), hi = index_of(0.975);
    for (std::size_t i = 0; i < k; ++i) {
        const std::span<double> draws(recorded.data() + i * n, n);
        std::stable_sort(draws.begin(), draws.end(), [](double a, double b) {
            return std::strong_order(a, b) < 0;
        });
        double sum = -0.0;
        for (const double v : draws) sum += v;
        out.mean_worths.push_back(sum / nn);
        out.ci_low.push_back(draws[lo]);
        out.ci_high.push_back(draws[hi]);
        out.p_best.push_back(static_cast<double>(best_count[i]) / nn);
    }
    return out;
}

}  // namespace movra::stats::bayesian
