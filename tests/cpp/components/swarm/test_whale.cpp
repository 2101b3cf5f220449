// Whale optimisation against the independent model; a whale on the best
// position stays there, and with the budget spent the encircling whales land
// on the best.
#include <gtest/gtest.h>

#include <cmath>

#include "components/data/swarm2_cases.hpp"
#include "components/swarm/whale.hpp"

using namespace movra;
using namespace movra::swarmtest;
using namespace movra::components;

TEST(Woa, MatchesTheIndependentModel) {
    for (const GoldenCase* c : golden_cases_of("gen/woa")) EXPECT_EQ(check_case(*c), "") << c->name;
}

TEST(Woa, SharesTheSwarmContract) { EXPECT_EQ(check_contract("gen/woa", 2), ""); }

// A whale on the best position stays there in the spiral (|b - x| = 0), and
// in the encircling move too when the best sits at the origin
// (|C·0 - 0| = 0). Searching (|A| >= 1, only while a > 1) would move it, so
// the budget is past half.
TEST(Woa, AWhaleOnTheBestStaysThere) {
    const core::Population pop = population({{0.0, 0.0}, {0.0, 0.0}, {3.0, 4.0}}, {0.5, 0.5, 9.0});
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        Harness h(box(2), seed, 100);
        h.eval.evals_used = 60;
        core::Ctx ctx = h.ctx();
        const auto kids = WoaGenerator{}.generate(pop, ctx);
        EXPECT_EQ(values(kids[1]), (std::vector<double>{0.0, 0.0})) << seed;
    }
}

// t = 1: A = 0, so a whale with p < 0.5 lands exactly on the best; a spiral
// whale lies on the line through it and the best.
TEST(Woa, ASpentBudgetEncirclesOntoTheBest) {
    const core::Population pop = population({{2.0, 1.0}, {0.5, 0.5}, {-3.0, 2.0}, {4.0, -1.0}}, {4, 1, 3, 2});
    std::size_t landed = 0;
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        Harness h(box(2), seed, 10);
        h.eval.evals_used = 10;
        core::Ctx ctx = h.ctx();
        const auto kids = WoaGenerator{}.generate(pop, ctx);
        for (std::size_t i = 0; i < kids.size(); ++i) {
            const auto& y = values(kids[i]);
            if (y == std::vector<double>{0.5, 0.5}) {
                ++landed;
                continue;
            }
            // Spiral: each coordinate is best + cos·e^l·|best - x|, one factor for both.
            const auto& x = values(pop.individuals[i]);
            const double f0 = (y[0] - 0.5) / std::fabs(0.5 - x[0]);
            const double f1 = (y[1] - 0.5) / std::fabs(0.5 - x[1]);
            EXPECT_NEAR(f0, f1, 1e-12) << seed << " " << i;
        }
    }
    EXPECT_GT(landed, 20u);
}
