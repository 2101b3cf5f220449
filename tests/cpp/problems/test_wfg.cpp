/*
 * Tests the WFG problem family: Wfg::make checks its parameters in a fixed order and returns an
 * error with a kind and a display text, eval_one and evaluate_batch compute objective rows, and
 * pareto_front samples fronts. The tests cover values at z = 0, infinities for malformed
 * genotypes, and front sizes and shapes. They also compare results with pymoo through the
 * mo_oracle helpers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "data/mo_oracle_support.hpp"
#include "problems/wfg.hpp"

using namespace movra;
using core::BlockValues;
using core::Genotype;
using problems::Wfg;
using problems::WfgError;
using Vec = std::vector<double>;

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// Builds an instance from parameters the caller knows are valid; value() is taken without checking
// the result.
Wfg wfg(std::uint32_t which, std::size_t m, std::size_t k, std::size_t l) {
    return Wfg::make(which, m, k, l).value();
}

// One single-value float block per decision variable, the genotype shape Wfg reads.
Genotype scalars(const Vec& z) {
    Genotype g;
    for (double v : z) g.push_back(BlockValues::floats({v}));
    return g;
}

}  // namespace

// Each case breaks one rule, or several to show which one is reported first: m = 1 with k = l = 0
// reports m, and l = 0 on WFG2 reports the zero count. The order is which, m, k, l > 0, then an
// even l for WFG2 and WFG3.
TEST(WfgMake, RefusalsInCheckOrder) {
    struct Case {
        std::uint32_t which;
        std::size_t m, k, l;
        WfgError::Kind kind;
        std::string text;
    };
    const std::string which_text = "which must be one of 1..=9 (WFG1-WFG9, the full suite), got ";
    const std::string k_text =
        "k (number of position-related parameters) must be > 0 and divisible by m-1 (k % (m-1) == 0, "
        "Table 6), got ";
    const std::string odd_tail =
        "'s non-separable reduction pairs consecutive distance parameters (Table 6 / "
        "ExampleTransitions's WFG2_t2, `assert(l % 2 == 0)`), so l must be even; got l=5";
    const Case cases[] = {
        {0, 2, 4, 4, WfgError::Kind::WhichOutOfRange, which_text + "0"},
        {10, 2, 4, 4, WfgError::Kind::WhichOutOfRange, which_text + "10"},
        {1, 1, 4, 4, WfgError::Kind::TooFewObjectives, "m (number of objectives) must be >= 2, got 1"},
        {1, 1, 0, 0, WfgError::Kind::TooFewObjectives, "m (number of objectives) must be >= 2, got 1"},
        {1, 3, 5, 4, WfgError::Kind::BadPositionCount, k_text + "k=5 m=3"},
        {1, 3, 0, 4, WfgError::Kind::BadPositionCount, k_text + "k=0 m=3"},
        {6, 2, 4, 0, WfgError::Kind::ZeroDistanceCount,
         "l (number of distance-related parameters) must be > 0, got 0"},
        {2, 2, 4, 0, WfgError::Kind::ZeroDistanceCount,
         "l (number of distance-related parameters) must be > 0, got 0"},
        {2, 2, 4, 5, WfgError::Kind::OddDistanceCount, "WFG2" + odd_tail},
        {3, 2, 4, 5, WfgError::Kind::OddDistanceCount, "WFG3" + odd_tail},
    };
    for (const Case& c : cases) {
        auto r = Wfg::make(c.which, c.m, c.k, c.l);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), c.kind);
        EXPECT_EQ(r.error().display(), c.text);
    }
    // WFG4 accepts l = 5; its space has k + l = 9 float blocks, the last bounded by 18.
    const Wfg w4 = wfg(4, 2, 4, 5);
    ASSERT_EQ(w4.space().blocks().size(), 9u);
    EXPECT_EQ(w4.space().blocks()[8], core::Block::float_block(0.0, 18.0, 1));
}

TEST(WfgEval, ValuesAtZero) {
    // M = 2, k = 2, l = 2 and z = 0 (for WFG1: the distance values become 1
    // through s_linear, t = (0, 1), x = (0, 1), h = (0, 1)).
    for (std::uint32_t w : {1u, 7u, 8u}) EXPECT_EQ(wfg(w, 2, 2, 2).eval_one(Vec(4, 0.0)), (Vec{1.0, 5.0})) << w;
    for (std::uint32_t w : {2u, 3u, 6u})
        EXPECT_EQ(wfg(w, 2, 2, 2).eval_one(Vec(4, 0.0)), (Vec{0.6666666666666666, 4.666666666666667})) << w;
}

TEST(WfgEval, MalformedGenotypesGetInfinities) {
    const Wfg w = wfg(4, 3, 4, 2);
    Genotype shorter = scalars(Vec(5, 0.5));
    Genotype with_int = scalars(Vec(6, 0.5));
    with_int[3] = BlockValues::ints({0});
    Genotype two_values = scalars(Vec(6, 0.5));
    two_values[0] = BlockValues::floats({0.5, 0.5});
    // The genotype needs k + l = 6 float blocks of one value each; five blocks, an int block or a
    // two-value block each give M = 3 infinities, while a valid row in the same batch is scored
    // normally.
    const auto rows = w.evaluate_batch(std::vector<Genotype>{shorter, scalars(Vec(6, 0.7)), with_int, two_values});
    EXPECT_EQ(rows[0], Vec(3, kInf));
    EXPECT_EQ(rows[1], w.eval_one(Vec(6, 0.7)));
    EXPECT_EQ(rows[2], Vec(3, kInf));
    EXPECT_EQ(rows[3], Vec(3, kInf));
    // No constraint values are returned for WFG.
    EXPECT_FALSE(w.evaluate_constraints_batch(std::vector<Genotype>{scalars(Vec(6, 0.7))}).has_value());
}

TEST(WfgFront, PresenceSizesAndPoints) {
    // Zero points give an empty front, while WFG1 and WFG2 give no front at all for a positive
    // count.
    EXPECT_TRUE(wfg(1, 2, 4, 4).pareto_front(0)->empty());
    EXPECT_FALSE(wfg(1, 2, 4, 4).pareto_front(5).has_value());
    EXPECT_FALSE(wfg(2, 2, 4, 4).pareto_front(5).has_value());
    // WFG3's M = 2 front with 3 points runs from (0, 4) to (2, 0) in even steps.
    EXPECT_EQ(*wfg(3, 2, 4, 4).pareto_front(3), (core::Rows{{0.0, 4.0}, {1.0, 2.0}, {2.0, 0.0}}));
    for (double t : {0.0, 0.25, 0.6, 1.0}) {
        const Vec p = Wfg::wfg3_front_point(3, t);
        EXPECT_NEAR(p[0], t, 1e-15);
        EXPECT_NEAR(p[1], 2 * t, 1e-15);
        EXPECT_NEAR(p[2], 6 * (1 - t), 1e-15);
    }
    // 4 cos(pi/2) in double precision is a positive value too large to be snapped to 0.
    EXPECT_EQ(*wfg(4, 2, 4, 4).pareto_front(2), (core::Rows{{0.0, 4.0}, {2.0, 2.4492935982947064e-16}}));
    // Ten points over M = 3 give 16 rows, 4 × 4, while nine for WFG6 give 9.
    EXPECT_EQ(wfg(5, 3, 4, 4).pareto_front(10)->size(), 16u);
    EXPECT_EQ(wfg(6, 3, 4, 4).pareto_front(9)->size(), 9u);
    EXPECT_EQ(*wfg(9, 3, 4, 4).pareto_front(1), (core::Rows{{0.0, 0.0, 6.0}}));
    // The concave fronts lie on the sphere sum (f_m / 2m)^2 = 1.
    for (std::uint32_t w = 4; w <= 9; ++w)
        for (const Vec& p : mo_oracle::front(wfg(w, 3, 4, 4), 50)) {
            // For M = 3 the scales 2m are 2, 4 and 6, matching the divisors here.
            const double s = (p[0] / 2) * (p[0] / 2) + (p[1] / 4) * (p[1] / 4) + (p[2] / 6) * (p[2] / 6);
            EXPECT_NEAR(s, 1.0, 1e-14);
        }
}

// pymoo as the oracle, to 1e-9 relative. They agree to about 1e-14; near the
// optimum of the distance variables the deceptive and multi-modal shifts
// cancel to within 1e-10 of 0, and both sides snap that to exactly 0.
TEST(WfgOracle, ObjectivesMatchPymoo) { mo_oracle::expect_values_match("wfg"); }

// pymoo samples the fronts of WFG3 to WFG8 from Pareto-optimal decisions
// (WFG9: reference directions on the sphere); they lie on ours.
TEST(WfgOracle, FrontsCoverPymoos) { mo_oracle::expect_fronts_covered("wfg", 4e-4, 0.02); }
