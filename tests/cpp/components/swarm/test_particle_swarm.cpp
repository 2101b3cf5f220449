// Particle swarm optimisation: runs against the independent model, parameter
// reading, the state created on first use and after a restart, the pulls of
// the first move, the personal bests the replacer keeps, and the spaces it
// takes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/data/swarm_test_support.hpp"
#include "components/presets.hpp"
#include "components/swarm/particle_swarm.hpp"
#include "components/swarm/state.hpp"

using namespace movra;
using components::PsoCommit;
using components::PsoGenerator;
using components::swarm::RealList;
using components::swarm::RealRows;
using core::json::Array;
using core::json::Object;
using core::json::Value;
using swarmtest::Harness;
using swarmtest::values;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Keeps the preset's other stages and settings, and replaces only the first generator's parameters
// with explicit w, c1 and c2.
core::AlgorithmSpec pso_with(double w, double c1, double c2, std::uint64_t pop, std::uint64_t budget) {
    core::AlgorithmSpec s = components::presets::pso(pop, budget);
    s.stages[0].generator.params = Object{{"kind", "gen/pso"}, {"w", w}, {"c1", c1}, {"c2", c2}};
    return s;
}

// Calls value() on the result without checking, so every parameter document used here must parse.
PsoGenerator made(Value params) { return PsoGenerator::from_params(params).value(); }

}  // namespace

TEST(Pso, RunsMatchTheModel) {
    swarmtest::expect_model_run("pso", components::presets::pso);
    // A second model run with wider coefficients, checking the run against the model away from the
    // default values.
    swarmtest::expect_model_run("pso_wide", [](std::uint64_t pop, std::uint64_t budget) {
        return pso_with(1.2, 2.5, 2.5, pop, budget);
    });
}

TEST(Pso, ParametersAreAnyNumberElseTheirDefault) {
    struct Row {
        const char* label;
        Value params;
        double w, c1, c2;
    };
    // Only JSON numbers are read, and an integer becomes a double. Strings, null and bool fall
    // back to the defaults. Unknown keys are ignored. A document that is not an object gives all
    // three defaults.
    const Row rows[] = {
        {"defaults", Object{}, 0.7298, 1.49618, 1.49618},
        {"a string is not a number", Object{{"w", "0.5"}}, 0.7298, 1.49618, 1.49618},
        {"an integer", Object{{"w", 1}}, 1.0, 1.49618, 1.49618},
        {"no range check", Object{{"c1", -3}, {"c2", 1e300}, {"w", 0.0}}, 0.0, -3.0, 1e300},
        {"null and bool", Object{{"c1", nullptr}, {"c2", true}}, 0.7298, 1.49618, 1.49618},
        {"extra keys", Object{{"kind", "gen/pso"}, {"inertia", 3}}, 0.7298, 1.49618, 1.49618},
        {"an array document", Array{1, 2, 3}, 0.7298, 1.49618, 1.49618},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        const PsoGenerator g = made(r.params);
        EXPECT_EQ(g.w, r.w);
        EXPECT_EQ(g.c1, r.c1);
        EXPECT_EQ(g.c2, r.c2);
    }
}

