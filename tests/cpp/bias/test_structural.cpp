// The structural scan: the tests on hand-made positions (clamping, the
// Anderson-Darling shortcut at the faces, Holm, the detail text), the checks
// in their order, and whole scans on the null problem: reproducible, run as
// the engine runs them, and telling a biased algorithm from an unbiased one.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "bias/null_problem.hpp"
#include "bias/structural.hpp"
#include "components/builtins.hpp"
#include "core/component.hpp"
#include "core/engine.hpp"
#include "stats/uniformity.hpp"
#include "support_bias.hpp"

namespace {

using namespace movra;
using bias::BiasError;
using bias::StructuralBiasConfig;
using bias::structural::scan_from_positions;
using bias::structural::structural_bias_scan;
using bias::testing::rows;

const std::string kPrefix = "invalid bias-scan configuration: ";
const std::string kDetailHead =
    "evidence of structural bias toward non-uniform final positions on f0 (Holm-corrected p < "
    "0.01 across dimensions): ";
const double kInf = std::numeric_limits<double>::infinity();

// The shortest scientific form, from the standard library's own digits.
std::string sci(double x) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string text(buf, res.ptr);
    const auto e = text.find('e');
    std::string exponent = text.substr(e + 1);
    const bool negative = exponent[0] == '-';
    exponent.erase(0, 1);
    while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
    return text.substr(0, e + 1) + (negative ? "-" : "") + exponent;
}

std::vector<double> column(const std::vector<std::vector<double>>& r, std::size_t j) {
    std::vector<double> c;
    for (const auto& row : r) c.push_back(row[j]);
    return c;
}

// n rows of dim values: column j holds fill(j, i) in row i.
template <class F>
std::vector<std::vector<double>> grid(std::size_t n, std::size_t dim, F fill) {
    std::vector<std::vector<double>> r(n, std::vector<double>(dim));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < dim; ++j) r[i][j] = fill(j, i);
    return r;
}

std::string error_of(const bias::BiasResult<bias::StructuralBiasResult>& r) {
    return r ? std::string("no error") : r.error().display();
}

// ---------------------------------------------------------------------------
// The tests on given positions

TEST(ScanFromPositions, ColumnsTouchingTheFacesAreRejectedByAndersonDarlingAlone) {
    // Column 0 holds -0.2, clamped to 0.0 for the tests; columns 1 and 2 are
    // spread evenly.
    const std::vector<std::vector<double>> given = {
        {-0.2, 0.05, 0.9}, {0.25, 0.25, 0.1}, {0.4, 0.45, 0.5},
        {0.55, 0.65, 0.3}, {0.7, 0.85, 0.7}, {0.9, 0.55, 0.6},
    };
    auto r = scan_from_positions(rows(given), 3);
    ASSERT_TRUE(r) << r.error().display();
    // The result keeps the positions exactly as passed in: the -0.2 survives here even though the
    // tests themselves saw 0.0.
    EXPECT_EQ(r->final_positions, rows(given));  // the value as given, not clamped
    ASSERT_EQ(r->per_dim_ks.size(), 3u);
    ASSERT_EQ(r->per_dim_ad.size(), 3u);
    // The scan clamps before testing, so the expected KS result is worked out from the same column
    // with its first value set to 0.0.
    std::vector<double> clamped = column(given, 0);
    clamped[0] = 0.0;
    const auto ks0 = *stats::uniformity::ks_uniform(clamped);
    EXPECT_EQ(r->per_dim_ks[0].d, ks0.d);
    EXPECT_EQ(r->per_dim_ks[0].p_value, ks0.p_value);
    // A clamped value lying exactly on a face makes A^2 infinite and its p-value exactly 0. This
    // one value is enough to reject dimension 0, which is why the test name says AD alone.
    EXPECT_EQ(r->per_dim_ad[0].a2, kInf);
    EXPECT_EQ(r->per_dim_ad[0].p_value, 0.0);
    EXPECT_EQ(r->per_dim_ad[0].n, 6u);
    // Columns 1 and 2 have no value outside the box, so clamping leaves them unchanged and a
    // direct ad_uniform call on the raw column must agree bit for bit.
    for (std::size_t j = 1; j < 3; ++j) {
        const auto ad = *stats::uniformity::ad_uniform(column(given, j));
        EXPECT_EQ(r->per_dim_ad[j].a2, ad.a2);
        EXPECT_EQ(r->per_dim_ad[j].p_value, ad.p_value);
    }
    // Six spread points give KS too little power to reject dimension 0, while AD's p of 0 stays 0
    // after Holm. The detail therefore names one AD item, and sci(0.0) prints it as "0e0".
    EXPECT_EQ(r->holm_rejections_ks, 0u);
    EXPECT_EQ(r->holm_rejections_ad, 1u);
    // Each rejected item reads "dim <j>: <KS|AD> holm-p=<sci value>" after kDetailHead; the next
    // test shows how several items are joined.
    EXPECT_EQ(r->detail, kDetailHead + "dim 0: AD holm-p=0e0");
}

