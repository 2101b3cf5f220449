#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "core/engine.hpp"
#include "core/fault.hpp"
#include "support_test_components.hpp"

namespace {

using namespace movra::core;
using movra::testing::Call;
using movra::testing::CallLog;
using movra::testing::comp;
using movra::testing::float_space;
using movra::testing::FnProblem;
using movra::testing::RecordingObserver;
using movra::testing::simple_spec;
using movra::testing::SphereProblem;

struct Fixture {
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    Registry reg;
    SphereProblem sphere{float_space(3)};
    Fixture() { movra::testing::register_engine_components(reg, log); }

    Engine build(const AlgorithmSpec& spec) const {
        auto e = Engine::from_spec(spec, reg, sphere.space());
        if (!e) ADD_FAILURE() << e.error().display();
        return std::move(*e);
    }
    RunResult run(const AlgorithmSpec& spec, std::uint64_t seed = 1, std::uint64_t run_id = 0) {
        auto r = build(spec).run(sphere, seed, run_id);
        if (!r) ADD_FAILURE() << r.error().display();
        return std::move(*r);
    }
};

StageSpec stage(std::uint64_t count, std::optional<ComponentSpec> adapter = std::nullopt) {
    return StageSpec{comp("gen/test-perturb", {{"count", count}}), comp("replace/test-plus"),
                     std::move(adapter)};
}

TEST(Engine, SameSeedAndRunIdGiveTheSameResult) {
    Fixture f;
    AlgorithmSpec spec = simple_spec(10, 500);
    spec.stages.push_back(stage(3, comp("adapter/test-count")));
    spec.restart = comp("restart/test-every", {{"every", 4u}, {"size", 6u}});
    Engine engine = f.build(spec);

    auto a = engine.run(f.sphere, 7, 0);
    auto b = engine.run(f.sphere, 7, 0);
    auto other_run = engine.run(f.sphere, 7, 1);
    auto other_seed = engine.run(f.sphere, 8, 0);
    ASSERT_TRUE(a && b && other_run && other_seed);
    EXPECT_EQ(*a, *b);
    EXPECT_GT(a->iterations, 10u);
    EXPECT_NE(a->best_x, other_run->best_x);
    EXPECT_NE(a->best_f, other_run->best_f);
    EXPECT_NE(a->best_x, other_seed->best_x);
}

TEST(Engine, EachRoleDrawsFromItsOwnStream) {
    Fixture f;
    AlgorithmSpec spec = simple_spec(4, 4 + 3 * 9 * 5);
    spec.stages.push_back(stage(5, comp("adapter/test-count")));
    spec.stages[0].adapter = comp("adapter/test-count");
    spec.restart = comp("restart/test-every", {{"every", 2u}});
    const std::uint64_t seed = 99, run_id = 3;
    ASSERT_TRUE(f.build(spec).run(f.sphere, seed, run_id));

    auto fresh = [&](std::uint64_t role) { return RngStream::from_master(seed, {run_id, role}); };
    // Calls of one role continue one stream: each starts where the last ended.
    auto check_chain = [&](const std::vector<Call>& calls, std::uint64_t role, const char* what) {
        ASSERT_FALSE(calls.empty()) << what;
        EXPECT_EQ(calls.front().entry, fresh(role)) << what;
        for (std::size_t i = 1; i < calls.size(); ++i)
            EXPECT_EQ(calls[i].entry, calls[i - 1].exit) << what << " call " << i;
    };

    // The generators, replacers and adapters of the two stages interleave;
    // tell them apart by their position in the log.
    std::vector<Call> gen[2], rep[2], ada[2];
    int current = -1;
    for (const Call& c : f.log->calls) {
        if (c.component == "gen/test-perturb") {
            current = (current + 1) % 2;
            gen[current].push_back(c);
        } else if (c.component == "replace/test-plus") {
            rep[current].push_back(c);
        } else if (c.component == "adapter/test-count") {
            ada[current].push_back(c);
        } else if (c.component == "restart/test-every") {
            current = -1;
        }
    }
    for (int s = 0; s < 2; ++s) {
        check_chain(gen[s], role::generator(s), "generator");
        check_chain(rep[s], role::replacer(s), "replacer");
        check_chain(ada[s], role::adapter(s), "adapter");
    }
    check_chain(f.log->of("boundary/test-clamp"), role::kBoundary, "boundary");
    check_chain(f.log->of("restart/test-every"), role::kRestart, "restart");

    // The initializer's own stream serves the initial population only; the
    // k-th re-initialisation draws from child k of the restart stream.
    auto inits = f.log->of("init/test-uniform");
    ASSERT_GE(inits.size(), 3u);
    EXPECT_EQ(inits[0].entry, fresh(role::kInitializer));
    for (std::size_t k = 1; k < inits.size(); ++k)
        EXPECT_EQ(inits[k].entry, fresh(role::kRestart).split(k - 1)) << "restart " << k - 1;
}

TEST(Engine, RoleIdsAreFixedNumbersEvenWhenTheyCollide) {
    // With 500 stages the replacer of stage 499 has the boundary handler's id.
    Fixture f;
    AlgorithmSpec spec = simple_spec(2, 2 + 500);
    spec.stages.assign(500, stage(1));
    ASSERT_TRUE(f.build(spec).run(f.sphere, 5, 0));
    auto reps = f.log->of("replace/test-plus");
    ASSERT_EQ(reps.size(), 500u);
    EXPECT_EQ(reps[499].entry, f.log->of("boundary/test-clamp").front().entry);
    EXPECT_EQ(reps[0].entry, RngStream::from_master(5, {0, 2}));
}

TEST(Engine, BatchThatDoesNotFitEndsTheRunUnevaluated) {
    struct Case {
        const char* name;
        std::uint64_t pop, budget;
        std::vector<std::uint64_t> stage_counts;
        std::uint64_t evals, iterations;
    } cases[] = {
        // Budget equal to the population: only the initial population.
        {"budget equals pop_size", 10, 10, {10}, 10, 0},
        // Two stages of 10, 15 left after the first generation: stage 0 runs,
        // stage 1 does not fit, and the generation is not counted.
        {"second stage does not fit", 10, 10 + 20 + 15, {10, 10}, 40, 1},
        {"exact fit", 10, 10 + 3 * 7, {7}, 31, 3},
    };
    for (const Case& c : cases) {
        Fixture f;
        AlgorithmSpec spec = simple_spec(c.pop, c.budget);
        spec.stages.clear();
        for (auto n : c.stage_counts) spec.stages.push_back(stage(n));
        RunResult r = f.run(spec);
        EXPECT_EQ(r.evals_used, c.evals) << c.name;
        EXPECT_EQ(r.iterations, c.iterations) << c.name;
    }
}

TEST(Engine, InitialPopulationThatDoesNotFitIsAnError) {
    Fixture f;
    auto r = f.build(simple_spec(10, 9)).run(f.sphere, 1, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), EngineError::budget_too_small(9, 10));
    EXPECT_EQ(r.error().display(), "budget (9) is smaller than population size (10)");

