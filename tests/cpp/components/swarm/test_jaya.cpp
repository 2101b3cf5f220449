// Jaya: the worked move, the choice of best and worst, the coefficients
// shared by the whole call, and the independent model.
#include <gtest/gtest.h>

#include "components/data/swarm2_cases.hpp"
#include "components/swarm/jaya.hpp"

using namespace movra;
using namespace movra::swarmtest;
using namespace movra::components;

TEST(Jaya, MatchesTheIndependentModel) {
    for (const GoldenCase* c : golden_cases_of("gen/jaya")) EXPECT_EQ(check_case(*c), "") << c->name;
}

TEST(Jaya, SharesTheSwarmContract) { EXPECT_EQ(check_contract("gen/jaya", 2), ""); }

TEST(Jaya, WorkedMoves) {
    struct Row {
        double x, best, worst, r1, r2, want;
    };
    const Row rows[] = {
        {2.0, 1.0, 5.0, 0.5, 0.25, 0.75},
        {-2.0, 1.0, 5.0, 0.5, 0.25, -3.25},  // |x| in both terms
        {0.0, 0.0, 0.0, 0.9, 0.1, 0.0},
        {3.0, 3.0, 3.0, 0.0, 0.0, 3.0},
    };
    for (const Row& r : rows) EXPECT_EQ(jaya_move(r.x, r.best, r.worst, r.r1, r.r2), r.want) << r.x;
}

// Members sit at 1, 10, 100, 1000 and 0; the offspring of the one at 0 is
// (B·r1 + 0) - W·r2 with r1, r2 the call's first two draws, which names B and W.
TEST(Jaya, BestAndWorstByTheFitnessOrder) {
    struct Row {
        const char* label;
        std::vector<double> fitness;
        std::size_t best, worst;
    };
    const Row rows[] = {
        {"all equal", {2, 2, 2, 2, 2}, 0, 4},
        {"worst ties take the last", {3, 1, 3, 0.5, 2}, 3, 2},
        {"NaN is the worst", {kNaN, 1, 5, 0.5, 2}, 3, 0},
        {"a negative NaN too", {-kNaN, 1, 5, 0.5, 2}, 3, 0},
        {"-0 before +0", {0.0, -0.0, 0.0, -1.0, 0.0}, 3, 4},
    };
    const std::vector<std::vector<double>> xs = {{1.0}, {10.0}, {100.0}, {1000.0}, {0.0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Harness h(box(1, -2000, 2000), 5);
        core::RngStream peek = h.rng;
        const double r1 = peek.next_f64();
        const double r2 = peek.next_f64();
        core::Ctx ctx = h.ctx();
        const auto kids = JayaGenerator{}.generate(population(xs, r.fitness), ctx);
        const double want = ((xs[r.best][0] - 0.0) * r1 + 0.0) - (xs[r.worst][0] - 0.0) * r2;
        EXPECT_EQ(values(kids[4])[0], want);
    }
}

// Two draws per coordinate, all before any move: members at the same
// position get the same offspring.
TEST(Jaya, CoefficientsAreSharedByTheCall) {
    const core::Population pop = population({{1.0, 2.0}, {-1.0, 0.5}, {1.0, 2.0}}, {1, 3, 2});
    Harness h(box(2), 8);
    core::RngStream expected = h.rng;
    for (int k = 0; k < 4; ++k) expected.next_u64();
    core::Ctx ctx = h.ctx();
    const auto kids = JayaGenerator{}.generate(pop, ctx);
    EXPECT_EQ(values(kids[0]), values(kids[2]));
    EXPECT_EQ(h.rng, expected);
}
