// The central scan: the paired test on hand-made gaps (the exact detail
// texts, the thresholds and their direction), the checks in their order, and
// whole scans: the global run ids, one seed for both runs of a triple, and
// bit-for-bit repetition.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bias/central.hpp"
#include "components/builtins.hpp"
#include "core/component.hpp"
#include "core/engine.hpp"
#include "problems/bbob.hpp"
#include "stats/pairwise.hpp"
#include "support_bias.hpp"

namespace {

using namespace movra;
using bias::BiasError;
using bias::CentralBiasConfig;
using bias::central::central_bias_scan;
using bias::central::scan_from_gaps;

// Every configuration error's display text starts with this prefix.
const std::string kPrefix = "invalid bias-scan configuration: ";
// This is the detail text up to "p="; the cases append the tail they expect.
const std::string kDetailHead =
    "evidence of center-bias exploitation: the performance gap f(best)-f_opt over this scan's "
    "paired runs is significantly and non-negligibly larger under the shifted-optimum condition "
    "than the centered-optimum condition (paired Wilcoxon signed-rank p=";

// Successes and failures map to one string, so a single EXPECT_EQ checks either.
std::string error_of(const bias::BiasResult<bias::CentralBiasResult>& r) {
    return r ? std::string("no error") : r.error().display();
}

// ---------------------------------------------------------------------------
// The test on given gaps

// Ten pairs whose differences are distinct and positive: the exact test
// gives p = 2 / 2^10; the shifted gaps beat the centred ones by a Cliff's
// delta of exactly 33 / 100.
const std::vector<double> kCentred10 = {2, 11, 19, 29, 31, 32, 46, 50, 55, 56};
// The differences shifted minus centred are 1, 4, 26, 6, 12, 16, 9, 13, 17, 7, all positive and
// distinct, so W+ = 55.
const std::vector<double> kShifted10 = {3, 15, 45, 35, 43, 48, 55, 63, 72, 63};

TEST(ScanFromGaps, EvidenceNeedsSignificanceAndAMediumEffectInOneDirection) {
    struct Case {
        std::vector<double> centred, shifted;
        std::optional<std::string> tail;  // the detail after "p="
    };
    // In the first case the differences 9..14 are all positive, so the exact two-sided p is 2 /
    // 2^6 = 0.03125, printed as 3.125e-2.
    const std::vector<Case> cases = {
        // Every shifted gap larger than every centred one: delta 1.
        {{1, 2, 3, 4, 5, 6}, {10, 12, 14, 16, 18, 20},
         "3.125e-2 < 0.05, Cliff's delta=1.0000 [large])"},
        // Delta exactly at the threshold of evidence.
        {kCentred10, kShifted10, "1.953125e-3 < 0.05, Cliff's delta=0.3300 [medium])"},
        // Delta 0.32: significant, but a small effect.
        {{2, 4, 7, 21, 23, 37, 38, 52, 56, 57}, {5, 9, 19, 38, 31, 39, 57, 83, 77, 58}, std::nullopt},
        // The other direction (delta -0.33) is never evidence.
        {kShifted10, kCentred10, std::nullopt},
        // Five pairs: the exact p is 2 / 32 = 0.0625, not below 0.05.
        {{1, 2, 3, 4, 5}, {10, 12, 14, 16, 18}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto r = scan_from_gaps(c.centred, c.shifted);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->gap_centered, c.centred);
        EXPECT_EQ(r->gap_shifted, c.shifted);
        // The scan must match the pairwise functions called with the shifted gaps first, which
        // makes a positive delta mean larger shifted gaps.
        const auto w = *stats::pairwise::wilcoxon_signed_rank(c.shifted, c.centred);
        EXPECT_EQ(r->wilcoxon.p_value, w.p_value);
        EXPECT_EQ(r->wilcoxon.w_statistic, w.w_statistic);
        EXPECT_EQ(r->effect, *stats::pairwise::cliffs_delta(c.shifted, c.centred));
        // gtest streams the message only on failure, so *r->detail is dereferenced only when a
        // detail exists.
        if (c.tail)
            EXPECT_EQ(r->detail, kDetailHead + *c.tail);
        else
            EXPECT_FALSE(r->detail.has_value()) << *r->detail;
    }
}

// This pins the large-effect threshold as inclusive at exactly 0.474.
TEST(ScanFromGaps, ADeltaOfExactly0474IsLarge) {
    // Centred gaps 0..499, shifted ones 137 larger except the first, 271.5:
    // 118,500 net wins out of 250,000 pairs.
    std::vector<double> centred, shifted;
    for (int i = 0; i < 500; ++i) {
        centred.push_back(i);
        shifted.push_back(i + 137.0);
    }
    // 271.5 beats centred 0..271 and loses to 272..499, a net of 272 - 228 = 44. The other 499
    // pairs net 118,456, and together they give 118,500 / 250,000 = 0.474 exactly in double.
    shifted[0] = 271.5;
    auto r = scan_from_gaps(centred, shifted);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->effect, 0.474);
    ASSERT_TRUE(r->detail.has_value());
    EXPECT_TRUE(r->detail->ends_with(" < 0.05, Cliff's delta=0.4740 [large])")) << *r->detail;
}