    // The engine's pop_size is reported even when the initializer returns another count.
    AlgorithmSpec spec = simple_spec(10, 9);
    spec.init = comp("init/test-uniform", {{"count", 12u}});
    auto r2 = f.build(spec).run(f.sphere, 1, 0);
    ASSERT_FALSE(r2);
    EXPECT_EQ(r2.error().display(), "budget (9) is smaller than population size (10)");
}

TEST(Engine, EmptyInitialisationIsAnError) {
    Fixture f;
    AlgorithmSpec spec = simple_spec(5, 100);
    spec.init = comp("init/test-uniform", {{"count", 0u}});
    auto r = f.build(spec).run(f.sphere, 1, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "initializer produced an empty population");

    // Also when a re-initialisation comes back empty, after evaluations were made.
    spec.init = comp("init/test-uniform", {{"empty_from_iteration", 1u}});
    spec.restart = comp("restart/test-every", {{"every", 2u}});
    auto r2 = f.build(spec).run(f.sphere, 1, 0);
    ASSERT_FALSE(r2);
    EXPECT_EQ(r2.error(), EngineError::empty_population());
}

TEST(Engine, TargetStopsTheRun) {
    Fixture f;
    // Reached by the initial population: no generation, only its members evaluated.
    AlgorithmSpec spec = simple_spec(10, 1000);
    spec.init = comp("init/test-uniform", {{"count", 7u}});
    spec.termination.target = 1e9;
    RunResult r = f.run(spec);
    EXPECT_EQ(r.iterations, 0u);
    EXPECT_EQ(r.evals_used, 7u);

    // Reached after a stage: the run stops there, the generation not counted.
    AlgorithmSpec later = simple_spec(10, 100000);
    later.termination.target = 1.0;
    RunResult l = f.run(later);
    EXPECT_LE(l.best_f, 1.0);
    EXPECT_LT(l.evals_used, 100000u);
    EXPECT_EQ(l.evals_used, 10 + 10 * (l.iterations + 1));

    // A target of exactly the best value stops (best <= target).
    AlgorithmSpec exact = simple_spec(4, 1000);
    exact.termination.target = f.run(simple_spec(4, 4)).best_f;
    EXPECT_EQ(f.run(exact).evals_used, 4u);
}

