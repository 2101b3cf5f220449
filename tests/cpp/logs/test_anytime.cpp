/*
 * Tests the ECDF of first-hit evaluation counts that ecdf builds from IOH-read scenarios, pooled
 * and, through ecdf_per_algo, per algorithm. Hand-made runs and scenarios are checked against
 * written curves and against brute_force, which restates the definition one (run, target) pair at
 * a time. A seeded generator feeds it random archives with NaN, infinite and out-of-order points.
 * Further tests pin the default target ladder bit for bit, the choice of one run among same-seed
 * runs of different budgets, and the refusal of runs without f_opt. They also check which run an
 * error names and the order the per-algorithm curves come out in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "logs/anytime.hpp"
#include "logs/ioh_read.hpp"

using namespace movra::logs;

namespace movra::logs {
// gtest finds this printer by argument-dependent lookup, so it must live in movra::logs. Failed
// curve comparisons then show both vectors instead of raw bytes.
void PrintTo(const EcdfCurve& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.evals) << " " << ::testing::PrintToString(c.proportion);
}
}  // namespace movra::logs

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// evals is taken from the last point in list order, not the largest count, and is 0 for a run
// without points. Every run gets seed 1 and budget 100 unless a test passes others.
IohRun run_of(std::vector<EvalPoint> points, std::optional<double> f_opt = 0.0,
              std::uint32_t instance = 1, std::optional<std::uint64_t> seed = 1,
              std::optional<std::uint64_t> budget = 100) {
    IohRun r;
    r.instance = instance;
    r.seed = seed;
    r.budget = budget;
    r.f_opt = f_opt;
    r.points = std::move(points);
    r.evals = r.points.empty() ? 0 : r.points.back().evals;
    return r;
}

// Suite, fid, name and dimension are fixed, so pooled scenarios differ only in algorithm name and
// runs.
IohScenario scenario_of(std::string algo, std::vector<IohRun> runs) {
    IohScenario s;
    s.algo = std::move(algo);
    s.suite = "movra-bbob";
    s.fid = 1;
    s.function_name = "Sphere";
    s.dim = 2;
    s.runs = std::move(runs);
    return s;
}

// On an error it records a nonfatal failure with the error's text and returns an empty curve, so
// the caller's comparison still runs and reports the mismatch.
EcdfCurve curve_ok(const std::vector<IohScenario>& scenarios, const std::vector<double>& targets) {
    auto curve = ecdf(scenarios, targets);
    if (!curve) ADD_FAILURE() << curve.error().display();
    return curve ? *curve : EcdfCurve{};
}

// The curve straight from its definition: every (run, target) pair scans
// the run's points for the first one within the target.
EcdfCurve brute_force(const std::vector<IohScenario>& scenarios, const std::vector<double>& targets) {
    // hits collects, per (run, target) pair, the count of the first point within the target. pairs
    // counts every pair, hit or not, so it is the denominator.
    std::vector<std::uint64_t> hits;
    double pairs = 0;
    for (const auto& s : scenarios)
        for (const auto& r : s.runs) {
            // NaN targets and runs without points still add pairs, which lowers every proportion.
            pairs += static_cast<double>(targets.size());
            for (const double t : targets)
                for (const auto& p : r.points)
                    if (t >= p.y - *r.f_opt) {
                        hits.push_back(p.evals);
                        break;
                    }
        }
    // Sorting is needed because upper_bound below requires ordered hits, and the curve's counts
    // must ascend.
    std::sort(hits.begin(), hits.end());
    EcdfCurve c;
    for (std::size_t k = 0; k < hits.size(); ++k) {
        // at_most counts the hits with a count no larger than hits[k], so the proportion is
        // cumulative. For example, hits {20, 20, 40} over 4 pairs give (20, 0.5) then (40, 0.75).
        const std::size_t at_most = static_cast<std::size_t>(
            std::upper_bound(hits.begin(), hits.end(), hits[k]) - hits.begin());
        // Equal counts produce one entry. The first of them already carries the full cumulative
        // share, so the rest are skipped.
        if (!c.evals.empty() && c.evals.back() == hits[k]) continue;
        c.evals.push_back(hits[k]);
        c.proportion.push_back(static_cast<double>(at_most) / pairs);
    }
    return c;
}

}  // namespace

TEST(Ecdf, DefaultTargets) {
    // Made by: [(10.0 ** (i * -0.2 + 2.0)).hex() for i in range(51)]
    // (Python's power is the C library's pow).
    const double expected[] = {
        0x1.9000000000000p+6,
        0x1.f8c4106c1abfcp+5,
        0x1.3e7c5939384adp+5,
        0x1.91e6de449ff75p+4,
        0x1.fb2a734897866p+3,
        0x1.4000000000000p+3,
        0x1.93d00d2348993p+2,
        0x1.fd93c1f526dddp+1,
        0x1.41857e9d4cc5ep+1,
        0x1.95bb8f6d46052p+0,
        0x1.0000000000000p+0,
        0x1.430cd74f6d476p-1,
        0x1.97a967f7524adp-2,
        0x1.0137987dd704bp-2,
        0x1.44960c576b372p-3,
        0x1.999999999999ap-4,
        0x1.0270ac3f8a9f8p-4,
        0x1.46211ff90ea24p-5,
        0x1.9b8c272fbe6dep-6,
        0x1.03ab3d12bc2c1p-6,
        0x1.47ae147ae147bp-7,
        0x1.9d811398ddcc0p-8,
        0x1.04e74cc73ee83p-8,
        0x1.493cec2631f12p-9,
        0x1.9f7861b793794p-10,
        0x1.0624dd2f1a9fcp-10,
        0x1.4acda94717d66p-11,
        0x1.a1721471fe405p-12,
        0x1.0763f01e8e5a8p-12,
        0x1.4c604e2c75faap-13,
        0x1.a36e2eb1c432dp-14,
        0x1.08a4876c1311ep-14,
        0x1.4df4dd27fe99ep-15,
        0x1.a56cb36416f74p-16,
        0x1.09e6a4f05e621p-16,
        0x1.4f8b588e368f1p-17,
        0x1.a76da579b81cap-18,
        0x1.0b2a4a866547ep-18,
        0x1.5123c2b678c5dp-19,
        0x1.a97107e6fd69cp-20,
        0x1.0c6f7a0b5ed8dp-20,
        0x1.52be1dfaf9afcp-21,
        0x1.ab76dda3d53fdp-22,
        0x1.0db6355ec7054p-22,
        0x1.545a6cb8cabb0p-23,
        0x1.ad7f29abcaf48p-24,
        0x1.0efe7e6261596p-24,
        0x1.55f8b14fddccap-25,
        0x1.af89eefe0b39ap-26,
        0x1.104856fa3bc8dp-26,
        0x1.5798ee2308c3ap-27,
    };
    const std::vector<double> targets = default_targets();
    ASSERT_EQ(targets.size(), 51u);
    for (std::size_t i = 0; i < 51; ++i) EXPECT_EQ(targets[i], expected[i]) << i;
    // Besides matching the table exactly, the round decades must come out exact at indices 0, 5,
    // 10 and 50. This rules out a ladder built by repeated multiplication, whose error would grow.
    EXPECT_EQ(targets[0], 100.0);
    EXPECT_EQ(targets[5], 10.0);
    EXPECT_EQ(targets[10], 1.0);
    EXPECT_EQ(targets[50], 1e-8);
}

// Each case gives scenarios, targets and the expected curve. The first case: points (10, 5.0),
// (20, 1.0), (40, 0.05) with targets 1.0 and 0.1 reach 1.0 at 20 and 0.1 at 40, giving (20, 0.5),
// (40, 1.0) over 2 pairs.
TEST(Ecdf, CurvesOfSmallArchives) {
    const auto one = [](std::vector<EvalPoint> points, double f_opt = 0.0) {
        return std::vector<IohScenario>{scenario_of("de", {run_of(std::move(points), f_opt)})};
    };
    const std::vector<EvalPoint> three{{10, 5.0}, {20, 1.0}, {40, 0.05}};
    const struct {
        std::vector<IohScenario> scenarios;
        std::vector<double> targets;
        EcdfCurve curve;
    } cases[] = {
        {one(three), {1.0, 0.1}, {{20, 40}, {0.5, 1.0}}},
        {one(three), {1.0, 0.1, 0.001}, {{20, 40}, {1.0 / 3.0, 2.0 / 3.0}}},
        // Targets in any order, twice, or NaN (never reached, still counted).
        {one(three), {0.1, 1.0, 1.0, kNaN}, {{20, 40}, {0.5, 0.75}}},
        // A point exactly at the target; the gap computed in doubles.
        {one({{3, 1.5}}, 0.5), {1.0}, {{3}, {1.0}}},
        {one({{3, 0.3}}, 0.1), {0.2}, {{3}, {1.0}}},  // 0.3 - 0.1 < 0.2
        {one({{3, 1.1}}, 1.0), {0.1}, {{}, {}}},      // 1.1 - 1.0 > 0.1
        // NaN values reach nothing; neither does a NaN optimum.
        {one({{1, kNaN}, {2, 3.0}, {3, kNaN}, {4, 0.0}}), {5.0, 1.0}, {{2, 4}, {0.5, 1.0}}},
        {one({{1, 3.0}}, kNaN), {5.0}, {{}, {}}},
        // Infinite values and targets.
        {one({{1, kInf}, {2, -kInf}}), {kInf, -kInf, 1e300}, {{1, 2}, {1.0 / 3.0, 1.0}}},
        // Points out of order and rising again: the first point within
        // counts, wherever it is.
        {one({{50, 9.0}, {5, 0.5}, {60, 0.01}, {7, 2.0}}), {1.0, 3.0, 0.1}, {{5, 60}, {2.0 / 3.0, 1.0}}},
        // Two runs reaching a target at the same count: one entry.
        {{scenario_of("de", {run_of({{20, 1.0}}, 0.0, 1), run_of({{20, 0.5}}, 0.0, 2)})},
         {1.0},
         {{20}, {1.0}}},
        // A run without points adds pairs and no hits.
        {{scenario_of("de", {run_of({{20, 1.0}}, 0.0, 1), run_of({}, 0.0, 2)})}, {1.0}, {{20}, {0.5}}},
        // Nothing to count.
        {{}, {1.0}, {{}, {}}},
        {one(three), {}, {{}, {}}},
    };
    // Each case must match both its written curve and brute_force. This also guards brute_force
    // itself against drifting from the written expectations.
    for (const auto& c : cases) {
        const EcdfCurve got = curve_ok(c.scenarios, c.targets);
        EXPECT_EQ(got, c.curve) << ::testing::PrintToString(c.targets);
        EXPECT_EQ(got, brute_force(c.scenarios, c.targets));
    }
}

// A 64-bit linear congruential generator. Taking the top 31 bits avoids its weak low bits, and the
// fixed seed 99 makes all 200 archives the same on every run.
TEST(Ecdf, MatchesItsDefinitionOnRandomArchives) {
    std::uint64_t state = 99;
    const auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<IohScenario> scenarios;
        // Scenario, run, point and target counts can each be 0, so empty archives, empty runs and
        // empty target lists are all drawn.
        const int n_scen = static_cast<int>(next() % 4);
        for (int s = 0; s < n_scen; ++s) {
            std::vector<IohRun> runs;
            const int n_runs = static_cast<int>(next() % 5);
            for (int r = 0; r < n_runs; ++r) {
                std::vector<EvalPoint> points;
                const int n = static_cast<int>(next() % 12);
                std::uint64_t evals = 0;
                for (int k = 0; k < n; ++k) {
                    // A step of 0 repeats the previous count. Halving the count when pick is 2
                    // makes counts fall within a run.
                    evals += next() % 3;  // repeated and, below, falling counts too
                    const std::uint64_t pick = next() % 20;
                    // One value in 20 is NaN and one is +infinity. The rest lie on a 0.01 grid in
                    // [-5, 14.99], so many values sit exactly on targets.
                    const double y = pick == 0   ? kNaN
                                     : pick == 1 ? kInf
                                                 : static_cast<double>(next() % 2000) / 100.0 - 5.0;
                    points.push_back({pick == 2 ? evals / 2 : evals, y});
                }
                // One optimum in ten is NaN; the rest are integers from -2 to 2, which shift the
                // gaps.
                const double f_opt = next() % 10 == 0 ? kNaN : static_cast<double>(next() % 5) - 2.0;
                runs.push_back(run_of(points, f_opt, static_cast<std::uint32_t>(r)));
            }
            // Only two names are drawn, so several scenarios often share an algorithm name.
            scenarios.push_back(scenario_of("a" + std::to_string(next() % 2), runs));
        }
        std::vector<double> targets;
        const int n_targets = static_cast<int>(next() % 8);
        for (int t = 0; t < n_targets; ++t)
            targets.push_back(next() % 9 == 0 ? kNaN : static_cast<double>(next() % 1500) / 100.0);
        EXPECT_EQ(curve_ok(scenarios, targets), brute_force(scenarios, targets)) << trial;
        const std::vector<double> defaults = default_targets();
        EXPECT_EQ(curve_ok(scenarios, defaults), brute_force(scenarios, defaults)) << trial;
    }
}

// The two seed-5 runs of instance 1 count as one, the budget-1000 run hitting at 30. With the
// seed-6 run hitting at 20, 2 pairs give (20, 0.5), (30, 1.0); the run hitting at 10 is dropped.
TEST(Ecdf, OnlyCanonicalRunsCount) {
    // Budgets 100 and 1000 of one seed are one run, the longer one.
    const std::vector<IohScenario> scenarios{scenario_of(
        "de", {run_of({{10, 0.5}}, 0.0, 1, 5, 100), run_of({{30, 0.5}}, 0.0, 1, 5, 1000),
               run_of({{20, 0.5}}, 0.0, 1, 6, 100)})};
    EXPECT_EQ(curve_ok(scenarios, {1.0}), (EcdfCurve{{20, 30}, {0.5, 1.0}}));
    // With one budget missing the two seed-5 runs cannot be ordered, so both entry points must
    // refuse with the same message.
    const std::vector<IohScenario> ambiguous{scenario_of(
        "de", {run_of({{10, 0.5}}, 0.0, 1, 5, 100), run_of({{30, 0.5}}, 0.0, 1, 5, {})})};
    const std::vector<double> targets{1.0};
    auto curve = ecdf(ambiguous, targets);
    ASSERT_FALSE(curve);
    EXPECT_NE(curve.error().display().find("ambiguous pre-M2d-3 archive"), std::string::npos);
    auto per_algo = ecdf_per_algo(ambiguous, targets);
    ASSERT_FALSE(per_algo);
    EXPECT_EQ(per_algo.error().display(), curve.error().display());
}

TEST(Ecdf, RunsWithoutOptimumAreRefused) {
    const std::vector<IohScenario> scenarios{
        scenario_of("ok", {run_of({{1, 0.0}})}),
        scenario_of("de", {run_of({{1, 0.0}}), run_of({{1, 0.0}}, std::nullopt, 4)})};
    const std::string message =
        "IOH log read error: run instance 4 (algo `de`, fid 1, dim 2) has no f_opt (legacy "
        "log?) \u2014 ECDF requires f_opt on every run";
    // The refusal comes even with no targets, when no pair would be counted. The check is made on
    // the runs before any counting.
    for (const std::vector<double>& targets : {std::vector<double>{1.0}, std::vector<double>{}}) {
        auto pooled = ecdf(scenarios, targets);
        ASSERT_FALSE(pooled);
        EXPECT_EQ(pooled.error().display(), message);
        auto per_algo = ecdf_per_algo(scenarios, targets);
        ASSERT_FALSE(per_algo);
        EXPECT_EQ(per_algo.error().display(), message);
    }
    // The pooled curve meets the runs in list order; the curves per
    // algorithm, name by name: all of b's runs come before any of a's.
    const std::vector<IohScenario> interleaved{
        scenario_of("b", {run_of({{1, 0.0}})}),
        scenario_of("a", {run_of({{1, 0.0}}, std::nullopt, 5)}),
        scenario_of("b", {run_of({{1, 0.0}}, std::nullopt, 6)})};
    const std::vector<double> targets{1.0};
    const auto without = [](int instance, const char* algo) {
        return "IOH log read error: run instance " + std::to_string(instance) + " (algo `" +
               algo + "`, fid 1, dim 2) has no f_opt (legacy log?) \u2014 ECDF requires f_opt on "
               "every run";
    };
    // The pooled call meets instance 5 of "a" first, while the per-algorithm call handles "b"
    // first and stops at instance 6.
    auto pooled = ecdf(interleaved, targets);
    ASSERT_FALSE(pooled);
    EXPECT_EQ(pooled.error().display(), without(5, "a"));
    auto per_algo = ecdf_per_algo(interleaved, targets);
    ASSERT_FALSE(per_algo);
    EXPECT_EQ(per_algo.error().display(), without(6, "b"));
}

// b1 and b2 share the name "b" and pool, though b2 has another suite and fid. b's three runs reach
// target 1.0 at 10 and 40, the run at 30 with 2.0 missing it, giving (10, 1/3), (40, 2/3). "a"
// stays second, the order names first appear.
TEST(Ecdf, OneCurvePerAlgorithmInOrderOfFirstAppearance) {
    IohScenario b1 = scenario_of("b", {run_of({{10, 0.5}})});
    IohScenario a1 = scenario_of("a", {run_of({{20, 0.5}})});
    IohScenario b2 = scenario_of("b", {run_of({{30, 2.0}}), run_of({{40, 0.5}}, 0.0, 2)});
    b2.suite = "movra-cec2017";  // suites and functions of one name pool
    b2.fid = 7;
    const std::vector<IohScenario> scenarios{b1, a1, b2};
    const std::vector<double> targets{1.0};
    auto curves = ecdf_per_algo(scenarios, targets);
    ASSERT_TRUE(curves);
    ASSERT_EQ(curves->size(), 2u);
    EXPECT_EQ((*curves)[0].first, "b");
    EXPECT_EQ((*curves)[0].second, (EcdfCurve{{10, 40}, {1.0 / 3.0, 2.0 / 3.0}}));
    EXPECT_EQ((*curves)[1].first, "a");
    EXPECT_EQ((*curves)[1].second, (EcdfCurve{{20}, {1.0}}));
    // Pooled, the 4 runs give 4 pairs with hits at 10, 20 and 40, hence quarters.
    EXPECT_EQ(curve_ok(scenarios, targets), (EcdfCurve{{10, 20, 40}, {0.25, 0.5, 0.75}}));
    // An empty list is not an error and yields no curves.
    auto none = ecdf_per_algo({}, targets);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}
