// End-to-end runs of the general operators through the engine: random search,
// (mu+lambda)-ES with every step distribution, simulated annealing and an ES
// with stagnation restarts, on small problems written here. The first
// generations are checked value for value against the independent model in
// data/general_ops_oracle.py.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "components/data/general_ops_support.hpp"
#include "core/engine.hpp"
#include "support/engine_runs.hpp"

using namespace movra;
using core::AlgorithmSpec;
using core::ComponentSpec;
using core::json::Object;
using core::json::Value;
using testkit::comp;
using testkit::run;

namespace {

// Used by `HalfNaNSphere` to mark the undefined half of its domain.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Wraps the one-stage testkit spec and attaches an optional restart component. The budget is
// compared with `evals_used` in the tests below.
AlgorithmSpec spec(std::string name, std::uint64_t pop, ComponentSpec gen, ComponentSpec rep,
                   std::uint64_t budget, std::optional<ComponentSpec> restart = std::nullopt) {
    AlgorithmSpec s = testkit::one_stage(std::move(name), pop, std::move(gen), std::move(rep), std::nullopt, budget);
    s.restart = std::move(restart);
    return s;
}

// The JSON form of each step distribution used below, by oracle name.
Value dist_json(const std::string& name) {
    if (name == "uniform") return Object{{"kind", "uniform"}};
    if (name == "gaussian") return Object{{"kind", "gaussian"}, {"mean", 0.0}, {"sigma", 0.1}};
    if (name == "cauchy") return Object{{"kind", "cauchy"}, {"loc", 0.0}, {"scale", 0.5}};
    if (name == "levy") return Object{{"kind", "levy"}, {"alpha", 1.5}};
    if (name == "student_t") return Object{{"kind", "student_t"}, {"nu", 3.0}};
    if (name == "student_t_small") return Object{{"kind", "student_t"}, {"nu", 1.0}};
    if (name == "laplace") return Object{{"kind", "laplace"}, {"loc", 0.2}, {"scale", 0.3}};
    throw std::runtime_error("unknown distribution " + name);
}

// The default rate of 1.0 is the one the oracle rows use.
ComponentSpec step(const std::string& dist, double rate = 1.0) {
    return comp("gen/step", Object{{"dist", dist_json(dist)}, {"rate", rate}});
}

// Wraps a problem and records the size of every batch it evaluates.
class BatchLog final : public core::Problem {
public:
    // Holds a reference to the wrapped problem, which must outlive this wrapper. `sizes` is
    // mutable because `evaluate_batch` is const.
    explicit BatchLog(const core::Problem& inner) : inner_(inner) {}
    const core::SearchSpace& space() const override { return inner_.space(); }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override {
        sizes.push_back(batch.size());
        return inner_.evaluate_batch(batch);
    }
    mutable std::vector<std::size_t> sizes;

private:
    const core::Problem& inner_;
};

// Rastrigin, for runs that need local optima to stagnate in.
class Rastrigin final : public core::Problem {
public:
    explicit Rastrigin(std::uint64_t dim)
        : space_(core::SearchSpace::checked({core::Block::float_block(-5.12, 5.12, dim)})) {}
    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override {
        std::vector<double> out;
        for (const core::Genotype& g : batch) {
            double acc = 0.0;
            for (double x : g[0].as_float())
                acc += x * x - 10.0 * std::cos(2.0 * 3.141592653589793 * x) + 10.0;
            out.push_back(acc);
        }
        return out;
    }

private:
    core::SearchSpace space_;
};

// A sphere that is undefined (NaN) wherever the first coordinate is above 3.
class HalfNaNSphere final : public core::Problem {
public:
    explicit HalfNaNSphere(core::SearchSpace s) : sphere_(std::move(s)) {}
    const core::SearchSpace& space() const override { return sphere_.space(); }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override {
        std::vector<double> out = sphere_.evaluate_batch(batch);
        for (std::size_t i = 0; i < batch.size(); ++i)
            if (batch[i][0].as_float()[0] > 3.0) out[i] = kNaN;
        return out;
    }

private:
    optest::Sphere sphere_;
};

core::SearchSpace box(std::uint64_t dim) {
    return core::SearchSpace::checked({core::Block::float_block(-5.0, 5.0, dim)});
}

}  // namespace

// ----------------------------------------------------------------------------
// First generations against the independent model

