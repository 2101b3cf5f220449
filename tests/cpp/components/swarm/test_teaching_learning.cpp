// Teaching-learning-based optimisation: the class mean, the teaching factor,
// the learner's partner and direction, and both phases against the
// independent model.
#include <gtest/gtest.h>

#include "components/data/swarm2_cases.hpp"
#include "components/swarm/teaching_learning.hpp"

using namespace movra;
using namespace movra::swarmtest;
using namespace movra::components;

TEST(Tlbo, MatchesTheIndependentModel) {
    for (const char* kind : {"gen/tlbo-teacher", "gen/tlbo-learner"})
        for (const GoldenCase* c : golden_cases_of(kind)) EXPECT_EQ(check_case(*c), "") << c->name;
}

TEST(Tlbo, SharesTheSwarmContract) {
    EXPECT_EQ(check_contract("gen/tlbo-teacher", 2), "");
    EXPECT_EQ(check_contract("gen/tlbo-learner", 2), "");
}

TEST(Tlbo, ClassMean) {
    const core::Population pop = population({{0.0, 1.0}, {2.0, 1.0}, {4.0, -5.0}}, {1, 2, 3});
    EXPECT_EQ(class_mean(pop, 2), (std::vector<double>{2.0, -1.0}));
    EXPECT_EQ(class_mean(pop, 1), (std::vector<double>{2.0}));
}

// Members at 0 and 2 with fitness 1 and 5: mean 1, teacher at 0. Learner 1
// moves by U·(0 - TF·1): TF = 1 and TF = 2 both turn up across seeds.
TEST(Tlbo, TeachingFactorScalesThePullFromTheMean) {
    const core::Population pop = population({{0.0}, {2.0}}, {1, 5});
    bool seen[3] = {false, false, false};
    for (std::uint64_t seed = 0; seed < 16; ++seed) {
        Harness h(box(1), seed);
        core::RngStream peek = h.rng;
        core::Ctx ctx = h.ctx();
        const auto kids = TlboTeacherGenerator{}.generate(pop, ctx);
        const double tf0 = static_cast<double>(peek.next_below(2) + 1);
        const double u0 = peek.next_f64();
        const double tf1 = static_cast<double>(peek.next_below(2) + 1);
        const double u1 = peek.next_f64();
        EXPECT_EQ(values(kids[0])[0], (0.0 - 1.0 * tf0) * u0 + 0.0);
        EXPECT_EQ(values(kids[1])[0], (0.0 - 1.0 * tf1) * u1 + 2.0);
        EXPECT_EQ(h.rng, peek);
        seen[static_cast<int>(tf1)] = true;
    }
    EXPECT_TRUE(seen[1] && seen[2]);
}

// Two learners: the partner is always the other one. Towards a better
// partner, away from an equal or worse one; a NaN learner is drawn to a
// numeric partner, and nobody is drawn to a NaN.
TEST(Tlbo, LearnersFollowBetterPartnersOnly) {
    struct Row {
        const char* label;
        double f0, f1;
        bool towards0, towards1;
    };
    const Row rows[] = {
        {"1 is better", 5, 1, true, false},
        {"equal: both move away", 2, 2, false, false},
        {"-0 and +0 are equal", 0.0, -0.0, false, false},
        {"NaN learner follows a number", kNaN, 3, true, false},
    };
    const std::vector<std::vector<double>> xs = {{0.0}, {4.0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Harness h(box(1), 21);
        core::RngStream peek = h.rng;
        core::Ctx ctx = h.ctx();
        const auto kids = TlboLearnerGenerator{}.generate(population(xs, {r.f0, r.f1}), ctx);
        // Learner 0: partner draws until 1, then U; learner 1 likewise.
        while (peek.next_below(2) != 1) {}
        const double u0 = peek.next_f64();
        while (peek.next_below(2) != 0) {}
        const double u1 = peek.next_f64();
        EXPECT_EQ(h.rng, peek);
        EXPECT_EQ(values(kids[0])[0], r.towards0 ? 0.0 + u0 * (4.0 - 0.0) : 0.0 + u0 * (0.0 - 4.0));
        EXPECT_EQ(values(kids[1])[0], r.towards1 ? 4.0 + u1 * (0.0 - 4.0) : 4.0 + u1 * (4.0 - 0.0));
    }
}

// D = 0: the factor and the partner are still drawn for every learner.
TEST(Tlbo, NoCoordinatesStillDrawFactorsAndPartners) {
    const core::Population pop = population({{}, {}, {}}, {1, 2, 3});
    Harness h(box(1), 2);
    core::RngStream peek = h.rng;
    core::Ctx ctx = h.ctx();
    const auto kids = TlboTeacherGenerator{}.generate(pop, ctx);
    for (int i = 0; i < 3; ++i) peek.next_below(2);
    EXPECT_EQ(h.rng, peek);
    EXPECT_EQ(kids.size(), 3u);
    const auto learners = TlboLearnerGenerator{}.generate(pop, ctx);
    for (std::uint64_t i = 0; i < 3; ++i)
        while (peek.next_below(3) == i) {}
    EXPECT_EQ(h.rng, peek);
    for (const auto& kid : learners) EXPECT_TRUE(values(kid).empty());
}
