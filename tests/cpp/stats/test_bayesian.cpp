#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/math.hpp"
#include "core/rng.hpp"
#include "data/interrupt_test_support.hpp"
#include "data/oracle_records.hpp"
#include "stats/bayesian.hpp"

using namespace movra::stats;
using namespace movra::stats::bayesian;
using movra::core::RngStream;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
constexpr std::uint64_t kMaxSeed = 18446744073709551615ull;

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

void expect_same_bits(const std::vector<double>& got, const std::vector<double>& want,
                      const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(bits(got[i]), bits(want[i])) << what << "[" << i << "]: " << got[i] << " vs "
                                               << want[i];
}

BayesSignedRankResult bsr(std::vector<double> x, std::vector<double> y, double rope,
                          std::uint64_t samples, std::uint64_t seed) {
    const auto r = bayesian_signed_rank(x, y, rope, samples, seed);
    if (!r) ADD_FAILURE() << r.error().display();
    return r ? *r : BayesSignedRankResult{};
}

Rankings rankings_from(const statstest::Record& rec) {
    return Rankings::rectangular(rec.ints("rankings"), rec.integer("k"));
}

}  // namespace

// ------------------------------------------------------------ signed rank

TEST(BayesSignedRank, RefusalsInCheckOrder) {
    const struct {
        std::vector<double> x, y;
        double rope;
        std::uint64_t samples;
        const char* message;
    } cases[] = {
        {{1, kNaN}, {0, 0}, 0.0, 10, "bayesian_signed_rank: non-finite value at flat index 1"},
        {{1, 2}, {0, kInf}, 0.0, 10, "bayesian_signed_rank: non-finite value at flat index 3"},
        {{1}, {kNaN, 2, 3}, -1.0, 0, "bayesian_signed_rank: non-finite value at flat index 1"},
        // Finite values whose difference overflows: refused at the pair's
        // index, after the length check and before the others.
        {{1, 1e308}, {0, -1e308}, 0.0, 10, "bayesian_signed_rank: non-finite value at flat index 1"},
        {{-1.7e308, 0}, {1.7e308, 0}, -1.0, 0, "bayesian_signed_rank: non-finite value at flat index 0"},
        {{1e308, 2}, {-1e308}, 0.0, 10,
         "bayesian_signed_rank requires paired samples of equal length, got 2 and 1"},
        {{}, {1, 2, 3}, 0.0, 10,
         "bayesian_signed_rank requires paired samples of equal length, got 0 and 3"},
        {{1, 2}, {1}, -1.0, 0,
         "bayesian_signed_rank requires paired samples of equal length, got 2 and 1"},
        {{}, {}, -1.0, 0, "bayesian_signed_rank requires at least 1 pair, got 0"},
        {{1}, {2}, -1.0, 0, "bayesian_signed_rank requires samples > 0, got 0"},
        {{1}, {2}, -0.5, 10, "bayesian_signed_rank requires rope >= 0.0, got -0.5"},
        {{1}, {2}, -1.0, 10, "bayesian_signed_rank requires rope >= 0.0, got -1"},
        {{1}, {2}, kNaN, 10, "bayesian_signed_rank requires rope >= 0.0, got NaN"},
        {{1}, {2}, -kInf, 10, "bayesian_signed_rank requires rope >= 0.0, got -inf"},
    };
    for (const auto& c : cases) {
        const auto r = bayesian_signed_rank(c.x, c.y, c.rope, c.samples, 1);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
    }
    EXPECT_TRUE(bayesian_signed_rank(std::vector<double>{1}, std::vector<double>{2}, -0.0, 1, 1));
}

// Differences near the top of the range that stay finite are counted where
// they fall: two large positive differences whose Walsh average overflows to
// +inf still land right of the rope.
TEST(BayesSignedRank, LargeFiniteDifferencesKeepTheirSide) {
    const double big = std::numeric_limits<double>::max();
    const std::vector<double> zeros(10, 0.0);
    const BayesSignedRankResult r = bsr(std::vector<double>(10, big), zeros, 1.0, 200, 3);
    EXPECT_EQ(r.p_left, 0.0);
    EXPECT_EQ(r.p_right, 1.0);
    const BayesSignedRankResult l = bsr(std::vector<double>(10, -big), zeros, 1.0, 200, 3);
    EXPECT_EQ(l.p_left, 1.0);
}