TEST(GeneralRuns, FirstGenerationsMatchTheOracle) {
    struct Row {
        std::string oracle;
        AlgorithmSpec spec;
    };
    std::vector<Row> rows;
    // Budgets of the form pop + k × pop give the initial population plus k generations: 6 + 3 × 6
    // = 24 evaluations for random search, 25 for the ES rows and 31 for annealing.
    rows.push_back({"random_search", spec("rs", 6, comp("gen/uniform-resample"),
                                          comp("replace/generational"), 6 + 3 * 6)});
    rows.push_back({"random_search_greedy",
                    spec("rs", 6, comp("gen/uniform-resample"), comp("replace/one-to-one-greedy"),
                         6 + 3 * 6)});
    rows.push_back({"random_search_worst",
                    spec("rs", 6, comp("gen/uniform-resample"), comp("replace/worst-if-better"),
                         6 + 3 * 6)});
    for (const char* d :
         {"uniform", "gaussian", "cauchy", "levy", "student_t", "student_t_small", "laplace"})
        rows.push_back({std::string("es/") + d,
                        spec("es", 5, step(d), comp("replace/mu-plus-lambda"), 5 + 4 * 5)});
    rows.push_back(
        {"sa", spec("sa", 1,
                    comp("gen/step", Object{{"dist", Object{{"kind", "gaussian"},
                                                            {"mean", 0.0},
                                                            {"sigma", 0.5}}}}),
                    comp("replace/metropolis", Object{{"t0", 1.0}, {"alpha", 0.995}}), 1 + 30)});

    const optest::Sphere sphere(box(4));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.oracle);
        const auto& recs = optest::oracle_case("run/" + row.oracle);
        ASSERT_EQ(recs.size(), 1u);
        const std::vector<double> want = optest::reals(recs[0], 0);
        std::vector<double> got;
        // `got` collects every evaluated value in order, and each must match the oracle bit for
        // bit, NaN included.
        const core::RunResult r = run(row.spec, sphere, 3, 0, &got);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_TRUE(optest::same_bits(got[i], want[i]))
                << "evaluation " << i << ": " << got[i] << " vs " << want[i];
        // The evaluation count must equal the number of values recorded, so no evaluation happens
        // outside the logged ones.
        EXPECT_EQ(r.evals_used, want.size());
    }
}

// ----------------------------------------------------------------------------
// Quality within budget

TEST(GeneralRuns, StepMutationIsRefusedOnNonFloatSpaces) {
    const core::SearchSpace ints = core::SearchSpace::checked({core::Block::int_block(0, 9, 3)});
    const AlgorithmSpec s = spec("es", 4, step("gaussian"), comp("replace/mu-plus-lambda"), 100);
    // Building the engine must fail because the step generator rejects an int block, with this
    // exact message.
    auto engine = core::Engine::from_spec(s, testkit::builtins(), ints);
    ASSERT_FALSE(engine.has_value());
    EXPECT_EQ(engine.error().display(), "component `gen/step` does not support block type `int`");
}

TEST(GeneralRuns, RandomSearchFindsTheSphereBasin) {
    const optest::Sphere sphere(box(2));
    for (const char* rep : {"replace/generational", "replace/one-to-one-greedy",
                            "replace/mu-plus-lambda", "replace/worst-if-better"}) {
        SCOPED_TRACE(rep);
        const AlgorithmSpec s = spec("rs", 20, comp("gen/uniform-resample"), comp(rep), 20000);
        for (std::uint64_t id = 0; id < 3; ++id) {
            const core::RunResult r = run(s, sphere, 17, id);
            EXPECT_EQ(r.evals_used, 20000u);
            // 20 initial evaluations plus 999 generations of 20 use exactly 20000, so the
            // iteration count is 999.
            EXPECT_EQ(r.iterations, 999u);
            EXPECT_LT(r.best_f, 0.02) << "run " << id;
        }
    }
}