TEST(ScanFromPositions, NotesListTheKsFamilyFirstWithHolmAdjustedValues) {
    // Column 0 crowds into [0, 0.6); column 1 is an even grid.
    const auto given = grid(30, 2, [](std::size_t j, std::size_t i) {
        // u is the midpoint of cell i of 30 equal cells, from 0.5/30 up to 29.5/30. Column 0
        // scales it by 0.6, so every value lies in [0.01, 0.59].
        const double u = (static_cast<double>(i) + 0.5) / 30.0;
        return j == 0 ? 0.6 * u : u;
    });
    auto r = scan_from_positions(rows(given), 2);
    ASSERT_TRUE(r) << r.error().display();
    const double ks0 = r->per_dim_ks[0].p_value, ks1 = r->per_dim_ks[1].p_value;
    const double ad0 = r->per_dim_ad[0].p_value, ad1 = r->per_dim_ad[1].p_value;
    // These preconditions fix the expected text: dimension 0 must be rejected in both families
    // after doubling, and dimension 1 in neither. Without them a change in the tests' power would
    // show up as a confusing string mismatch.
    ASSERT_LT(2.0 * ks0, 0.01);
    ASSERT_LT(2.0 * ad0, 0.01);
    ASSERT_GT(ks1, 0.01);
    ASSERT_GT(ad1, 0.01);
    // Holm over two p-values: the smaller doubled.
    EXPECT_EQ(r->detail, kDetailHead + "dim 0: KS holm-p=" + sci(2.0 * ks0) +
                             "; dim 0: AD holm-p=" + sci(2.0 * ad0));
    // Each family is corrected on its own: KS p-values are adjusted against each other, and so are
    // AD p-values, giving one rejection in each.
    EXPECT_EQ(r->holm_rejections_ks, 1u);
    EXPECT_EQ(r->holm_rejections_ad, 1u);
}

TEST(ScanFromPositions, ACollapsedColumnIsRejectedByBothFamiliesAtZero) {
    // 400 values all at 1.5 (clamped to 1): the Kolmogorov series underflows
    // to p = 0 exactly.
    const auto given = grid(400, 3, [](std::size_t j, std::size_t i) {
        // Column 1 is 1.5 in every row and clamps to 1.0; columns 0 and 2 are the 400 cell
        // midpoints.
        return j == 1 ? 1.5 : (static_cast<double>(i) + 0.5) / 400.0;
    });
    auto r = scan_from_positions(rows(given), 3);
    ASSERT_TRUE(r) << r.error().display();
    // With every clamped value equal to 1, the empirical CDF is 0 below 1 while the uniform CDF
    // climbs to 1, so D reaches its maximum of 1.
    EXPECT_EQ(r->per_dim_ks[1].d, 1.0);
    EXPECT_EQ(r->per_dim_ks[1].p_value, 0.0);
    EXPECT_EQ(r->detail, kDetailHead + "dim 1: KS holm-p=0e0; dim 1: AD holm-p=0e0");
    // Row 7 is picked at random: the stored positions, like every other row, still hold the
    // unclamped 1.5.
    EXPECT_EQ(r->final_positions.row(7)[1], 1.5);
}

TEST(ScanFromPositions, EvenlySpreadPositionsLeaveNoDetail) {
    const auto given = grid(20, 4, [](std::size_t j, std::size_t i) {
        // Column j visits the cell midpoints k/20 + 0.025 in the order of the step 2j+3 modulo 20,
        // so the columns differ from one another.
        return (static_cast<double>((i * (2 * j + 3)) % 20) + 0.5) / 20.0;
    });
    auto r = scan_from_positions(rows(given), 4);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_FALSE(r->detail.has_value());
    EXPECT_EQ(r->holm_rejections_ks, 0u);
    EXPECT_EQ(r->holm_rejections_ad, 0u);
    // n is the number of runs (rows), 20 for every dimension.
    for (const auto& ks : r->per_dim_ks) EXPECT_EQ(ks.n, 20u);
}

