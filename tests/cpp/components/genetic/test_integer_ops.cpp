/*
 * Tests the integer genetic operators: the shared double-to-int64 rounding, bounds taken from the
 * search space, SBX crossover and polynomial mutation computed in doubles and rounded back, and
 * the SBX, PM and combined GA generators built on them. Fixed-seed RngStream copies serve as
 * models advanced by hand, so a test can prove how many draws a call made. Generator tests go
 * through from_params, so they also pin parameter check order, aliases, defaults, meta() and the
 * faults raised by generate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/data/ga_test_support.hpp"
#include "components/genetic/integer_ops.hpp"
#include "core/fault.hpp"

using namespace movra;
using components::GaIntGenerator;
using components::IntPmGenerator;
using components::Ints;
using components::IntSbxGenerator;
using core::Block;
using core::BlockValues;
using core::RngStream;
using core::SearchSpace;
using core::json::Object;
using core::json::Value;
using gatest::Harness;
using gatest::fault_text;
using gatest::population;
using gatest::refusal;

namespace {

// Wraps each Ints as a one-member ints block value.
core::Population int_pop(std::vector<Ints> members) {
    return gatest::one_block_pop(std::move(members), BlockValues::ints);
}

}  // namespace

// Ties go to even (2.5 to 2, -2.5 to -2), and 0.49999999999999994 must give 0, where floor(x +
// 0.5) would give 1. NaN gives 0, and values past the int64 range, infinities included, saturate
// to max or min.
TEST(RoundToInt, NearestTiesToEvenSaturating) {
    struct Case {
        double in;
        std::int64_t out;
    };
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // The last literal cannot be held exactly in a double and already reads as 2^53 before
    // round_to_int sees it.
    const Case cases[] = {
        {2.5, 2},    {3.5, 4},     {-2.5, -2},        {-3.5, -4},      {0.49999999999999994, 0},
        {1.4, 1},    {-1.6, -2},   {std::nan(""), 0}, {9.3e18, max},   {-9.3e18, min},
        {9223372036854775808.0, max}, {-9223372036854775808.0, min}, {INFINITY, max}, {-INFINITY, min},
        {9007199254740993.0, 9007199254740992},
    };
    for (const Case& c : cases) EXPECT_EQ(components::round_to_int(c.in), c.out) << c.in;
}

// Only the first block's bounds are used, copied once per dimension; a non-Int first block or an
// empty list is a Fault, not a refusal.
TEST(IntBounds, CopiesOfTheFirstBlocksBounds) {
    auto [lo, hi] = components::int_bounds({Block::int_block(-4, 9, 3), Block::binary(2)});
    EXPECT_EQ(lo, (Ints{-4, -4, -4}));
    EXPECT_EQ(hi, (Ints{9, 9, 9}));
    EXPECT_EQ(fault_text([] { components::int_bounds({Block::binary(2)}); }),
              "integer operators require a single Int block");
    EXPECT_THROW(components::int_bounds({}), core::Fault);
}

// With p_c 1 every pair is crossed, yet a coordinate where both parents hold 3 stays 3, and every
// child stays in [-5, 5].
TEST(SbxRoundPair, CrossedCoordinatesWithinBoundsEqualParentsUnchanged) {
    RngStream rng = RngStream::from_master(12, {});
    const Ints lo(4, -5), hi(4, 5);
    for (int rep = 0; rep < 300; ++rep) {
        auto [c1, c2] = components::sbx_round_pair(Ints{-5, 5, 0, 3}, Ints{5, -5, 1, 3}, lo, hi, 1.0, 1.0, rng);
        for (std::size_t i = 0; i < 4; ++i) {
            ASSERT_TRUE(c1[i] >= -5 && c1[i] <= 5);
            ASSERT_TRUE(c2[i] >= -5 && c2[i] <= 5);
        }
        EXPECT_EQ(c1[3], 3);
        EXPECT_EQ(c2[3], 3);
    }
    // p_c 0: copies, one draw.
    RngStream r0 = RngStream::from_master(12, {});
    // The model copy, advanced by one next_f64, proves that the uncrossed path still spends
    // exactly one draw.
    RngStream model = r0;
    auto [k1, k2] = components::sbx_round_pair(Ints{1, 2}, Ints{3, 4}, lo, hi, 15.0, 0.0, r0);
    EXPECT_EQ(k1, (Ints{1, 2}));
    EXPECT_EQ(k2, (Ints{3, 4}));
    model.next_f64();
    EXPECT_EQ(r0, model);
}

// Each result is the parent of the next round for 200 rounds, and the starting values include both
// bounds, 0 and 100.
TEST(PmRoundMutation, RoundTripsEveryValueAndStaysInBounds) {
    RngStream rng = RngStream::from_master(13, {});
    Ints x{0, 100, 50, 7};
    for (int rep = 0; rep < 200; ++rep) {
        components::pm_round_mutation(x, Ints(4, 0), Ints(4, 100), 1.0, 1.0, rng);
        for (std::int64_t v : x) ASSERT_TRUE(v >= 0 && v <= 100);
    }
    // Unmutated values above 2^53 still make the round trip through a double.
    Ints big{(std::int64_t{1} << 60) + 1};
    // 2^60 + 1 is not representable as a double, so even with p_m 0 it comes back as 2^60.
    components::pm_round_mutation(big, Ints{0}, Ints{std::int64_t{1} << 61}, 20.0, 0.0, rng);
    EXPECT_EQ(big[0], std::int64_t{1} << 60);
}

// Each case holds several bad values, and the error names the one checked first, which fixes the
// order: tournament_k, p_c, eta_c for SBX; eta_m, p_m for PM; eta_c, eta_m, p_m for the GA.
TEST(IntegerGenerators, ParameterChecksInOrder) {
    using C = core::ComponentError;
    struct Case {
        core::ComponentError got, want;
    };
    const Case cases[] = {
        {refusal<IntSbxGenerator>({{"tournament_k", 0}, {"eta_c", 0}}), C::invalid_param("gen/int-sbx", "tournament_k must be >= 1")},
        {refusal<IntSbxGenerator>({{"pc", 1.5}, {"eta_c", 0}}), C::invalid_param("gen/int-sbx", "p_c outside [0,1]: 1.5")},
        {refusal<IntSbxGenerator>({{"eta_c", 0}}), C::invalid_param("gen/int-sbx", "eta_c must be > 0: 0")},
        {refusal<IntSbxGenerator>({{"eta_c", std::nan("")}}), C::invalid_param("gen/int-sbx", "eta_c must be > 0: NaN")},
        {refusal<IntPmGenerator>({{"eta_m", -2}, {"p_m", 3.0}}), C::invalid_param("gen/int-pm", "eta_m must be > 0: -2")},
        {refusal<IntPmGenerator>({{"p_m", 3.0}}), C::invalid_param("gen/int-pm", "p_m outside [0,1]: 3")},
        {refusal<GaIntGenerator>({{"eta_c", 0.0}, {"eta_m", 0.0}}), C::invalid_param("gen/ga-int", "eta_c must be > 0: 0")},
        {refusal<GaIntGenerator>({{"eta_m", 0.0}, {"p_m", 2.0}}), C::invalid_param("gen/ga-int", "eta_m must be > 0: 0")},
        {refusal<GaIntGenerator>({{"p_m", -0.5}}), C::invalid_param("gen/ga-int", "p_m outside [0,1]: -0.5")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);

    EXPECT_EQ(GaIntGenerator::from_params(Value(Object{{"pc", 0.5}}))->p_c, 0.5);
    // A present p_c wins over pc even when it is not a number; it is then ignored and the default
    // 0.9 used.
    EXPECT_EQ(GaIntGenerator::from_params(Value(Object{{"p_c", "x"}, {"pc", 0.5}}))->p_c, 0.9);
    // A tournament_k of 3.0 is not taken, so k keeps its default of 2.
    EXPECT_EQ(GaIntGenerator::from_params(Value(Object{{"tournament_k", 3.0}}))->k, 2u);
    // A null p_m leaves the rate unset.
    EXPECT_FALSE(GaIntGenerator::from_params(Value(Object{{"p_m", nullptr}}))->p_m.has_value());
}

// The pair-based SBX and GA need two members and PM needs one; a second Int block is refused under
// each component's own name.
TEST(IntegerGenerators, MetaAndSpaceCheck) {
    const auto sbx = IntSbxGenerator::from_params(Value(Object{})).value();
    const auto pm = IntPmGenerator::from_params(Value(Object{})).value();
    const auto ga = GaIntGenerator::from_params(Value(Object{})).value();
    const core::Generator* gens[] = {&sbx, &pm, &ga};
    const std::uint64_t min_pop[] = {2, 1, 2};
    for (int i = 0; i < 3; ++i) {
        const core::ComponentMeta m = gens[i]->meta();
        EXPECT_EQ(m.min_pop, min_pop[i]);
        EXPECT_EQ(m.blocks, (std::vector<std::string>{"int"}));
        EXPECT_TRUE(gens[i]->validate_space(SearchSpace::checked({Block::int_block(0, 3, 2)})).has_value());
        auto r = gens[i]->validate_space(SearchSpace::checked({Block::int_block(0, 3, 2), Block::int_block(0, 3, 2)}));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(),
                  core::ComponentError::invalid_param(std::string(m.name), "integer operators require a single Int block"));
    }
}

// A float value in an Int space faults on the value, while an Int population under a Float space
// faults on the space.
TEST(IntegerGenerators, OneMemberAndFaults) {
    Harness h(SearchSpace::checked({Block::int_block(0, 9, 3)}), 2);
    const auto pm = IntPmGenerator::from_params(Value(Object{})).value();
    EXPECT_EQ(pm.generate(int_pop({{1, 2, 3}}), h.ctx).size(), 1u);
    EXPECT_TRUE(pm.generate(core::Population{}, h.ctx).empty());
    const auto sbx = IntSbxGenerator::from_params(Value(Object{})).value();
    EXPECT_EQ(fault_text([&] { sbx.generate(int_pop({{1, 2, 3}}), h.ctx); }),
              "gen/int-sbx requires a population of at least 2 (pop_size=1)");
    const auto ga = GaIntGenerator::from_params(Value(Object{})).value();
    EXPECT_EQ(fault_text([&] { ga.generate(int_pop({{1, 2, 3}}), h.ctx); }),
              "gen/ga-int requires a population of at least 2 (pop_size=1)");
    const core::Population floats = population({{BlockValues::floats({1})}, {BlockValues::floats({2})}}, {0, 0});
    EXPECT_EQ(fault_text([&] { ga.generate(floats, h.ctx); }), "integer operators require an Int block value");
    Harness wrong(SearchSpace::checked({Block::float_block(0, 9, 3)}), 2);
    EXPECT_EQ(fault_text([&] { ga.generate(int_pop({{1, 2, 3}, {1, 2, 3}}), wrong.ctx); }),
              "integer operators require a single Int block");
}