TEST(Engine, NaNNeverReachesATarget) {
    Fixture f;
    AlgorithmSpec spec = simple_spec(5, 55);
    spec.termination.target = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(f.run(spec).evals_used, 55u);

    // Every value NaN: the best stays NaN and no target is ever reached.
    FnProblem nan(float_space(2), [](const Genotype&, std::uint64_t) {
        return std::numeric_limits<double>::quiet_NaN();
    });
    spec.termination.target = std::numeric_limits<double>::infinity();
    auto r = f.build(spec).run(nan, 1, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->evals_used, 55u);
    EXPECT_TRUE(std::isnan(r->best_f));

    // A later number displaces a NaN best; the target then applies.
    FnProblem first_nan(float_space(2), [](const Genotype&, std::uint64_t i) {
        return i == 0 ? std::numeric_limits<double>::quiet_NaN() : 100.0 - static_cast<double>(i);
    });
    spec.termination.target = 90.0;
    auto r2 = f.build(spec).run(first_nan, 1, 0);
    ASSERT_TRUE(r2);
    EXPECT_EQ(r2->best_f, 86.0);
    EXPECT_EQ(r2->evals_used, 15u);
}

TEST(Engine, IdleGenerationEndsTheRun) {
    Fixture f;
    // A generator that returns nothing.
    AlgorithmSpec spec = simple_spec(6, 1000);
    spec.stages[0] = stage(0);
    RunResult r = f.run(spec);
    EXPECT_EQ(r.evals_used, 6u);
    EXPECT_EQ(r.iterations, 0u);

    // A replacer that empties the population: the next generation is idle.
    AlgorithmSpec emptied = simple_spec(6, 1000);
    emptied.stages[0].replacer = comp("replace/test-plus", {{"keep", 0u}});
    RunResult e = f.run(emptied);
    EXPECT_EQ(e.evals_used, 12u);
    EXPECT_EQ(e.iterations, 1u);

    // A generation whose only evaluations come through the context is not idle.
    AlgorithmSpec extra = simple_spec(6, 26);
    extra.stages[0].generator = comp("gen/test-perturb", {{"count", 0u}, {"evals", 4u}});
    RunResult x = f.run(extra);
    EXPECT_EQ(x.evals_used, 26u);
    EXPECT_EQ(x.iterations, 5u);
}