TEST(ScanFromGaps, RefusesUnpairedShortOrNonFiniteSamples) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> five = {1, 2, 3, 4, 5}, six = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(error_of(scan_from_gaps(five, six)),
              kPrefix + "scan_from_gaps requires equal-length paired vectors, got 5 centered and 6 shifted");
    // The length check comes before the count check: 4 against 3 reports unequal lengths, not too
    // few pairs.
    EXPECT_EQ(error_of(scan_from_gaps({1, 2, 3, 4}, {1, 2, 3})),
              kPrefix + "scan_from_gaps requires equal-length paired vectors, got 4 centered and 3 shifted");
    EXPECT_EQ(error_of(scan_from_gaps({1, 2, 3, 4}, {2, 3, 4, 5})),
              kPrefix + "scan_from_gaps requires at least 5 pairs, got 4");
    const std::vector<double> with_nan = {1, 2, nan, 4, 5};
    // A non-finite gap passes the configuration checks and fails inside the Wilcoxon test. Its
    // error keeps the stats text, with the shifted sample passed first.
    auto r = scan_from_gaps(five, with_nan);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), BiasError::Kind::Stats);
    EXPECT_EQ(r.error().display(),
              stats::pairwise::wilcoxon_signed_rank(with_nan, five).error().display());
}

// ---------------------------------------------------------------------------
// Whole scans

CentralBiasConfig config(std::vector<std::uint32_t> fids, std::size_t dim,
                         std::vector<std::uint32_t> instances, std::uint32_t runs_per,
                         std::uint64_t budget = 60, std::uint64_t seed = 3) {
    // CentralBiasConfig's field order is fids, instances, dim, budget, seed, runs_per, unlike this
    // helper's parameter order.
    return CentralBiasConfig{std::move(fids), std::move(instances), dim, budget, seed, runs_per};
}

// Each case fails at the next check in order: empty fids, dim, empty instances, runs_per, a
// non-translation-invariant fid, and the triple count (1 × 1 × 4 = 4). After these come building
// each problem, then validating the spec, then the engine at run time.
TEST(CentralScan, ChecksComeInOrder) {
    const auto rs = bias::testing::random_search(10, 60);
    const auto perm = bias::testing::permutation_spec();
    struct Case {
        core::AlgorithmSpec spec;
        CentralBiasConfig config;
        std::string error;
        int runs;  // made before the failure
    };
    // The fid 5 case passes runs_per before the translation-invariance check rejects it.
    const std::vector<Case> cases = {
        {perm, config({}, 1, {}, 0), kPrefix + "fids must not be empty", 0},
        {perm, config({1}, 1, {}, 0), kPrefix + "dim must be >= 2 (BBOB requires dim >= 2)", 0},
        {perm, config({1}, 2, {}, 0), kPrefix + "instances_shifted must not be empty", 0},
        {perm, config({5}, 2, {1}, 0), kPrefix + "runs_per must be >= 1", 0},
        {perm, config({1, 5, 6}, 2, {1}, 1),
         kPrefix + "central_bias_scan: fid 5 is not translation-invariant (x_opt participates "
                   "directly in its objective formula beyond a coordinate shift -- see "
                   "movra_problems::BbobProblem::is_translation_invariant); recentering it would "
                   "change the landscape's shape rather than merely relocate its optimum, so it "
                   "is excluded from this scan",
         0},
        {perm, config({1}, 2, {1}, 4),
         kPrefix + "central_bias_scan requires at least 5 (fid, instance, run) triples, got 4", 0},
        // Then the first problem, then the spec ...
        {perm, config({30}, 2, {1}, 5), "fid 30 is not implemented yet", 0},
        {rs, config({0, 1}, 2, {1}, 5), "fid 0 is not implemented yet", 0},
        // ... and a bad id later in the list after the runs before it.
        {rs, config({1, 30}, 2, {1, 2}, 5), "fid 30 is not implemented yet", 20},
        {bias::testing::random_search(10, 1), config({1}, 2, {1}, 5, 5),
         "budget (5) is smaller than population size (10)", 1},
    };
    for (const Case& c : cases) {
        int calls = 0;
        EXPECT_EQ(error_of(central_bias_scan(c.spec, c.config, bias::testing::CountingCheck{&calls})),
                  c.error);
        EXPECT_EQ(calls, c.runs) << c.error;
    }
    core::Registry registry;
    components::register_builtins(registry);
    // With a valid configuration, the permutation spec fails as a Spec error whose text equals
    // validating it against the space of fid 1, dimension 2, instance 1.
    auto refused = central_bias_scan(perm, config({1}, 2, {1}, 5));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), BiasError::Kind::Spec);
    EXPECT_EQ(refused.error().display(),
              perm.validate(registry, problems::BbobProblem::make(1, 2, 1)->space()).error().display());
    // The spec's budget of 1 is below its population, but the config budget of 60 replaces it, so
    // the scan succeeds.
    EXPECT_TRUE(central_bias_scan(bias::testing::random_search(10, 1), config({1}, 2, {1}, 5)));
}

