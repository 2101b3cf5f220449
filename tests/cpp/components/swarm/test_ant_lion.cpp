// The ant lion optimiser: the shrink ratio's steps, the walk plan, the
// roulette on inverted fitness, walks kept as their range and one value, the
// bounded walk around a centre, and the generator against the independent
// model.
#include <gtest/gtest.h>

#include <algorithm>

#include "components/data/swarm2_cases.hpp"
#include "components/swarm/ant_lion.hpp"

using namespace movra;
using namespace movra::swarmtest;
using namespace movra::components;

TEST(Alo, MatchesTheIndependentModel) {
    for (const GoldenCase* c : golden_cases_of("gen/alo")) EXPECT_EQ(check_case(*c), "") << c->name;
}

TEST(Alo, SharesTheSwarmContract) { EXPECT_EQ(check_contract("gen/alo", 2), ""); }

// Every band starts just above its lower edge.
TEST(Alo, RatioSteps) {
    struct Row {
        double e, ratio;
    };
    const Row rows[] = {
        {0.0, 1.0},
        {0.1, 1.0},
        {0.2, 21.0},
        {0.5, 51.0},
        {0.5000001, 1000.0 * 0.5000001 + 1.0},
        {0.75, 1000.0 * 0.75 + 1.0},
        {0.8, 10000.0 * 0.8 + 1.0},
        {0.9, 10000.0 * 0.9 + 1.0},
        {0.92, 100000.0 * 0.92 + 1.0},
        {0.95, 100000.0 * 0.95 + 1.0},
        {0.96, 1000000.0 * 0.96 + 1.0},
        {3.0, 3000001.0},
        {kNaN, 1.0},
    };
    for (const Row& r : rows) EXPECT_EQ(components::alo_ratio(r.e), r.ratio) << r.e;
}

TEST(Alo, WalkPlan) {
    struct Row {
        std::uint64_t budget, n, iteration;
        AloSchedule plan;
    };
    const Row rows[] = {
        {100, 10, 0, {10, 1, 21.0}},       // e = 0.2
        {19, 10, 0, {1, 1, 2000001.0}},    // budget below 2n: T = 1
        {5, 10, 0, {1, 1, 2000001.0}},     // floor 0 raised to 1
        {1000, 10, 3, {100, 4, 1.0}},      // e = 0.05
        {1000, 10, 99, {100, 100, 1010001.0}},
        {1000, 10, 500, {100, 100, 1000000.0 * 5.02 + 1.0}},  // k* stays at T
    };
    for (const Row& r : rows)
        EXPECT_EQ(components::alo_schedule(r.budget, r.n, r.iteration), r.plan) << r.budget << " " << r.iteration;
}

TEST(Alo, RouletteWeightsInvertTheFitness) {
    struct Row {
        const char* label;
        std::vector<double> fitness, weights;
    };
    const Row rows[] = {
        {"all positive: 1/f", {1, 2, 4}, {1, 0.5, 0.25}},
        {"else shifted by 1 - min", {-1, 0, 3}, {1.0 / 1.0, 1.0 / 2.0, 1.0 / 5.0}},
        {"all +inf", {kInf, kInf}, {0, 0}},
        {"NaN weighs nothing and is left out of the min", {kNaN, 2, 4}, {0, 0.5, 0.25}},
        {"all NaN", {kNaN, kNaN}, {0, 0}},
    };
    for (const Row& r : rows) EXPECT_EQ(components::alo_weights(r.fitness), r.weights) << r.label;
}

TEST(Alo, RouletteTakesTheFirstSumAboveTheThreshold) {
    struct Row {
        std::vector<double> weights;
        double u;
        std::size_t pick;
    };
    const Row rows[] = {
        {{1, 0.5, 0.25}, 0.5, 0},     // threshold 0.875, sums 1, 1.5, 1.75
        {{1, 0.5, 0.25}, 0.6, 1},     // threshold 1.05
        {{1, 0.5, 0.25}, 0.99, 2},
        {{1, 0.5, 0.25}, 0.0, 0},
        {{0, 0, 3}, 0.0, 2},          // strictly above 0
        {{}, 0.5, 0},
        {{0, 0}, 0.5, 0},
        {{1, kNaN, 1}, 0.9, 0},       // NaN total: none is above
    };
    for (const Row& r : rows) EXPECT_EQ(components::alo_roulette_select(r.weights, r.u), r.pick) << r.u;
}

// A step goes up exactly when the output's uniform real is above 0.5.
TEST(Alo, StepCoinIsTheUniformAboveOneHalf) {
    const std::uint64_t outputs[] = {0,
                                     0x7FFFFFFFFFFFFFFFull,
                                     0x8000000000000000ull,
                                     0x80000000000007FFull,
                                     0x8000000000000800ull,
                                     0x8000000000000801ull,
                                     0xFFFFFFFFFFFFFFFFull};
    for (std::uint64_t x : outputs) {
        const double u = static_cast<double>(x >> 11) * 0x1.0p-53;
        EXPECT_EQ(components::alo_step_up(x), u > 0.5) << std::hex << x;
    }
}