TEST(Engine, EvaluationsThroughTheContextCount) {
    Fixture f;
    AlgorithmSpec spec = simple_spec(5, 5 + 3 * 6 + 1);
    spec.stages[0].generator = comp("gen/test-perturb", {{"count", 5u}, {"evals", 1u}});
    auto shared = std::make_shared<RecordingObserver::Shared>();
    auto r = f.build(spec).run(f.sphere, 2, 0, std::make_unique<RecordingObserver>(shared));
    ASSERT_TRUE(r);
    // Three generations of 1 + 5; the fourth's extra point fits, its batch does not.
    EXPECT_EQ(r->evals_used, 5u + 18u + 1u);
    EXPECT_EQ(r->iterations, 3u);
    ASSERT_EQ(shared->numbers.size(), r->evals_used);
    EXPECT_EQ(shared->numbers.back(), r->evals_used);
    EXPECT_EQ(*std::min_element(shared->values.begin(), shared->values.end()), r->best_f);
}

TEST(Engine, RestartSizeAndFloor) {
    struct Case {
        const char* name;
        std::uint64_t pop, asked, gen_min_pop, expect;
    } cases[] = {
        {"size 0 means the current population", 7, 0, 1, 7},
        {"explicit size", 7, 12, 1, 12},
        {"raised to the largest minimum population", 7, 2, 4, 4},
    };
    for (const Case& c : cases) {
        Fixture f;
        AlgorithmSpec spec = simple_spec(c.pop, 200);
        spec.stages[0].generator = comp("gen/test-perturb", {{"min_pop", c.gen_min_pop}});
        spec.restart = comp("restart/test-every", {{"every", 1u}, {"size", c.asked}});
        f.run(spec);
        auto inits = f.log->of("init/test-uniform");
        ASSERT_GE(inits.size(), 2u) << c.name;
        EXPECT_EQ(inits[0].n, c.pop) << c.name;
        EXPECT_EQ(inits[1].n, c.expect) << c.name;
    }
}

TEST(Engine, RestartKeepsOnlyItsOwnKeysAndTheRunGoesOn) {
    Fixture f;
    // Values rise with every evaluation: the very first member stays the best
    // of the run, long after restarts have replaced the population.
    FnProblem rising(float_space(3), [](const Genotype&, std::uint64_t i) { return static_cast<double>(i); });
    AlgorithmSpec spec = simple_spec(4, 36);
    spec.stages[0].adapter = comp("adapter/test-count");
    spec.restart = comp("restart/test-every", {{"every", 3u}});
    auto r = f.build(spec).run(rising, 11, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->best_f, 0.0);
    auto inits = f.log->of("init/test-uniform");
    ASSERT_EQ(inits.size(), 3u);  // the initial population and restarts after generations 2 and 5
    // The evaluator runs on: 4 initial + 6 generations of 4 + 2 restarts of 4 = 36.
    EXPECT_EQ(r->evals_used, 4u + 6 * 4 + 2 * 4);
    EXPECT_EQ(r->iterations, 6u);

    // The best is the first initial member.
    auto first = RngStream::from_master(11, {0, role::kInitializer});
    Genotype expect{BlockValues::floats({-5 + first.next_f64() * 10, -5 + first.next_f64() * 10,
                                        -5 + first.next_f64() * 10})};
    EXPECT_EQ(r->best_x, expect);

    // The adapter's count starts afresh after each restart; the restart's own
    // count survives; a provided key that never held a value stays absent.
    auto gens = f.log->of("gen/test-perturb");
    // Generation 6's offspring no longer fit.
    ASSERT_EQ(gens.size(), 7u);
    const bool adapt_seen[] = {false, true, true, false, true, true, false};
    const bool restart_seen[] = {false, false, false, true, true, true, true};
    for (std::size_t g = 0; g < gens.size(); ++g) {
        EXPECT_EQ(gens[g].iteration, g);
        EXPECT_EQ(gens[g].has_adapt_count, adapt_seen[g]) << "generation " << g;
        EXPECT_EQ(gens[g].has_restart_count, restart_seen[g]) << "generation " << g;
        EXPECT_FALSE(gens[g].has_ghost);
    }
    // The re-initialisations see the restart's key and nothing else.
    EXPECT_TRUE(inits[1].has_restart_count);
    EXPECT_FALSE(inits[1].has_adapt_count);
    EXPECT_EQ(inits[1].iteration, 2u);
    EXPECT_EQ(inits[2].iteration, 5u);
}