TEST(GeneralRuns, EvolutionStrategyWithEachDistribution) {
    struct Row {
        const char* name;
        Value dist;
        double rate;
        std::uint64_t dim;
        double good_enough;
    };
    // The Lévy and Student-t rows use rate 0.3 where the others use 1.0, and each row has its own
    // dimension and threshold.
    const Row rows[] = {
        // U[0,1) steps only move a coordinate upwards, so the optimum can be
        // approached from below only: in one dimension some member starts below.
        {"uniform", Object{{"kind", "uniform"}}, 1.0, 1, 1e-4},
        {"gaussian", Object{{"kind", "gaussian"}, {"mean", 0.0}, {"sigma", 0.1}}, 1.0, 5, 1e-2},
        {"cauchy", Object{{"kind", "cauchy"}, {"loc", 0.0}, {"scale", 0.05}}, 1.0, 5, 1e-2},
        {"levy", Object{{"kind", "levy"}, {"alpha", 1.5}}, 0.3, 5, 1e-2},
        {"student_t", Object{{"kind", "student_t"}, {"nu", 3.0}}, 0.3, 5, 1e-2},
        {"laplace", Object{{"kind", "laplace"}, {"loc", 0.0}, {"scale", 0.05}}, 1.0, 5, 1e-2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const optest::Sphere sphere(box(row.dim));
        const AlgorithmSpec s =
            spec("es", 20, comp("gen/step", Object{{"dist", row.dist}, {"rate", row.rate}}),
                 comp("replace/mu-plus-lambda"), 20000);
        for (std::uint64_t id = 0; id < 3; ++id) {
            const core::RunResult r = run(s, sphere, 5, id);
            EXPECT_LT(r.best_f, row.good_enough) << "run " << id;
            EXPECT_EQ(r.evals_used, 20000u);
        }
    }
}

// One member and one child per step: 1 initial evaluation plus 9999 steps reach the 10000 budget,
// hence 9999 iterations.
TEST(GeneralRuns, SimulatedAnnealingReachesTheSphereOptimum) {
    const optest::Sphere sphere(box(3));
    const AlgorithmSpec s =
        spec("sa", 1,
             comp("gen/step",
                  Object{{"dist", Object{{"kind", "gaussian"}, {"mean", 0.0}, {"sigma", 0.05}}}}),
             comp("replace/metropolis", Object{{"t0", 1.0}, {"alpha", 0.99}}), 10000);
    for (std::uint64_t id = 0; id < 3; ++id) {
        const core::RunResult r = run(s, sphere, 9, id);
        EXPECT_LT(r.best_f, 1e-2) << "run " << id;
        EXPECT_EQ(r.iterations, 9999u);
    }
}

// The Metropolis replacer runs with default parameters.
TEST(GeneralRuns, SimulatedAnnealingLeavesANaNStartPoint) {
    const HalfNaNSphere problem(box(2));
    const AlgorithmSpec s =
        spec("sa", 1,
             comp("gen/step",
                  Object{{"dist", Object{{"kind", "gaussian"}, {"mean", 0.0}, {"sigma", 1.0}}}}),
             comp("replace/metropolis"), 5000);
    int nan_starts = 0;
    for (std::uint64_t id = 0; id < 16; ++id) {
        std::vector<double> values;
        const core::RunResult r = run(s, problem, 4, id, &values);
        // `values.at(0)` is the start point's fitness, and only runs that start on a NaN are
        // checked.
        if (!std::isnan(values.at(0))) continue;
        ++nan_starts;
        ASSERT_FALSE(std::isnan(r.best_f)) << "run " << id;
        EXPECT_LT(r.best_f, 0.1) << "run " << id;
        // Once a number is found the walk stays among numbers or leaves them
        // only briefly: most later values are numbers.
        std::size_t numbers = 0;
        for (double v : values) numbers += !std::isnan(v);
        // More than a third of all evaluated values must be numbers.
        EXPECT_GT(numbers, values.size() / 3) << "run " << id;
    }
    EXPECT_GT(nan_starts, 0);  // the seed gives at least one run starting on a NaN
}

// Rastrigin in 2D with patience 400 evaluations and a 30000 budget. Ipop doubles 10 to 80, where
// `max_pop` caps it. Bipop with factor 3 and base 4 goes 10, 4, 12, 4. Only the first sizes are
// compared, since later restarts depend on the run.
TEST(GeneralRuns, StagnationRestartInEachSizingMode) {
    const Rastrigin problem(2);
    const ComponentSpec gen = comp(
        "gen/step", Object{{"dist", Object{{"kind", "gaussian"}, {"mean", 0.0}, {"sigma", 0.05}}}});
    struct Row {
        const char* name;
        Object restart;
        std::vector<std::size_t> first_sizes;  // population sizes in order of appearance
    };
    const Row rows[] = {
        {"ipop",
         Object{{"patience", 400}, {"sizing", "ipop"}, {"factor", 2.0}, {"max_pop", 80}},
         {10, 20, 40, 80}},
        {"bipop",
         Object{{"patience", 400}, {"sizing", "bipop"}, {"factor", 3}, {"max_pop", 80}, {"base", 4}},
         {10, 4, 12, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AlgorithmSpec s = spec("es-restart", 10, gen, comp("replace/mu-plus-lambda"), 30000,
                                     comp("restart/stagnation", row.restart));
        for (std::uint64_t id = 0; id < 3; ++id) {
            BatchLog logged(problem);
            const core::RunResult r = run(s, logged, 21, id);
            EXPECT_LT(r.best_f, 1e-2) << "run " << id;
            // The batch sizes show each restart's population size.
            std::vector<std::size_t> seen;
            // Consecutive equal batch sizes collapse into one entry, so the initial batch and the
            // generation batches of one population count once. The expected lists rely on every
            // batch having the current population size.
            for (std::size_t n : logged.sizes)
                if (seen.empty() || seen.back() != n) seen.push_back(n);
            // The run must reach at least as many restarts as the row lists before the budget runs
            // out.
            ASSERT_GE(seen.size(), row.first_sizes.size()) << "run " << id;
            EXPECT_EQ(std::vector<std::size_t>(seen.begin(), seen.begin() + row.first_sizes.size()),
                      row.first_sizes)
                << "run " << id;
        }
    }
}
