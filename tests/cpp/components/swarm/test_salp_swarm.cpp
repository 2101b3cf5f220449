// Salp swarm: leaders around the food source, followers down the chain, the
// shrinking box, and the independent model.
#include <gtest/gtest.h>

#include <cmath>

#include "components/data/swarm2_cases.hpp"
#include "components/swarm/salp_swarm.hpp"

using namespace movra;
using namespace movra::swarmtest;
using namespace movra::components;

TEST(Ssa, MatchesTheIndependentModel) {
    for (const GoldenCase* c : golden_cases_of("gen/ssa")) EXPECT_EQ(check_case(*c), "") << c->name;
}

TEST(Ssa, SharesTheSwarmContract) { EXPECT_EQ(check_contract("gen/ssa", 2), ""); }

// floor(n/2) leaders draw two per coordinate; each follower is the midpoint
// of its own position and the new position before it.
TEST(Ssa, LeadersDrawFollowersChain) {
    for (std::size_t n : {2u, 3u, 5u}) {
        SCOPED_TRACE(n);
        std::vector<std::vector<double>> xs;
        std::vector<double> f;
        for (std::size_t i = 0; i < n; ++i) {
            xs.push_back({static_cast<double>(i), -static_cast<double>(i)});
            f.push_back(static_cast<double>(n - i));
        }
        Harness h(box(2), 3, 100);
        core::RngStream expected = h.rng;
        for (std::size_t k = 0; k < 2 * 2 * (n / 2); ++k) expected.next_u64();
        core::Ctx ctx = h.ctx();
        const auto kids = SsaGenerator{}.generate(population(xs, f), ctx);
        EXPECT_EQ(h.rng, expected);
        for (std::size_t j = n / 2; j < n; ++j)
            for (std::size_t d = 0; d < 2; ++d)
                EXPECT_EQ(values(kids[j])[d], (xs[j][d] + values(kids[j - 1])[d]) * 0.5);
    }
}

// t = 1: c1 = 2e^-16, so leaders land within 1.2e-6 of the food source.
TEST(Ssa, ASpentBudgetPutsLeadersOnTheFood) {
    const core::Population pop = population({{1.0, 2.0}, {-1.0, 0.5}, {3.0, -2.0}, {0.0, 4.0}}, {2, 1, 3, 4});
    Harness h(box(2), 1, 100);
    h.eval.evals_used = 100;
    core::Ctx ctx = h.ctx();
    const auto kids = SsaGenerator{}.generate(pop, ctx);
    for (std::size_t j = 0; j < 2; ++j) {
        EXPECT_NEAR(values(kids[j])[0], -1.0, 1.2e-6);
        EXPECT_NEAR(values(kids[j])[1], 0.5, 1.2e-6);
    }
}

TEST(Ssa, ANonFloatFirstBlockIsAFault) {
    Harness h(core::SearchSpace::checked({core::Block::int_block(0, 3, 1)}));
    core::Ctx ctx = h.ctx();
    EXPECT_EQ(fault_text([&] { SsaGenerator{}.generate(population({{0.0}, {1.0}}, {1, 2}), ctx); }),
              "internal error: entered unreachable code: gen/ssa only supports float blocks");
}
