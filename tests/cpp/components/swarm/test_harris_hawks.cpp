// Harris hawks optimisation: runs against the independent model (dives
// included), rapid dives and their budget, dives at the edge of the box
// repaired by the run's boundary handler, the end of the budget, and faults.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/data/swarm_test_support.hpp"
#include "components/presets.hpp"
#include "components/swarm/draws.hpp"
#include "components/swarm/harris_hawks.hpp"

using namespace movra;
using components::HhoGenerator;
using components::hho_run_dive;
using components::swarm::PointProbe;
using swarmtest::Harness;
using swarmtest::values;

namespace {

// A sphere that remembers whether it was ever asked about a point outside
// [lo, hi].
class BoxWatch final : public core::Problem {
public:
    BoxWatch(std::uint64_t dim, double lo, double hi) : sphere_(swarmtest::box(dim, lo, hi)), lo_(lo), hi_(hi) {}
    const core::SearchSpace& space() const override { return sphere_.space(); }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override {
        for (const core::Genotype& g : batch)
            for (double x : values(g))
                if (!(x >= lo_ && x <= hi_)) ++outside;
        return sphere_.evaluate_batch(batch);
    }
    mutable int outside = 0;

private:
    swarmtest::Sphere sphere_;
    double lo_, hi_;
};

}  // namespace

TEST(Hho, RunsMatchTheModelDivesIncluded) {
    for (const char* name : {"hho", "hho_small_box"}) {
        SCOPED_TRACE(name);
        const auto covers = swarmtest::expect_model_run(name, components::presets::hho);
        EXPECT_GT(covers.at("dives"), 0);
        EXPECT_GT(covers.at("second_points"), 0);
        EXPECT_GT(covers.at("repaired"), 0);
    }
}

TEST(Hho, DivesAtTheEdgeOfTheBoxAreRepairedBeforeTheyAreEvaluated) {
    // The optimum of the sphere lies outside [1, 2]: the rabbit sits on the
    // edge, and dives overshoot it.
    const BoxWatch watch(3, 1.0, 2.0);
    for (std::uint64_t seed = 0; seed < 3; ++seed) {
        std::vector<double> seen;
        const core::RunResult r = testkit::run(components::presets::hho(8, 600), watch, seed, 0, &seen);
        EXPECT_EQ(watch.outside, 0) << "seed " << seed;
        for (double x : values(r.best_x)) EXPECT_TRUE(x >= 1.0 && x <= 2.0);
        EXPECT_EQ(r.best_f, 3.0);
    }
}

TEST(Hho, ADiveSpendsOneOrTwoEvaluations) {
    struct Row {
        const char* label;
        double f;                  // the hawk's fitness
        std::uint64_t budget;      // with nothing used yet
        bool lands;
        std::uint64_t evaluations;
        std::uint64_t draws;       // of the dive's own (S, L) pairs, as outputs
    };
    // Y = (1, 1) has value 2 on the sphere.
    const Row rows[] = {
        {"Y beats f", 3.0, 10, true, 1, 0},
        {"Y does not, Z is drawn", 2.0, 10, false, 2, 1},
        {"a NaN hawk is beaten by Y", std::numeric_limits<double>::quiet_NaN(), 10, true, 1, 0},
        {"no budget: nothing drawn", 2.0, 0, false, 0, 0},
        {"one left: Z drawn, then refused", 2.0, 1, false, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Harness h(swarmtest::box(2), 3, r.budget);
        core::Ctx ctx = h.ctx(0, true);
        PointProbe probe(2);
        probe.values() = {1.0, 1.0};
        const core::RngStream before = h.rng;
        const auto landed = hho_run_dive(probe, ctx, r.f);
        EXPECT_EQ(landed.has_value(), r.lands);
        if (landed) {
            EXPECT_EQ(*landed, (std::vector<double>{1.0, 1.0}));
        }
        EXPECT_EQ(h.eval.evals_used, r.evaluations);
        EXPECT_EQ(h.rng == before, r.draws == 0);
        if (r.draws) {
            core::RngStream model = before;
            for (int d = 0; d < 2; ++d) {
                model.next_f64();
                components::swarm::levy_step(model);
            }
            EXPECT_EQ(h.rng, model);
        }
    }
}

TEST(Hho, WithTheBudgetSpentEveryHawkBesiegesTheRabbit) {
    // t = 1: E = 0; the hard besiege lands on the rabbit, a dive (refused,
    // the budget being spent) leaves the hawk where it is.
    Harness h(swarmtest::box(2), 4, 10);
    h.eval.evals_used = 10;
    const core::Population pop =
        swarmtest::population({{1, 2}, {0.5, 0.5}, {-3, 4}, {2, -2}, {4, 4}, {-1, -1}}, {5, 0.5, 25, 8, 32, 2});
    core::Ctx ctx = h.ctx(0, true);
    const auto kids = HhoGenerator().generate(pop, ctx);
    ASSERT_EQ(kids.size(), 6u);
    int on_rabbit = 0, stayed = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        if (values(kids[i]) == values(pop.individuals[1])) ++on_rabbit;
        if (values(kids[i]) == values(pop.individuals[i])) ++stayed;
    }
    EXPECT_EQ(on_rabbit + stayed - 1, 6);  // the rabbit itself counts twice
    EXPECT_EQ(h.eval.evals_used, 10u);
}

TEST(Hho, Faults) {
    Harness h(swarmtest::box(2));
    core::Ctx ctx = h.ctx();
    EXPECT_EQ(swarmtest::fault_text([&] { HhoGenerator().generate(swarmtest::population({{1, 2}}, {5}), ctx); }),
              "gen/hho requires a population of at least 2 (pop_size=1)");
    Harness ints(core::SearchSpace::checked({core::Block::int_block(0, 3, 2)}));
    core::Ctx ictx = ints.ctx();
    EXPECT_EQ(swarmtest::fault_text([&] {
                  HhoGenerator().generate(swarmtest::population({{1, 2}, {0, 0}}, {5, 0}), ictx);
              }),
              "internal error: entered unreachable code: gen/hho only supports float blocks");
}
