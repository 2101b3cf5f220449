// The grey wolf optimiser: its draws and moves against the independent
// model, the choice of leaders by the fitness order, and the pack's pull to
// the leaders' mean once the budget is spent.
#include <gtest/gtest.h>

#include "components/data/swarm2_cases.hpp"
#include "components/swarm/grey_wolf.hpp"

using namespace movra;
using namespace movra::swarmtest;
using namespace movra::components;

TEST(Gwo, MatchesTheIndependentModel) {
    for (const GoldenCase* c : golden_cases_of("gen/gwo")) EXPECT_EQ(check_case(*c), "") << c->name;
}

TEST(Gwo, SharesTheSwarmContract) { EXPECT_EQ(check_contract("gen/gwo", 3), ""); }

// With the budget spent a = 0, so every wolf lands on the mean of the three
// leaders: the offspring name them. Member i sits at 2^i.
TEST(Gwo, LeadersAreTheThreeBestByTheFitnessOrder) {
    struct Row {
        const char* label;
        std::vector<double> fitness;
        std::size_t alpha, beta, delta;
    };
    const Row rows[] = {
        {"ties keep the lower index", {5, 1, 1, 3}, 1, 2, 3},
        {"NaN of either sign ranks last", {kNaN, 2, -kNaN, 1, kInf}, 3, 1, 4},
        {"-0 before +0", {0.0, 7, -0.0, 0.0}, 2, 0, 3},
        {"exactly three: all lead", {3, 2, 1}, 2, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        std::vector<std::vector<double>> xs;
        for (std::size_t i = 0; i < r.fitness.size(); ++i) xs.push_back({static_cast<double>(1u << i)});
        Harness h(box(1, -100, 100), 7, 50);
        h.eval.evals_used = 50;
        core::Ctx ctx = h.ctx();
        const auto kids = GwoGenerator{}.generate(population(xs, r.fitness), ctx);
        const double mean = (((0.0 + xs[r.alpha][0]) + xs[r.beta][0]) + xs[r.delta][0]) / 3.0;
        ASSERT_EQ(kids.size(), r.fitness.size());
        for (const auto& kid : kids) EXPECT_EQ(values(kid), std::vector<double>{mean});
    }
}

// The three points are summed from +0, so leaders all at -0 give +0.
TEST(Gwo, ANewCoordinateIsNeverNegativeZero) {
    Harness h(box(1), 2, 10);
    h.eval.evals_used = 10;
    core::Ctx ctx = h.ctx();
    const auto kids = GwoGenerator{}.generate(population({{-0.0}, {-0.0}, {-0.0}}, {1, 2, 3}), ctx);
    for (const auto& kid : kids) EXPECT_TRUE(same_bits(values(kid)[0], 0.0));
}