// The walk against the stored walk built from the uniform reals of the same
// stream: lowest and highest value (0 included) and the value after `at`.
TEST(Alo, WalkKeepsItsRangeAndOneValue) {
    struct Row {
        std::uint64_t steps, at;
    };
    const Row rows[] = {{1, 1}, {1, 0}, {7, 3}, {40, 40}, {1000, 1}, {1000, 999}};
    for (const Row& r : rows) {
        for (std::uint64_t seed = 0; seed < 5; ++seed) {
            core::RngStream rng = core::RngStream::from_master(seed, {8});
            core::RngStream copy = rng;
            const WalkRange got = components::alo_walk(rng, r.steps, r.at);
            std::vector<double> walk = {0.0};
            for (std::uint64_t j = 0; j < r.steps; ++j) walk.push_back(walk.back() + (copy.next_f64() > 0.5 ? 1.0 : -1.0));
            const double low = *std::min_element(walk.begin(), walk.end());
            const double high = *std::max_element(walk.begin(), walk.end());
            EXPECT_EQ(static_cast<double>(got.low), low);
            EXPECT_EQ(static_cast<double>(got.high), high);
            EXPECT_EQ(static_cast<double>(got.at), walk[r.at]);
            EXPECT_EQ(rng, copy);
        }
    }
    core::RngStream rng = core::RngStream::from_master(1, {8});
    EXPECT_EQ(fault_text([&] { components::alo_walk(rng, 3, 4); }),
              "index out of range: the len is 4 but the index is 4");
}

// lo = -5, hi = 5, I = 1, centre 0: the two signs drawn first set the box
// [c, d'] = [∓5, ±5]. U1 < 0.5 and U2 >= 0.5 give [-5, 5]; both >= 0.5
// collapse it onto 5; U1 >= 0.5 and U2 < 0.5 invert it. With one step
// (T = 1) every coordinate is c (a step down) or (d' - c) + c (a step up).
TEST(Alo, WalkAroundMapsOntoTheDrawnBox) {
    const components::swarm::Bounds bounds{-5.0, 5.0};
    const std::vector<double> centre(4, 0.0);
    int seen[2][2] = {{0, 0}, {0, 0}};
    for (std::uint64_t seed = 0; seed < 64; ++seed) {
        core::RngStream rng = core::RngStream::from_master(seed, {9});
        core::RngStream peek = rng;
        const bool low_up = peek.next_f64() >= 0.5;
        const bool high_up = peek.next_f64() >= 0.5;
        const double c = low_up ? 5.0 : -5.0;
        const double top = high_up ? 5.0 : -5.0;
        std::vector<double> out(4);
        components::alo_walk_around(centre, bounds, AloSchedule{1, 1, 1.0}, rng, out);
        for (double v : out) {
            const bool up = components::alo_step_up(peek.next_u64());
            EXPECT_EQ(v, up ? (top - c) + c : c) << seed;
        }
        EXPECT_EQ(rng, peek);
        ++seen[low_up][high_up];

        // A longer walk stays between the two ends of its box.
        const double c2 = peek.next_f64() >= 0.5 ? 5.0 : -5.0;
        const double top2 = peek.next_f64() >= 0.5 ? 5.0 : -5.0;
        std::vector<double> wide(4);
        components::alo_walk_around(centre, bounds, AloSchedule{40, 10, 1.0}, rng, wide);
        for (double v : wide) EXPECT_TRUE(v >= std::min(c2, top2) && v <= std::max(c2, top2)) << v;
    }
    for (auto& row : seen)
        for (int count : row) EXPECT_GT(count, 0);

    // The ratio divides the bounds themselves: I = 10 gives the box [-0.5, 0.5]
    // around the centre at most.
    core::RngStream rng = core::RngStream::from_master(3, {9});
    std::vector<double> out(4);
    const std::vector<double> away(4, 100.0);
    components::alo_walk_around(away, bounds, AloSchedule{40, 10, 10.0}, rng, out);
    for (double v : out) EXPECT_TRUE(v >= 99.5 && v <= 100.5) << v;

    EXPECT_EQ(fault_text([&] { components::alo_walk_around(std::vector<double>(3, 0.0), bounds, AloSchedule{}, rng, out); }),
              "index out of range: the len is 3 but the index is 3");
}

// D comes from the space's first block, not from the members; a first block
// of another kind is a fault.
TEST(Alo, DimensionAndBoundsComeFromTheSpace) {
    const core::Population pop = population({{1.0, 2.0, 3.0}, {0.0, 0.0, 0.0}}, {2, 1});
    Harness h(box(2), 4, 100);
    core::Ctx ctx = h.ctx();
    for (const auto& kid : components::AloGenerator{}.generate(pop, ctx)) EXPECT_EQ(values(kid).size(), 2u);

    Harness wide(box(4), 4, 100);
    core::Ctx wctx = wide.ctx();
    EXPECT_EQ(fault_text([&] { components::AloGenerator{}.generate(pop, wctx); }),
              "index out of range: the len is 3 but the index is 3");
    Harness ints(core::SearchSpace::checked({core::Block::int_block(0, 3, 2)}));
    core::Ctx ictx = ints.ctx();
    EXPECT_EQ(fault_text([&] { components::AloGenerator{}.generate(pop, ictx); }),
              "internal error: entered unreachable code");
}