// Each case gets past every earlier check, which shows the order: dim first, then the run count,
// then each row's length, reported for the first row that is off.
TEST(ScanFromPositions, ChecksComeInOrder) {
    const std::vector<double> row2(2, 0.5), row3(3, 0.5);
    struct Case {
        stats::Matrix positions;
        std::size_t dim;
        std::string error;
    };
    const std::vector<Case> cases = {
        {stats::Matrix{}, 0, kPrefix + "dim must be >= 1"},
        {rows({row2, row2, row2}), 0, kPrefix + "dim must be >= 1"},
        {rows({row2, row2, row2, row2}), 2,
         kPrefix + "scan_from_positions requires at least 5 runs, got 4"},
        {rows({row2, row2, row2, row2, row2}), 3,
         kPrefix + "scan_from_positions: row 0 has 2 entries, expected dim=3"},
        {rows({row2, row2, row3, row2, row2}), 2,
         kPrefix + "scan_from_positions: row 2 has 3 entries, expected dim=2"},
        {rows({row2, row2, row2, row2, {}}), 2,
         kPrefix + "scan_from_positions: row 4 has 0 entries, expected dim=2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of(scan_from_positions(c.positions, c.dim)), c.error);
}

// A NaN is not clamped away. It reaches the stats call and comes back as that layer's error,
// unchanged and without kPrefix.
TEST(ScanFromPositions, ANanFailsTheKolmogorovSmirnovTestOfItsDimension) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<double>> given = {
        {0.1, 0.2}, {0.3, 0.4}, {0.5, nan}, {0.7, 0.8}, {0.9, 0.6}};
    auto r = scan_from_positions(rows(given), 2);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), BiasError::Kind::Stats);
    // The flat index is the position within the column handed to ks_uniform, here row 2 of
    // dimension 1. Dimension 0 had already passed.
    EXPECT_EQ(r.error().display(), "invalid input: ks_uniform: non-finite value at flat index 2");
}

// ---------------------------------------------------------------------------
// Whole scans

TEST(StructuralScan, ChecksComeInOrderBeforeAnyRun) {
    struct Case {
        core::AlgorithmSpec spec;
        StructuralBiasConfig config;
        std::string error;
    };
    const auto rs = bias::testing::random_search();
    // Dim 0 is reported even though the run count of 3 is also too low. The third case pairs a
    // spec that is refused later with too few runs, and the count error wins, so counts are
    // checked before the spec.
    const std::vector<Case> cases = {
        {rs, {0, 100, 0, 3}, kPrefix + "dim must be >= 1"},
        {rs, {2, 100, 0, 4}, kPrefix + "structural_bias_scan requires at least 5 runs, got 4"},
        {bias::testing::permutation_spec(), {2, 100, 0, 4},
         kPrefix + "structural_bias_scan requires at least 5 runs, got 4"},
    };
    for (const Case& c : cases) {
        int calls = 0;
        EXPECT_EQ(error_of(structural_bias_scan(c.spec, c.config, bias::testing::CountingCheck{&calls})),
                  c.error);
        // The counting check is never called, so every configuration check happens before the
        // first run starts.
        EXPECT_EQ(calls, 0);
    }
}

TEST(StructuralScan, RefusedSpecsAndFailedRunsKeepTheirOwnTexts) {
    core::Registry registry;
    components::register_builtins(registry);
    const auto perm = bias::testing::permutation_spec();
    // The expected text comes from validating the same spec against the space of a 2-dimensional
    // F0Random, which matches the scan's dim of 2.
    auto refused = structural_bias_scan(perm, {2, 100, 0, 5});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), BiasError::Kind::Spec);
    EXPECT_EQ(refused.error().display(),
              perm.validate(registry, bias::F0Random(2, 0).space()).error().display());

    int calls = 0;
    // random_search(10, 1000) has population 10. The config's budget of 3 replaces the spec's
    // budget and is smaller than that, so the engine itself fails the first run.
    auto failed = structural_bias_scan(bias::testing::random_search(10, 1000), {2, 3, 0, 5},
                                       bias::testing::CountingCheck{&calls});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), BiasError::Kind::Engine);
    EXPECT_EQ(failed.error().display(), "budget (3) is smaller than population size (10)");
    EXPECT_EQ(calls, 1);  // the first run failed: no second one
}

