// The sine cosine algorithm against the independent model, and its standstill
// once the budget is spent.
#include <gtest/gtest.h>

#include "components/data/swarm2_cases.hpp"
#include "components/swarm/sine_cosine.hpp"

using namespace movra;
using namespace movra::swarmtest;
using namespace movra::components;

TEST(Sca, MatchesTheIndependentModel) {
    for (const GoldenCase* c : golden_cases_of("gen/sca")) EXPECT_EQ(check_case(*c), "") << c->name;
}

TEST(Sca, SharesTheSwarmContract) { EXPECT_EQ(check_contract("gen/sca", 2), ""); }

// t = 1: r1 = 0, every member stays (the best too), still drawing 3 per coordinate.
TEST(Sca, ASpentBudgetMovesNothing) {
    const core::Population pop = population({{1.5, -2.0}, {0.25, 3.0}, {-4.0, 0.5}}, {3, 1, 2});
    Harness h(box(2), 11, 30);
    h.eval.evals_used = 30;
    core::RngStream expected = h.rng;
    for (int k = 0; k < 3 * 3 * 2; ++k) expected.next_u64();
    core::Ctx ctx = h.ctx();
    const auto kids = ScaGenerator{}.generate(pop, ctx);
    ASSERT_EQ(kids.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(values(kids[i]), values(pop.individuals[i]));
    EXPECT_EQ(h.rng, expected);
}