TEST(BayesSignedRank, OnePairDecidedByThePriorWeight) {
    // z = [0, d]: (0, 0) lands in the rope, (0, 1) and (1, 1) on the right; the
    // rope wins exactly when w0^2 >= (w0 + w0) w1 + w1^2.
    const std::uint64_t samples = 2000, seed = 42;
    const auto r = bsr({3.0}, {1.0}, 0.0, samples, seed);
    EXPECT_EQ(r.p_left, 0.0);
    EXPECT_EQ(r.p_rope + r.p_right, 1.0);
    RngStream rng = RngStream::from_master(seed, {0});
    std::uint64_t rope_wins = 0;
    for (std::uint64_t s = 0; s < samples; ++s) {
        const double e0 = -movra::core::math::log(std::max(rng.next_f64(), 1e-300));
        const double e1 = -movra::core::math::log(std::max(rng.next_f64(), 1e-300));
        const double w0 = e0 / (0.0 + e0 + e1), w1 = e1 / (0.0 + e0 + e1);
        if (w0 * w0 >= (w0 + w0) * w1 + w1 * w1) ++rope_wins;
    }
    EXPECT_EQ(r.p_rope, static_cast<double>(rope_wins) / static_cast<double>(samples));
    EXPECT_GT(rope_wins, 0u);
}

TEST(BayesSignedRank, RegionsThatTakeEveryDraw) {
    const struct {
        const char* label;
        std::vector<double> x, y;
        double rope;
        double left, in_rope, right;
    } cases[] = {
        {"all differences zero", {1, 2, 3}, {1, 2, 3}, 0.0, 0, 1, 0},
        {"zero differences, wide rope", {1, -2}, {1, -2}, 5.0, 0, 1, 0},
        {"a difference of -0.0 with rope 0", {-0.0, 4}, {0.0, 4}, 0.0, 0, 1, 0},
        {"infinite rope", {1, 200, -3e9}, {0, 0, 0}, kInf, 0, 1, 0},
        {"first sample far better", {0, 0, 0, 0, 0, 0, 0, 0}, {9, 8, 7, 9, 8, 7, 9, 8}, 1.0, 1, 0,
         0},
        {"second sample far better", {5, 6, 7, 8, 9, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}, 0.5, 0, 0,
         1},
    };
    for (const auto& c : cases) {
        const auto r = bsr(c.x, c.y, c.rope, 500, 3);
        EXPECT_EQ(r.p_left, c.left) << c.label;
        EXPECT_EQ(r.p_rope, c.in_rope) << c.label;
        EXPECT_EQ(r.p_right, c.right) << c.label;
    }
}

TEST(BayesSignedRank, SeededAndRepeatable) {
    const std::vector<double> x = {0.3, 1.2, -0.4, 0.9, 0.05, -1.1, 0.7, 0.2, 0.6, -0.3};
    const std::vector<double> y = {0.1, 1.0, 0.2, 0.4, 0.15, -0.9, 0.1, 0.5, 0.2, -0.1};
    const auto a = bsr(x, y, 0.05, 3001, 1);
    const auto b = bsr(x, y, 0.05, 3001, 1);
    EXPECT_EQ(bits(a.p_left), bits(b.p_left));
    EXPECT_EQ(bits(a.p_rope), bits(b.p_rope));
    EXPECT_EQ(bits(a.p_right), bits(b.p_right));
    const auto c = bsr(x, y, 0.05, 3001, 2);
    EXPECT_TRUE(a.p_left != c.p_left || a.p_rope != c.p_rope);
    EXPECT_NEAR(a.p_left + a.p_rope + a.p_right, 1.0, 1e-15);
    for (std::uint64_t seed : {5u, 6u, 7u}) {
        const auto one = bsr(x, y, 0.05, 1, seed);
        for (double p : {one.p_left, one.p_rope, one.p_right}) EXPECT_TRUE(p == 0.0 || p == 1.0);
        EXPECT_EQ(one.p_left + one.p_rope + one.p_right, 1.0);
    }
}

