// Flower pollination: the independent model, and flowers that stay put when
// the differences they are moved by vanish.
#include <gtest/gtest.h>

#include "components/data/swarm2_cases.hpp"
#include "components/swarm/flower_pollination.hpp"

using namespace movra;
using namespace movra::swarmtest;
using namespace movra::components;

TEST(Fpa, MatchesTheIndependentModel) {
    for (const GoldenCase* c : golden_cases_of("gen/fpa")) EXPECT_EQ(check_case(*c), "") << c->name;
}

TEST(Fpa, SharesTheSwarmContract) { EXPECT_EQ(check_contract("gen/fpa", 2), ""); }

// Every flower on the best flower's position: global moves scale x - b = 0,
// local ones x_j - x_k = 0, so nothing moves, whatever is drawn.
TEST(Fpa, FlowersOnOnePointStayThere) {
    const core::Population pop = population({{1.0, -2.0}, {1.0, -2.0}, {1.0, -2.0}}, {3, 1, 2});
    Harness h(box(2), 12);
    for (int call = 0; call < 30; ++call) {
        core::Ctx ctx = h.ctx();
        for (const auto& kid : FpaGenerator{}.generate(pop, ctx)) EXPECT_EQ(values(kid), (std::vector<double>{1.0, -2.0}));
    }
}

// With two flowers local pollination moves each by ±(x_0 - x_1)·ε, the
// partners being (0, 1) or (1, 0); the rejected partner draws are consumed.
TEST(Fpa, TwoFlowersPollinateFromEachOther) {
    const core::Population pop = population({{0.0}, {1.0}}, {1, 2});
    Harness h(box(1), 3);
    int local = 0;
    for (int call = 0; call < 50; ++call) {
        core::RngStream peek = h.rng;
        core::Ctx ctx = h.ctx();
        const auto kids = FpaGenerator{}.generate(pop, ctx);
        // Replay flower 0's draws.
        if (peek.next_f64() > 0.8) continue;
        ++local;
        const double eps = peek.next_f64();
        const std::uint64_t j = peek.next_below(2);
        const double want = j == 0 ? (0.0 - 1.0) * eps + 0.0 : (1.0 - 0.0) * eps + 0.0;
        EXPECT_EQ(values(kids[0])[0], want);
    }
    EXPECT_GT(local, 25);
}