TEST(Engine, RestartThatDoesNotFitEndsTheRun) {
    Fixture f;
    AlgorithmSpec spec = simple_spec(4, 4 + 4 + 3);
    spec.restart = comp("restart/test-every", {{"every", 1u}});
    RunResult r = f.run(spec);
    EXPECT_EQ(r.evals_used, 8u);
    EXPECT_EQ(r.iterations, 0u);
}

TEST(Engine, PopulationsTheBudgetCannotEvaluateAreNeverMade) {
    // A restart asking for a billion members with 20 evaluations left ends
    // the run at once, as a refused batch would, without asking the
    // initializer for them.
    Fixture f;
    AlgorithmSpec spec = simple_spec(4, 4 + 4 + 20);
    spec.restart = comp("restart/test-every", {{"every", 1u}, {"size", 1'000'000'000u}});
    RunResult r = f.run(spec);
    EXPECT_EQ(r.evals_used, 8u);
    EXPECT_EQ(r.iterations, 0u);
    EXPECT_EQ(f.log->of("init/test-uniform").size(), 1u);

    // An initial population larger than the budget: the error comes before
    // any member is made.
    Fixture h;
    auto refused = h.build(simple_spec(1'000'000'000'000, 10)).run(h.sphere, 1, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), EngineError::budget_too_small(10, 1'000'000'000'000));
    EXPECT_TRUE(h.log->of("init/test-uniform").empty());
}

TEST(Engine, FromSpecCarriesValidationAndBuildErrors) {
    Fixture f;
    AlgorithmSpec spec = simple_spec(4, 10);
    spec.stages.clear();
    auto e = Engine::from_spec(spec, f.reg, f.sphere.space());
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().kind(), EngineError::Kind::Spec);
    EXPECT_EQ(e.error().display(), "spec must contain at least one stage");

    // A factory that refuses its second call passes validation and fails the build.
    auto calls = std::make_shared<int>(0);
    const Registry* reg = &f.reg;
    f.reg.register_replacer("replace/flaky", [calls, reg](const json::Value& p) -> Built<Replacer> {
        if (++*calls == 2) return unexpected(ComponentError::invalid_param("replace/flaky", "second call"));
        return reg->build_replacer("replace/test-plus", p);
    });
    AlgorithmSpec flaky = simple_spec(4, 10);
    flaky.stages[0].replacer = comp("replace/flaky");
    auto built = Engine::from_spec(flaky, f.reg, f.sphere.space());
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), EngineError::from_spec_error(SpecError::from_component(
                                 ComponentError::invalid_param("replace/flaky", "second call"))));
    EXPECT_EQ(built.error().display(), "invalid parameter (replace/flaky): second call");
    EXPECT_EQ(*calls, 2);
}

TEST(Engine, KeepsTheSpecSettings) {
    Fixture f;
    AlgorithmSpec spec = simple_spec(6, 123);
    spec.termination.target = -1.5;
    spec.stages.push_back(stage(2));
    spec.stages[0].generator = comp("gen/test-perturb", {{"min_pop", 3u}});
    Engine e = f.build(spec);
    EXPECT_EQ(e.pop_size(), 6u);
    EXPECT_EQ(e.budget(), 123u);
    EXPECT_EQ(e.target(), std::optional<double>(-1.5));
    EXPECT_EQ(e.stage_count(), 2u);
    EXPECT_EQ(e.min_pop_floor(), 3u);
}

}  // namespace