// A model of the test written from its description (stats_oracle.py, on the
// stream model of tests/oracle) counts the wins draw by draw: the same
// counts, so the same shares bit for bit. The largest case has enough pairs
// that the regions are worked out row by row instead of once per call.
TEST(BayesSignedRank, MatchesTheDrawByDrawModel) {
    const auto records = statstest::oracle_records("bsr");
    ASSERT_GE(records.size(), 5u);
    for (const auto& rec : records) {
        const std::uint64_t samples = rec.integer("samples");
        const auto r = bayesian_signed_rank(rec.reals("x"), rec.reals("y"), rec.real("rope"),
                                            samples, rec.integer("seed"));
        ASSERT_TRUE(r);
        const auto wins = rec.ints("wins");
        const double n = static_cast<double>(samples);
        EXPECT_EQ(r->p_left, static_cast<double>(wins[0]) / n) << rec.text("seed");
        EXPECT_EQ(r->p_rope, static_cast<double>(wins[1]) / n) << rec.text("seed");
        EXPECT_EQ(r->p_right, static_cast<double>(wins[2]) / n) << rec.text("seed");
    }
}

// baycomp's SignedRankTest samples the same posterior with its own random
// numbers, so the two agree in distribution only: 200,000 draws each leave a
// standard error of at most 0.0016 on a difference of shares; we allow 0.006.
// baycomp takes the differences the other way round (the oracle swaps its
// left and right), is called with prior=1 (its default puts 0.5 on the
// pseudo-observation at 0), and with rope 0 returns two probabilities (its
// rope share is 0 then, as ours is up to draws where a rope mass of exactly 0
// ties).
TEST(BayesSignedRank, AgreesWithBaycompInDistribution) {
    const auto records = statstest::oracle_records("baycomp");
    ASSERT_FALSE(records.empty());
    for (const auto& rec : records) {
        const auto r = bayesian_signed_rank(rec.reals("x"), rec.reals("y"), rec.real("rope"),
                                            rec.integer("samples"), 1);
        ASSERT_TRUE(r);
        EXPECT_NEAR(r->p_left, rec.real("p_left"), 0.006);
        EXPECT_NEAR(r->p_rope, rec.real("p_rope"), 0.006);
        EXPECT_NEAR(r->p_right, rec.real("p_right"), 0.006);
    }
}

// ---------------------------------------------------------- Plackett-Luce

TEST(Rankings, RefusalsUnderEachOperationsName) {
    const struct {
        Rankings rankings;
        std::string message;  // after the operation's name
    } cases[] = {
        {{}, " requires at least 1 ranking, got 0"},
        {{{0}}, " requires at least 2 items (k), got 1"},
        {{{}}, " requires at least 2 items (k), got 0"},
        {{{0, 1, 2}, {0, 1}},
         ": ranking 1 has 2 items, expected 3 (ragged input: all rankings must rank the same k "
         "items)"},
        {{{0, 2, 2}}, ": ranking 0 is not a valid permutation of 0..3 (item 2 repeated)"},
        {{{0, 3, 1}}, ": ranking 0 contains out-of-range item 3 (k=3)"},
        {{{1, 0}, {0, 5}}, ": ranking 1 contains out-of-range item 5 (k=2)"},
        {{{1, 0}, {1, 1}}, ": ranking 1 is not a valid permutation of 0..2 (item 1 repeated)"},
        {{{1, 0}, {7, 7, 7}}, ": ranking 1 has 3 items, expected 2 (ragged input: all rankings "
                              "must rank the same k items)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plackett_luce(c.rankings).error().message(), "plackett_luce" + c.message);
        EXPECT_EQ(bayesian_plackett_luce(c.rankings, 10, 0, 1).error().message(),
                  "bayesian_plackett_luce" + c.message);
        EXPECT_EQ(validate_rankings("x", c.rankings).error().message(), "x" + c.message);
    }
    EXPECT_EQ(*validate_rankings("x", Rankings{{2, 0, 1}, {0, 1, 2}}), 3u);
}

TEST(PlackettLuce, WorkedExamples) {
    const struct {
        Rankings rankings;
        std::vector<double> worths;
        std::size_t iterations;
    } cases[] = {
        {{{0, 1}}, {1.0, 1e-300}, 2},  // the second item never wins: 1e-300
        {{{0, 1}, {1, 0}}, {0.5, 0.5}, 1},
        {{{2, 0, 1}, {0, 2, 1}}, {0.5, 1e-300, 0.5}, 2},
    };
    for (const auto& c : cases) {
        const auto r = plackett_luce(c.rankings);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->worths, c.worths);
        EXPECT_EQ(r->p_best, r->worths);
        EXPECT_EQ(r->iterations, c.iterations);
    }
}