TEST(Pso, FirstMovePullsTowardTheFirstBestOnly) {
    Harness h(swarmtest::box(2));
    // Members 1 and 2 share the lowest fitness: member 1 is the global best.
    const core::Population pop = swarmtest::population({{1, 1}, {0, 2}, {3, -1}}, {5.0, 2.0, 2.0});
    core::RngStream draws = h.rng;
    core::Ctx ctx = h.ctx();
    const PsoGenerator g = made(Object{});
    const std::vector<core::Genotype> kids = g.generate(pop, ctx);

    ASSERT_EQ(kids.size(), 3u);
    // The state did not exist before this call, so the generator creates it.
    const RealRows& v = *h.bb.get<RealRows>(components::kPsoVelocity);
    // The personal bests start as the current positions and fitness values.
    EXPECT_EQ(*h.bb.get<RealRows>(components::kPsoPbest), (RealRows{{1, 1}, {0, 2}, {3, -1}}));
    EXPECT_EQ(*h.bb.get<RealList>(components::kPsoPbestF), (RealList{5.0, 2.0, 2.0}));
    const std::vector<double> gb = {0, 2};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& x = swarmtest::values(pop.individuals[i]);
        for (std::size_t d = 0; d < 2; ++d) {
            // Two draws per coordinate, r1 then r2, particle by particle: 3 * 2 * 2 = 12 in all.
            const double r1 = draws.next_f64();
            const double r2 = draws.next_f64();
            // The personal best is the particle itself: only the global pull acts.
            const double want = ((g.c1 * r1) * 0.0 + g.w * 0.0) + (g.c2 * r2) * (gb[d] - x[d]);
            EXPECT_EQ(v[i][d], want);
            EXPECT_EQ(values(kids[i])[d], x[d] + want);
        }
    }
    EXPECT_EQ(h.rng, draws);
}