TEST(CentralScan, PairsRunIdsGloballyOverFunctionsAndInstances) {
    // A repeated fid runs again with later run ids.
    const auto spec = bias::testing::random_search(5, 1);
    // Three fids × two instances × two runs give 12 triples and 24 checked runs.
    const CentralBiasConfig c = config({1, 4, 1}, 3, {1, 2}, 2, 40, 11);
    int calls = 0;
    auto scan = central_bias_scan(spec, c, bias::testing::CountingCheck{&calls});
    ASSERT_TRUE(scan) << scan.error().display();
    EXPECT_EQ(calls, 24);
    ASSERT_EQ(scan->gap_centered.size(), 12u);

    core::Registry registry;
    components::register_builtins(registry);
    // The expected gaps are rebuilt by hand with one engine, the config budget and the same seed.
    auto copy = spec;
    copy.termination.budget = c.budget;
    auto engine = core::Engine::from_spec(copy, registry, problems::BbobProblem::make(1, 3, 1)->space());
    ASSERT_TRUE(engine);
    std::vector<double> centred, shifted;
    std::uint64_t run_id = 0;
    for (const std::uint32_t fid : c.fids) {
        for (const std::uint32_t instance : c.instances_shifted) {
            const auto problem = *problems::BbobProblem::make(fid, 3, instance);
            const auto recentred = *problems::BbobProblem::make(fid, 3, instance).value().recentered();
            // run_id counts across every fid and instance and is shared by the centred run and the
            // shifted run of a triple.
            for (int r = 0; r < 2; ++r, ++run_id) {
                // Both gaps subtract the f_opt of the unrecentred problem.
                centred.push_back(engine->run(recentred, c.seed, run_id)->best_f - problem.f_opt);
                shifted.push_back(engine->run(problem, c.seed, run_id)->best_f - problem.f_opt);
            }
        }
    }
    EXPECT_EQ(scan->gap_centered, centred);
    EXPECT_EQ(scan->gap_shifted, shifted);
    // The repeated fid 1 ran with other run ids: other gaps.
    EXPECT_NE(scan->gap_shifted[0], scan->gap_shifted[8]);
    // Feeding the hand-made gaps through scan_from_gaps must reproduce the whole scan result.
    bias::testing::expect_same(*scan, *scan_from_gaps(centred, shifted));
}

TEST(CentralScan, IsBitReproducible) {
    const auto spec = bias::testing::es_clamp(6, 120, 0.5);
    const CentralBiasConfig c = config({1, 13}, 4, {1, 3}, 2, 120, 5);
    auto a = central_bias_scan(spec, c);
    auto b = central_bias_scan(spec, c);
    ASSERT_TRUE(a && b);
    bias::testing::expect_same(*a, *b);
    for (std::size_t k = 0; k < a->gap_centered.size(); ++k) {
        // Gaps are best_f - f_opt, so none is negative.
        EXPECT_GE(a->gap_centered[k], 0.0);
        EXPECT_GE(a->gap_shifted[k], 0.0);
    }
}

}  // namespace