// choix's MM on the same rankings converges to the same maximum-likelihood
// worths (the estimate exists: every item beats some other item somewhere).
// Both stop at their own tolerance (ours: no worth moves by 1e-10).
TEST(PlackettLuce, AgreesWithChoix) {
    const auto records = statstest::oracle_records("pl");
    ASSERT_FALSE(records.empty());
    for (const auto& rec : records) {
        const auto r = plackett_luce(rankings_from(rec));
        ASSERT_TRUE(r);
        const auto want = rec.reals("worths");
        ASSERT_EQ(r->worths.size(), want.size());
        double sum = 0.0;
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(r->worths[i], want[i], 1e-7) << i;
            sum += r->worths[i];
        }
        EXPECT_NEAR(sum, 1.0, 1e-15);
        EXPECT_LT(r->iterations, 10000u);
    }
}

TEST(PlackettLuce, StopsAfterTenThousandUpdates) {
    // A slowly converging fit: item 0 first in all but one of many rankings.
    Rankings slow;
    for (int r = 0; r < 200; ++r) slow.push_row(std::vector<std::size_t>{0, 1, 2});
    slow.push_row(std::vector<std::size_t>{1, 0, 2});
    slow.push_row(std::vector<std::size_t>{2, 1, 0});
    const auto r = plackett_luce(slow);
    ASSERT_TRUE(r);
    EXPECT_GE(r->iterations, 1u);
    EXPECT_LE(r->iterations, 10000u);
}

TEST(GammaVariate, MatchesTheStreamModel) {
    const auto records = statstest::oracle_records("gamma");
    ASSERT_FALSE(records.empty());
    for (const auto& rec : records) {
        RngStream rng = RngStream::from_master(rec.integer("seed"), {0});
        std::vector<double> got;
        const auto want = rec.reals("values");
        for (std::size_t i = 0; i < want.size(); ++i)
            got.push_back(gamma_mt_scale1(rng, rec.real("shape")));
        expect_same_bits(got, want, "gamma");
        RngStream fresh = RngStream::from_master(rec.integer("seed"), {0});
        for (std::uint64_t d = 0; d < rec.integer("draws"); ++d) fresh.next_u64();
        EXPECT_TRUE(fresh == rng) << "draw count";
    }
}

TEST(BayesPlackettLuce, Refusals) {
    const Rankings ok{{0, 1}, {1, 0}};
    EXPECT_EQ(bayesian_plackett_luce(ok, 0, 5, 1).error().message(),
              "bayesian_plackett_luce requires samples > 0, got 0");
    EXPECT_EQ(bayesian_plackett_luce(ok, 2, kMaxSeed, 1).error().message(),
              "bayesian_plackett_luce: burn_in + samples (18446744073709551615 + 2) exceeds the "
              "unsigned 64-bit range");
    EXPECT_EQ(bayesian_plackett_luce(ok, kMaxRecordedDraws / 2 + 1, 0, 1).error().message(),
              "bayesian_plackett_luce: samples (134217729) times k (2) recorded draws exceed the "
              "limit of 268435456");
    // Validation comes before the count checks.
    EXPECT_EQ(bayesian_plackett_luce(Rankings{}, 0, 0, 1).error().message(),
              "bayesian_plackett_luce requires at least 1 ranking, got 0");
}

TEST(BayesPlackettLuce, OneSampleAndRepeatability) {
    const Rankings rankings{{0, 1, 2}, {1, 0, 2}, {0, 2, 1}};
    const auto one = bayesian_plackett_luce(rankings, 1, 0, 4);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->samples, 1u);
    EXPECT_EQ(one->ci_low, one->mean_worths);
    EXPECT_EQ(one->ci_high, one->mean_worths);
    double best = 0.0;
    for (double p : one->p_best) {
        EXPECT_TRUE(p == 0.0 || p == 1.0);
        best += p;
    }
    EXPECT_EQ(best, 1.0);

    const auto a = bayesian_plackett_luce(rankings, 300, 20, 9);
    const auto b = bayesian_plackett_luce(rankings, 300, 20, 9);
    ASSERT_TRUE(a && b);
    expect_same_bits(a->mean_worths, b->mean_worths, "mean");
    expect_same_bits(a->ci_low, b->ci_low, "ci_low");
    expect_same_bits(a->ci_high, b->ci_high, "ci_high");
    expect_same_bits(a->p_best, b->p_best, "p_best");
    double sum = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        sum += a->mean_worths[i];
        EXPECT_LE(a->ci_low[i], a->mean_worths[i]);
        EXPECT_GE(a->ci_high[i], a->mean_worths[i]);
    }
    EXPECT_NEAR(sum, 1.0, 1e-15);
}