TEST(Pso, ZeroWeightsStandStillWhileDrawing) {
    Harness h(swarmtest::box(3));
    const core::Population pop = swarmtest::population({{1, 2, 3}, {4, 5, 6}}, {1.0, 2.0});
    core::RngStream draws = h.rng;
    core::Ctx ctx = h.ctx();
    const auto kids = made(Object{{"w", 0}, {"c1", 0}, {"c2", 0}}).generate(pop, ctx);
    EXPECT_EQ(values(kids[0]), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(values(kids[1]), (std::vector<double>{4, 5, 6}));
    // The 12 draws are still taken when all weights are zero; the check assumes each f64 draw
    // advances the stream by one u64 step.
    for (int i = 0; i < 12; ++i) draws.next_u64();
    EXPECT_EQ(h.rng, draws);
}

TEST(Pso, ALoneParticleIsPulledTowardItsPersonalBest) {
    Harness h(swarmtest::box(1));
    core::Ctx ctx = h.ctx();
    // The state is filled in first, so the generator uses it as given and does not build it from
    // the population.
    h.bb.insert(components::kPsoVelocity, RealRows{{0.0}});
    h.bb.insert(components::kPsoPbest, RealRows{{2.0}});
    h.bb.insert(components::kPsoPbestF, RealList{1.0});
    const core::Population pop = swarmtest::population({{1.0}}, {3.0});
    core::RngStream draws = h.rng;
    const PsoGenerator g = made(Object{{"w", 0.5}, {"c1", 1}, {"c2", 1}});
    const auto kids = g.generate(pop, ctx);
    const double r1 = draws.next_f64(), r2 = draws.next_f64();
    // Both pulls point to 2, so the global best comes from the stored personal bests, not from the
    // current fitness of 3.
    const double v = ((1.0 * r1) * (2.0 - 1.0) + 0.0) + (1.0 * r2) * (2.0 - 1.0);
    EXPECT_EQ(values(kids[0])[0], 1.0 + v);
}

TEST(Pso, CommitKeepsImprovedPersonalBestsAndMovesEveryParticle) {
    Harness h(swarmtest::box(1));
    core::Ctx ctx = h.ctx();
    h.bb.insert(components::kPsoVelocity, RealRows{{0}, {0}, {0}, {0}});
    h.bb.insert(components::kPsoPbest, RealRows{{1}, {2}, {3}, {4}});
    h.bb.insert(components::kPsoPbestF, RealList{1.0, 2.0, kNaN, 4.0});
    core::Population pop = swarmtest::population({{0}, {0}, {0}, {0}}, {9, 9, 9, 9});
    const std::vector<core::Genotype> kids = {swarmtest::floats({10}), swarmtest::floats({20}),
                                              swarmtest::floats({30}), swarmtest::floats({40})};
    // Equal: kept; NaN offspring: never a best; a number beats a NaN best; better: taken.
    PsoCommit().replace(pop, kids, {1.0, kNaN, 7.0, 3.0}, ctx);
    EXPECT_EQ(*h.bb.get<RealRows>(components::kPsoPbest), (RealRows{{1}, {2}, {30}, {40}}));
    EXPECT_EQ(*h.bb.get<RealList>(components::kPsoPbestF), (RealList{1.0, 2.0, 7.0, 3.0}));
    // The population is replaced by the offspring whether or not any personal best improved.
    EXPECT_EQ(pop.individuals, kids);
    ASSERT_EQ(pop.fitness.size(), 4u);
    // The NaN fitness is kept in the population even though it never becomes a best.
    EXPECT_TRUE(std::isnan(pop.fitness[1]));
}

TEST(Pso, StateIsRebuiltAfterARestartClearsIt) {
    Harness h(swarmtest::box(2));
    const PsoGenerator g = made(Object{});
    {
        core::Ctx ctx = h.ctx();
        g.generate(swarmtest::population({{1, 1}, {2, 2}}, {2.0, 8.0}), ctx);
    }
    h.bb = core::Blackboard{};  // what a restart leaves of the swarm's keys
    const core::Population bigger = swarmtest::population({{0, 1}, {1, 0}, {3, 3}}, {1.0, 1.0, 18.0});
    core::Ctx ctx = h.ctx();
    // The cleared state is built again for three particles, not the two of the first call.
    EXPECT_EQ(g.generate(bigger, ctx).size(), 3u);
    EXPECT_EQ(h.bb.get<RealRows>(components::kPsoVelocity)->size(), 3u);
    EXPECT_EQ(*h.bb.get<RealRows>(components::kPsoPbest), (RealRows{{0, 1}, {1, 0}, {3, 3}}));
    EXPECT_EQ(*h.bb.get<RealList>(components::kPsoPbestF), (RealList{1.0, 1.0, 18.0}));
}

TEST(Pso, MissingStateIsAFault) {
    Harness h(swarmtest::box(1));
    core::Ctx ctx = h.ctx();
    core::Population pop = swarmtest::population({{0}}, {1});
    // With no state at all, the replacer's fault names pso_pbest_f.
    EXPECT_EQ(swarmtest::fault_text([&] { PsoCommit().replace(pop, {swarmtest::floats({1})}, {0.5}, ctx); }),
              "replace/pso-commit requires state `pso_pbest_f` (f64-list), which is missing or holds another type");
    // With only the velocity present, the generator faults instead of building the state from
    // scratch.
    h.bb.insert(components::kPsoVelocity, RealRows{{0}});
    EXPECT_EQ(swarmtest::fault_text([&] { made(Object{}).generate(pop, ctx); }),
              "gen/pso requires state `pso_pbest_f` (f64-list), which is missing or holds another type");
}

TEST(Pso, OnlyASpaceOfOneFloatBlockIsTaken) {
    const core::Registry& reg = swarmtest::builtins();
    core::AlgorithmSpec s = components::presets::pso(10, 100);
    const core::SearchSpace mixed = core::SearchSpace::checked(
        {core::Block::float_block(-1, 1, 2), core::Block::int_block(0, 4, 1)});
    // A space with an int block is refused by the block-kind check.
    EXPECT_EQ(s.validate(reg, mixed).error().display(), "component `gen/pso` does not support block type `int`");
    const core::SearchSpace two = core::SearchSpace::checked(
        {core::Block::float_block(-1, 1, 2), core::Block::float_block(0, 1, 3)});
    // Two float blocks pass the kind check but fail the generator's single-block rule.
    EXPECT_EQ(s.validate(reg, two).error().display(),
              "invalid parameter (gen/pso): swarm methods require a single Float block");
    // A single float block of four coordinates is accepted.
    EXPECT_TRUE(s.validate(reg, swarmtest::box(4)).has_value());
    // The replacer cannot stand without a provider of the three keys.
    s.stages[0].generator = core::ComponentSpec{"gen/uniform-resample", Object{}};
    // The replacer's required keys are checked against the providers in the spec, and pso_velocity
    // is the first one reported.
    EXPECT_EQ(s.validate(reg, swarmtest::box(4)).error().display(),
              "component `replace/pso-commit` requires state key `pso_velocity` but no component provides it");
}