TEST(StructuralScan, RunsTheEngineOnOneSharedNullProblem) {
    // The spec's own budget is replaced and its target kept: a target of 2
    // is met by the first population (every value is below 1), so each run
    // evaluates one population of 6.
    auto spec = bias::testing::random_search(6, 1);
    // A target of 2 stops every run after the initial population: the comment above says every
    // value is below 1, so 6 evaluations is all any run takes.
    spec.termination.target = 2.0;
    // Dim 3, budget 60, seed 42, 7 runs. The check is counted once per run.
    const StructuralBiasConfig config{3, 60, 42, 7};
    int calls = 0;
    auto scan = structural_bias_scan(spec, config, bias::testing::CountingCheck{&calls});
    ASSERT_TRUE(scan) << scan.error().display();
    EXPECT_EQ(calls, 7);
    EXPECT_EQ(spec.termination.budget, 1u);  // the caller's spec is untouched

    core::Registry registry;
    components::register_builtins(registry);
    // The run is rebuilt by hand: the same budget substitution, one problem built from (dim,
    // seed), and run index r passed with the shared seed.
    auto copy = spec;
    copy.termination.budget = config.budget;
    const bias::F0Random problem(config.dim, config.seed);
    auto engine = core::Engine::from_spec(copy, registry, problem.space());
    ASSERT_TRUE(engine);
    std::vector<std::vector<double>> expected;
    for (std::uint64_t r = 0; r < config.runs; ++r) {
        auto run = engine->run(problem, config.seed, r);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->evals_used, 6u);
        // The final position is the first block of the best individual, read as floats.
        expected.push_back(run->best_x.at(0).as_float());
    }
    EXPECT_EQ(scan->final_positions, rows(expected));
    // Each run saw fresh noise: a fresh problem per run would repeat run 0.
    EXPECT_NE(scan->final_positions.row(0)[0], scan->final_positions.row(1)[0]);
    // Scanning the hand-collected positions gives the identical result, so the whole scan is these
    // runs followed by scan_from_positions.
    bias::testing::expect_same(*scan, *scan_from_positions(rows(expected), 3));
}

TEST(StructuralScan, IsBitReproducible) {
    const auto spec = bias::testing::es_clamp(8, 200, 0.3);
    const StructuralBiasConfig config{4, 200, 9, 6};
    auto a = structural_bias_scan(spec, config);
    auto b = structural_bias_scan(spec, config);
    ASSERT_TRUE(a && b);
    bias::testing::expect_same(*a, *b);
    // Changing only the seed, 9 to 10, must change the positions, so the seed really feeds the
    // runs and the problem.
    auto other_seed = structural_bias_scan(spec, {4, 200, 10, 6});
    ASSERT_TRUE(other_seed);
    EXPECT_NE(other_seed->final_positions, a->final_positions);
}

// Random search keeps the best of uniform draws, which on pure noise is a
// uniform point: no evidence. A (mu + lambda) ES whose Gaussian steps
// (sigma 0.5 on the unit box) are clamped piles its points on the faces.
TEST(StructuralScan, TellsABiasedAlgorithmFromAnUnbiasedOne) {
    // Five dimensions, budget 1000, seed 0, 30 runs.
    const StructuralBiasConfig config{5, 1000, 0, 30};
    auto unbiased = structural_bias_scan(bias::testing::random_search(10, 1000), config);
    ASSERT_TRUE(unbiased) << unbiased.error().display();
    EXPECT_FALSE(unbiased->detail.has_value()) << *unbiased->detail;
    EXPECT_EQ(unbiased->holm_rejections_ks, 0u);
    EXPECT_EQ(unbiased->holm_rejections_ad, 0u);

    auto biased = structural_bias_scan(bias::testing::es_clamp(10, 1000, 0.5), config);
    ASSERT_TRUE(biased) << biased.error().display();
    ASSERT_TRUE(biased->detail.has_value());
    // All five dimensions are rejected by AD. The infinite A^2 on dimension 0 shows that at least
    // one final position there sits on a face.
    EXPECT_EQ(biased->holm_rejections_ad, 5u);
    EXPECT_EQ(biased->per_dim_ad[0].a2, kInf);
}

TEST(StructuralScan, ACheckThatThrowsEndsTheScan) {
    int calls = 0;
    // The throw on the third call must pass straight out of structural_bias_scan: no result is
    // built, and the counter stays at 3, so no later check runs.
    auto stop_at_third = [&] {
        if (++calls == 3) throw std::runtime_error("interrupted");
    };
    EXPECT_THROW(structural_bias_scan(bias::testing::random_search(), {2, 100, 0, 10}, stop_at_third),
                 std::runtime_error);
    EXPECT_EQ(calls, 3);
}

}  // namespace