TEST(BayesPlackettLuce, AnItemAlwaysLastKeepsAPositiveWorth) {
    const auto r = bayesian_plackett_luce(Rankings{{0, 1, 2}, {1, 0, 2}}, 200, 50, 1);
    ASSERT_TRUE(r);
    EXPECT_GT(r->ci_low[2], 0.0);
    EXPECT_LT(r->mean_worths[2], r->mean_worths[0]);
    EXPECT_LT(r->p_best[2], r->p_best[0]);
}

// A model of the sampler written from its description (stats_oracle.py, on
// the stream model of tests/oracle), sweep by sweep: the same summaries bit
// for bit.
TEST(BayesPlackettLuce, MatchesTheSweepBySweepModel) {
    const auto records = statstest::oracle_records("bpl");
    ASSERT_FALSE(records.empty());
    for (const auto& rec : records) {
        const auto r = bayesian_plackett_luce(rankings_from(rec), rec.integer("samples"),
                                              rec.integer("burn_in"), rec.integer("seed"));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->samples, rec.integer("samples"));
        expect_same_bits(r->mean_worths, rec.reals("mean"), "mean_worths");
        expect_same_bits(r->ci_low, rec.reals("lo"), "ci_low");
        expect_same_bits(r->ci_high, rec.reals("hi"), "ci_high");
        expect_same_bits(r->p_best, rec.reals("p_best"), "p_best");
    }
}

// ------------------------------------------------------------ interrupts

// The sampling loops poll the thread's interrupt: polling changes no bit of
// any result, and a stop ends the work, also inside the one batch of draws
// of a call whose regions are worked out row by row (more than 2^22 Walsh
// pairs).
TEST(BayesianInterrupts, PollsChangeNoBitsAndAStopEndsTheWork) {
    using statstest::stops_when_interrupted;
    using statstest::under_patient_interrupt;
    for (const auto& rec : statstest::oracle_records("bsr")) {
        auto run = [&] {
            return bayesian_signed_rank(rec.reals("x"), rec.reals("y"), rec.real("rope"),
                                        rec.integer("samples"), rec.integer("seed"));
        };
        const auto plain = run();
        const auto watched = under_patient_interrupt(run);
        ASSERT_TRUE(plain && watched);
        EXPECT_EQ(bits(plain->p_left), bits(watched->p_left));
        EXPECT_EQ(bits(plain->p_rope), bits(watched->p_rope));
    }
    for (const auto& rec : statstest::oracle_records("bpl")) {
        auto run = [&] {
            return bayesian_plackett_luce(rankings_from(rec), rec.integer("samples"),
                                          rec.integer("burn_in"), rec.integer("seed"));
        };
        const auto plain = run();
        const auto watched = under_patient_interrupt(run);
        ASSERT_TRUE(plain && watched);
        expect_same_bits(watched->mean_worths, plain->mean_worths, "mean_worths");
        expect_same_bits(watched->ci_low, plain->ci_low, "ci_low");
        expect_same_bits(watched->p_best, plain->p_best, "p_best");
    }
    for (const auto& rec : statstest::oracle_records("pl")) {
        const auto plain = plackett_luce(rankings_from(rec));
        const auto watched = under_patient_interrupt([&] { return plackett_luce(rankings_from(rec)); });
        ASSERT_TRUE(plain && watched);
        expect_same_bits(watched->worths, plain->worths, "worths");
    }

    const std::vector<double> x(30, 1.0), y(30, 0.5);
    EXPECT_TRUE(stops_when_interrupted([&] { return bayesian_signed_rank(x, y, 0.1, 1'000'000, 1); }));
    const std::vector<double> many_x(3000, 1.0), many_y(3000, 0.5);
    EXPECT_TRUE(stops_when_interrupted([&] { return bayesian_signed_rank(many_x, many_y, 0.1, 8, 1); }));
    const Rankings three{{0, 1, 2}, {1, 0, 2}, {0, 2, 1}};
    EXPECT_TRUE(stops_when_interrupted([&] { return bayesian_plackett_luce(three, 1'000'000, 0, 1); }));
    Rankings slow;
    for (int r = 0; r < 200; ++r) slow.push_row(std::vector<std::size_t>{0, 1, 2});
    slow.push_row(std::vector<std::size_t>{1, 0, 2});
    EXPECT_TRUE(stops_when_interrupted([&] { return plackett_luce(slow); }));
}
