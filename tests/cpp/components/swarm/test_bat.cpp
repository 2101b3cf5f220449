// The bat algorithm: the loudness parameter, the first move by hand, the
// local walk, the acceptance rule of the replacer, and faults.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/data/swarm_test_support.hpp"
#include "components/swarm/bat.hpp"
#include "components/swarm/draws.hpp"
#include "components/swarm/state.hpp"

using namespace movra;
using components::BaGenerator;
using components::BaLoudnessGreedy;
using components::swarm::RealRows;
using core::json::Array;
using core::json::Object;
using core::json::Value;
using swarmtest::Harness;
using swarmtest::values;

namespace {
// Special values for the replacer rows and the infinite-loudness refusal.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

// Loudness falls back to 0.5 when it is absent, not a number, or the document is not an object;
// any number outside [0, 1], including an integer or infinity, is refused.
TEST(Ba, LoudnessIsANumberWithinTheUnitInterval) {
    struct Row {
        const char* label;
        Value params;
        std::optional<double> loudness;  // absent: refused with `message`
        const char* message;
    };
    const Row rows[] = {
        {"default", Object{}, 0.5, ""},
        {"one", Object{{"loudness", 1}}, 1.0, ""},
        {"zero", Object{{"loudness", 0.0}}, 0.0, ""},
        {"not a number", Object{{"loudness", "high"}}, 0.5, ""},
        {"an array document", Array{2}, 0.5, ""},
        {"above", Object{{"loudness", 1.5}}, std::nullopt, "loudness must be in [0, 1], got 1.5"},
        {"below", Object{{"loudness", -0.5}}, std::nullopt, "loudness must be in [0, 1], got -0.5"},
        {"integral above", Object{{"loudness", 2}}, std::nullopt, "loudness must be in [0, 1], got 2"},
        {"infinite", Object{{"loudness", kInf}}, std::nullopt, "loudness must be in [0, 1], got inf"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        auto made = BaLoudnessGreedy::from_params(r.params);
        ASSERT_EQ(made.has_value(), r.loudness.has_value());
        if (made) {
            EXPECT_EQ(made->loudness, *r.loudness);
        } else {
            // Refusals are prefixed with the replacer's registered name.
            EXPECT_EQ(made.error().display(), std::string("invalid parameter (replace/bat-loudness-greedy): ") + r.message);
        }
    }
}

TEST(Ba, FirstMovePullsTowardTheBestBatOrWalksAroundIt) {
    Harness h(swarmtest::box(2), 8);
    // Members 1 and 2 share the lowest fitness: member 1 is the best bat.
    const core::Population pop = swarmtest::population({{1, 1}, {0, 2}, {3, -1}, {2, 2}}, {5, 2, 2, 8});
    core::RngStream model = h.rng;
    core::Ctx ctx = h.ctx();
    const auto kids = BaGenerator().generate(pop, ctx);
    const std::vector<double> best = {0, 2};
    RealRows v(4, std::vector<double>(2, 0.0));
    int walks = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& x = values(pop.individuals[i]);
        // With `u` from `next_f64`, f = -2u, so every frequency is zero or negative.
        const double f = 0.0 - 2.0 * model.next_f64();
        std::vector<double> c(2);
        for (int d = 0; d < 2; ++d) {
            v[i][d] = (x[d] - best[d]) * f + 0.0;
            c[d] = x[d] + v[i][d];
        }
        if (model.next_f64() > 0.5) {
            ++walks;
            for (int d = 0; d < 2; ++d) c[d] = components::swarm::standard_normal(model) * 0.001 + best[d];
        }
        EXPECT_EQ(values(kids[i]), c);
    }
    // Between one and three walks means both branches of the second draw were exercised for this
    // seed.
    EXPECT_GT(walks, 0);
    EXPECT_LT(walks, 4);
    EXPECT_EQ(*h.bb.get<RealRows>(components::kBaVelocity), v);
    EXPECT_EQ(v[1], (std::vector<double>{0, 0}));  // the best bat keeps still
    // Equal streams show each bat used exactly two uniforms plus one normal per coordinate only
    // when it walked.
    EXPECT_EQ(h.rng, model);
}

// With zero coordinates each of the three bats still takes its frequency and walk draws, but no
// normal draw, giving 6 draws in all.
TEST(Ba, WithoutCoordinatesNoWalkIsTaken) {
    Harness h(swarmtest::box(1), 8);
    const core::Population pop = swarmtest::population({{}, {}, {}}, {1, 2, 3});
    core::RngStream model = h.rng;
    core::Ctx ctx = h.ctx();
    BaGenerator().generate(pop, ctx);
    for (int i = 0; i < 6; ++i) model.next_f64();  // frequency and walk draws only
    EXPECT_EQ(h.rng, model);
}

// A child replaces its member only when its fitness is not worse and the loudness draw accepts it;
// a NaN member counts as worse than any number, and a NaN child is never taken.
TEST(Ba, ReplacerAcceptsWithTheLoudnessWhenNotWorse) {
    struct Row {
        const char* label;
        double loudness;
        std::vector<double> member, child;
        std::vector<bool> taken;
    };
    const Row rows[] = {
        {"silent: never", 0.0, {1, 1, 1}, {0, 1, 0.5}, {false, false, false}},
        {"loud: equal or better", 1.0, {1, 1, 1, kNaN}, {0, 1, 2, 3}, {true, true, false, true}},
        {"loud: a NaN child never", 1.0, {1, kNaN}, {kNaN, kNaN}, {false, false}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Harness h(swarmtest::box(1), 3);
        std::vector<std::vector<double>> xs;
        std::vector<core::Genotype> kids;
        for (std::size_t i = 0; i < r.member.size(); ++i) {
            xs.push_back({static_cast<double>(i)});
            kids.push_back(swarmtest::floats({100.0 + i}));
        }
        // This extra kid and its fitness of -5 have no member to replace, so they must change
        // nothing and consume no draw.
        kids.push_back(swarmtest::floats({-1}));  // beyond the population: no draw
        std::vector<double> child = r.child;
        child.push_back(-5.0);
        core::Population pop = swarmtest::population(xs, r.member);
        core::RngStream model = h.rng;
        core::Ctx ctx = h.ctx();
        BaLoudnessGreedy rep;
        rep.loudness = r.loudness;
        rep.replace(pop, kids, child, ctx);
        for (std::size_t i = 0; i < r.member.size(); ++i) {
            // One uniform per member is consumed whatever the outcome, even when the child is
            // worse or NaN.
            model.next_f64();
            EXPECT_EQ(values(pop.individuals[i])[0], r.taken[i] ? 100.0 + i : static_cast<double>(i)) << i;
        }
        EXPECT_EQ(h.rng, model);
    }
}

// The generator needs a best bat and at least one other, so a single-member population is refused
// with its size in the message.
TEST(Ba, Faults) {
    Harness h(swarmtest::box(2));
    core::Ctx ctx = h.ctx();
    EXPECT_EQ(swarmtest::fault_text([&] { BaGenerator().generate(swarmtest::population({{1, 2}}, {5}), ctx); }),
              "gen/ba requires a population of at least 2 (pop_size=1)");
}
