// The firefly algorithm: offspring in rank order, moves only towards
// strictly brighter fireflies, the attraction and step scale, and the
// independent model.
#include <gtest/gtest.h>

#include "components/data/swarm2_cases.hpp"
#include "components/swarm/firefly.hpp"

using namespace movra;
using namespace movra::swarmtest;
using namespace movra::components;

namespace {

// The generator's offspring and the number of stream outputs it took.
struct Outcome {
    std::vector<std::vector<double>> kids;
    std::uint64_t draws = 0;
};

Outcome run(const core::Population& pop, std::uint64_t budget = 100, std::uint64_t used = 0) {
    Harness h(box(2), 6, budget);
    h.eval.evals_used = used;
    core::RngStream before = h.rng;
    core::Ctx ctx = h.ctx();
    Outcome out;
    for (const auto& kid : FaGenerator{}.generate(pop, ctx)) out.kids.push_back(values(kid));
    while (!(before == h.rng) && out.draws < 1000) {
        before.next_u64();
        ++out.draws;
    }
    return out;
}
}  // namespace

TEST(Fa, MatchesTheIndependentModel) {
    for (const GoldenCase* c : golden_cases_of("gen/fa")) EXPECT_EQ(check_case(*c), "") << c->name;
}

TEST(Fa, SharesTheSwarmContract) { EXPECT_EQ(check_contract("gen/fa", 2), ""); }

// Offspring come back by ascending parent fitness; the brightest is returned
// as it was. Each strictly brighter firefly costs D draws.
TEST(Fa, OffspringAreInRankOrder) {
    struct Row {
        const char* label;
        std::vector<double> fitness;
        std::vector<std::size_t> order;  // parent of each offspring
        std::vector<bool> moved;
        std::uint64_t draws;
    };
    const Row rows[] = {
        {"two, listed dimmer first", {2, 1}, {1, 0}, {false, true}, 2},
        {"all equal: nothing moves", {3, 3, 3}, {0, 1, 2}, {false, false, false}, 0},
        {"-0 and +0 do not attract", {0.0, -0.0}, {1, 0}, {false, false}, 0},
        {"NaN is the dimmest: drawn to all, attracts none", {kNaN, 2, 1}, {2, 1, 0}, {false, true, true}, 6},
        {"ties attract neither way", {1, 2, 2}, {0, 1, 2}, {false, true, true}, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        std::vector<std::vector<double>> xs;
        for (std::size_t i = 0; i < r.fitness.size(); ++i) xs.push_back({static_cast<double>(i), 1.0});
        const Outcome out = run(population(xs, r.fitness));
        ASSERT_EQ(out.kids.size(), r.order.size());
        for (std::size_t k = 0; k < r.order.size(); ++k)
            EXPECT_EQ(out.kids[k] != xs[r.order[k]], r.moved[k]) << k;
        EXPECT_EQ(out.draws, r.draws);
    }
}

// Coincident with the brighter one (r² = 0): β = 1 and the firefly lands on
// it plus the random step ((U - 0.5)·0.5)·10.
TEST(Fa, ACoincidentFireflyLandsOnTheBrighterOnePlusItsStep) {
    const core::Population pop = population({{1.0, 2.0}, {1.0, 2.0}}, {2, 1});
    Harness h(box(2), 6, 100);
    core::RngStream peek = h.rng;
    core::Ctx ctx = h.ctx();
    const auto kids = FaGenerator{}.generate(pop, ctx);
    EXPECT_EQ(values(kids[0]), (std::vector<double>{1.0, 2.0}));
    const double u0 = peek.next_f64(), u1 = peek.next_f64();
    EXPECT_EQ(values(kids[1])[0], (1.0 * 1.0 + 1.0 * 0.0) + ((u0 - 0.5) * 0.5) * 10.0);
    EXPECT_EQ(values(kids[1])[1], (2.0 * 1.0 + 2.0 * 0.0) + ((u1 - 0.5) * 0.5) * 10.0);
}

TEST(Fa, AttractionAndStepScale) {
    EXPECT_EQ(fa_attraction(0.0), 1.0);
    EXPECT_NEAR(fa_attraction(50.0), 0.2, 1e-20);
    EXPECT_EQ(fa_step_scale(0.0), 0.5);
    EXPECT_EQ(fa_step_scale(1.0), 0.5 * (1.0 / 9000.0));
    EXPECT_EQ(FaGenerator::kDecay, 0.00011111111111111112);
}

// D = 0: nothing is drawn; the offspring are empty vectors in rank order.
TEST(Fa, NoCoordinatesNoDraws) {
    const Outcome out = run(population({{}, {}}, {2, 1}));
    EXPECT_EQ(out.kids, (std::vector<std::vector<double>>{{}, {}}));
    EXPECT_EQ(out.draws, 0u);
}

TEST(Fa, ANonFloatFirstBlockIsAFault) {
    Harness h(core::SearchSpace::checked({core::Block::int_block(0, 3, 1)}));
    core::Ctx ctx = h.ctx();
    EXPECT_EQ(fault_text([&] { FaGenerator{}.generate(population({{0.0}, {1.0}}, {1, 2}), ctx); }),
              "internal error: entered unreachable code: gen/fa only supports float blocks");
}
