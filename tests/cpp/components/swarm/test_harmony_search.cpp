// Harmony search: one harmony per call, each coordinate remembered (perhaps
// pitch-adjusted) or drawn within the bounds; the independent model; the
// per-coordinate bounds and the faults of the memory and the space.
#include <gtest/gtest.h>

#include <cmath>

#include "components/data/swarm2_cases.hpp"
#include "components/swarm/harmony_search.hpp"

using namespace movra;
using namespace movra::swarmtest;
using namespace movra::components;

TEST(Hs, MatchesTheIndependentModel) {
    for (const GoldenCase* c : golden_cases_of("gen/hs")) EXPECT_EQ(check_case(*c), "") << c->name;
}

TEST(Hs, SharesTheSwarmContract) { EXPECT_EQ(check_contract("gen/hs", 1), ""); }

// One stored value 2 on [-5, 5] (bandwidth 0.1): every value is 2, within
// 0.1 of it, or anywhere in [-5, 5]; all three kinds turn up. The draws per
// coordinate are 2 (random), 3 (remembered) or 4 (pitch-adjusted).
TEST(Hs, EachCoordinateIsRememberedAdjustedOrRandom) {
    const double column[] = {2.0};
    int kept = 0, adjusted = 0, random = 0;
    core::RngStream rng = core::RngStream::from_master(4, {0, 1});
    for (int k = 0; k < 2000; ++k) {
        const double v = hs_dim_step(column, rng, 0.9, 0.3, 0.1, -5.0, 5.0);
        if (v == 2.0) ++kept;
        else if (std::fabs(v - 2.0) <= 0.1) ++adjusted;
        else ++random;
        EXPECT_TRUE(v >= -5.0 && v < 5.0) << v;
    }
    // Shares 0.63, 0.27 and 0.1.
    EXPECT_NEAR(kept / 2000.0, 0.63, 0.05);
    EXPECT_NEAR(adjusted / 2000.0, 0.27, 0.05);
    EXPECT_NEAR(random / 2000.0, 0.10, 0.03);
}

TEST(Hs, OneHarmonyWhateverTheMemorySize) {
    std::vector<std::vector<double>> xs(100, std::vector<double>{1.0, 2.0});
    Harness h(box(2));
    core::Ctx ctx = h.ctx();
    const auto kids = HsGenerator{}.generate(population(xs, std::vector<double>(100, 0.0)), ctx);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(values(kids[0]).size(), 2u);
}

// Coordinate d takes entry d of the per-coordinate bounds: with a first
// block of one coordinate on [100, 101] and a second on [-1, 0], the second
// coordinate's random values fall in [-1, 0] and its bandwidth is 0.01.
TEST(Hs, CoordinatesTakeTheirOwnBlocksBounds) {
    const core::SearchSpace two =
        core::SearchSpace::checked({core::Block::float_block(100, 101, 1), core::Block::float_block(-1, 0, 1)});
    const core::Population pop = population({{100.5, -0.5}, {100.25, -0.25}}, {1, 2});
    Harness h(two, 9);
    for (int k = 0; k < 300; ++k) {
        core::Ctx ctx = h.ctx();
        const auto y = values(HsGenerator{}.generate(pop, ctx).at(0));
        EXPECT_TRUE((y[0] >= 99.99 && y[0] <= 101.0)) << y[0];
        EXPECT_TRUE((y[1] >= -1.0 && y[1] <= 0.0)) << y[1];
    }
}

TEST(Hs, FaultsOfTheMemoryAndTheSpace) {
    const core::SearchSpace mixed =
        core::SearchSpace::checked({core::Block::float_block(-1, 1, 2), core::Block::int_block(0, 3, 1)});
    Harness h(mixed);
    core::Ctx ctx = h.ctx();
    EXPECT_EQ(fault_text([&] { HsGenerator{}.generate(population({{0.0, 0.0}}, {1}), ctx); }),
              "internal error: entered unreachable code: gen/hs requires a float-only space "
              "(meta().supported_blocks)");
    // A stored harmony is checked when a value is taken from it: a short one
    // stops the first call that remembers from it.
    Harness ok(box(2));
    const core::Population short_one = population({{0.0, 0.0}, {1.0}}, {1, 2});
    std::string got = "no fault";
    for (int call = 0; call < 20 && got == "no fault"; ++call) {
        core::Ctx ctx2 = ok.ctx();
        got = fault_text([&] { HsGenerator{}.generate(short_one, ctx2); });
    }
    EXPECT_EQ(got, "index out of range: the len is 1 but the index is 1");
    // More coordinates than the space holds.
    Harness narrow(box(1));
    core::Ctx ctx3 = narrow.ctx();
    EXPECT_EQ(fault_text([&] { HsGenerator{}.generate(population({{0.0, 0.0}}, {1}), ctx3); }),
              "index out of range: the len is 1 but the index is 1");
}
