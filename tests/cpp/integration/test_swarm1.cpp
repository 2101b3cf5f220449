// The swarm methods that keep state or evaluate inside their components
// (particle swarm, cuckoo search, moth-flame, bat, Harris hawks, bee colony,
// gravitational search), run end to end through the engine from their
// presets: each improves on BBOB f1 and f8 at D = 5 under three seeds, never
// spends more than its budget (counting the evaluations its components make),
// finishes its budget on objectives that are not finite anywhere or in part,
// and rebuilds its state after restarts that change the population size.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "components/presets.hpp"
#include "core/engine.hpp"
#include "problems/bbob.hpp"
#include "support/engine_runs.hpp"

using namespace movra;
namespace presets = components::presets;
using core::AlgorithmSpec;
using core::json::Object;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Method {
    const char* name;
    std::function<AlgorithmSpec(std::uint64_t pop, std::uint64_t budget)> spec;
    double f1_precision;  // reached on f1 with 5000 evaluations, every seed
};

const std::vector<Method>& methods() {
    // Cuckoo search (steps of 0.01 Levy) and the bat algorithm (a walk of
    // 0.001 around the best) move slowly: they only have to close a quarter
    // of the gap.
    static const std::vector<Method> list = {
        {"pso", presets::pso, 1e-8},   {"cuckoo", presets::cuckoo_search, kInf},
        {"mfo", presets::mfo, 1e-8},   {"bat", presets::bat, kInf},
        {"hho", presets::hho, 0.5},    {"abc", presets::abc, 1e-8},
        {"gsa", presets::gsa, 1e-8},
    };
    return list;
}

// Every value the evaluator reports, in order, numbered from 1.
class Recorder final : public core::EvalObserver {
public:
    explicit Recorder(std::vector<double>* seen) : seen_(seen) {}
    void on_eval(std::uint64_t evaluation, double value, double) override {
        seen_->push_back(value);
        EXPECT_EQ(evaluation, seen_->size());
    }

private:
    std::vector<double>* seen_;
};

core::RunResult run(const AlgorithmSpec& spec, const core::Problem& p, std::uint64_t seed,
                    std::vector<double>* seen = nullptr) {
    return testkit::run(spec, p, seed, 0, seen ? std::make_unique<Recorder>(seen) : nullptr);
}

problems::BbobProblem bbob(std::uint32_t fid, std::size_t dim) {
    return problems::BbobProblem::make(fid, dim, 1).value();
}

core::SearchSpace box(std::uint64_t dim) {
    return core::SearchSpace::checked({core::Block::float_block(-5.0, 5.0, dim)});
}

// A sphere that is NaN where the first coordinate is above 2 and +inf where
// it is below -2 (or the value given everywhere, when `everywhere` is set);
// it counts points with a coordinate that is not a number and records the
// size of every batch.
class Patchy final : public core::Problem {
public:
    explicit Patchy(std::uint64_t dim, std::optional<double> everywhere = std::nullopt)
        : space_(box(dim)), everywhere_(everywhere) {}
    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override {
        batches.push_back(batch.size());
        std::vector<double> out;
        for (const core::Genotype& g : batch) {
            const std::vector<double>& x = g.at(0).as_float();
            double acc = 0.0;
            for (double v : x) {
                if (std::isnan(v)) ++nan_points;
                acc = acc + v * v;
            }
            if (everywhere_) acc = *everywhere_;
            else if (x[0] > 2.0) acc = kNaN;
            else if (x[0] < -2.0) acc = kInf;
            out.push_back(acc);
        }
        return out;
    }
    mutable int nan_points = 0;
    mutable std::vector<std::size_t> batches;

private:
    core::SearchSpace space_;
    std::optional<double> everywhere_;
};

}  // namespace

TEST(Swarm1Runs, EachMethodImprovesOnSphereAndRosenbrock) {
    constexpr std::uint64_t kPop = 20, kBudget = 5000;
    for (const Method& m : methods()) {
        for (std::uint32_t fid : {1u, 8u}) {
            const auto p = bbob(fid, 5);
            for (std::uint64_t seed = 0; seed < 3; ++seed) {
                SCOPED_TRACE(std::string(m.name) + " f" + std::to_string(fid) + " seed " + std::to_string(seed));
                std::vector<double> seen;
                const core::RunResult r = run(m.spec(kPop, kBudget), p, seed, &seen);
                double initial = kInf;
                for (std::size_t i = 0; i < kPop; ++i) initial = std::min(initial, seen.at(i));
                const double start = initial - *p.optimum(), end = r.best_f - *p.optimum();
                EXPECT_LT(end, 0.75 * start) << "from " << start;
                if (fid == 1) {
                    EXPECT_LT(end, m.f1_precision);
                }
                EXPECT_EQ(r.evals_used, seen.size());
                EXPECT_LE(r.evals_used, kBudget);
            }
        }
    }
}

TEST(Swarm1Runs, RepeatedRunsAreIdentical) {
    const auto p = bbob(8, 5);
    for (const Method& m : methods()) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(run(m.spec(10, 700), p, 42), run(m.spec(10, 700), p, 42));
        EXPECT_NE(run(m.spec(10, 700), p, 42).best_f, run(m.spec(10, 700), p, 43).best_f);
    }
}

// However the components' own evaluations fall, the run stops at the first
// batch that no longer fits, having counted every evaluation it made.
TEST(Swarm1Runs, TheBudgetIsNeverExceeded) {
    const auto p = bbob(15, 4);
    for (const Method& m : methods()) {
        for (std::uint64_t budget : {12u, 13u, 57u, 333u, 1001u}) {
            SCOPED_TRACE(std::string(m.name) + " budget " + std::to_string(budget));
            std::vector<double> seen;
            const core::RunResult r = run(m.spec(12, budget), p, 7, &seen);
            EXPECT_EQ(seen.size(), r.evals_used);
            EXPECT_LE(r.evals_used, budget);
            EXPECT_GT(r.evals_used + 12, budget);
        }
    }
}

// +inf, -inf or NaN everywhere: every method runs to the end of its budget
// (the bee colony's onlookers find no source to visit, the masses of
// gravitational search stay numbers).
TEST(Swarm1Runs, ObjectivesThatAreNotFiniteRunToTheEndOfTheBudget) {
    for (const Method& m : methods()) {
        for (double value : {kInf, -kInf, kNaN}) {
            SCOPED_TRACE(std::string(m.name) + " " + std::to_string(value));
            const Patchy flat(3, value);
            const core::RunResult r = run(m.spec(10, 2000), flat, 1);
            EXPECT_LE(r.evals_used, 2000u);
            EXPECT_GT(r.evals_used + 10, 2000u);
            EXPECT_EQ(flat.nan_points, 0);
        }
    }
}

// NaN and +inf beside finite values: nobody's position turns NaN, and the
// swarm goes on evaluating finite points after its first generation. (Where
// most of the box is not finite, gravitational search tends to settle on
// its best first point: the strong early pull throws its few finite agents
// against the walls.)
TEST(Swarm1Runs, NaNAndInfiniteRegionsBesideFiniteOnes) {
    for (const Method& m : methods()) {
        for (std::uint64_t seed = 0; seed < 3; ++seed) {
            SCOPED_TRACE(std::string(m.name) + " seed " + std::to_string(seed));
            const Patchy patchy(3);
            std::vector<double> seen;
            const core::RunResult r = run(m.spec(12, 3000), patchy, seed, &seen);
            EXPECT_EQ(patchy.nan_points, 0);
            EXPECT_TRUE(std::isfinite(r.best_f));
            EXPECT_GT(std::count_if(seen.begin() + 12, seen.end(), [](double v) { return std::isfinite(v); }), 100);
            EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](double v) { return std::isnan(v); }), 0);
            EXPECT_GT(std::count(seen.begin(), seen.end(), kInf), 0);
        }
    }
}

// Stagnation restarts double the population on a flat objective: the state
// kept for the old size must be rebuilt from the new population.
TEST(Swarm1Runs, RestartsRebuildTheState) {
    for (const Method& m : methods()) {
        SCOPED_TRACE(m.name);
        AlgorithmSpec s = m.spec(6, 3000);
        s.restart = core::ComponentSpec{
            "restart/stagnation", Object{{"patience", 60}, {"sizing", "ipop"}, {"max_pop", 48}}};
        const Patchy flat(3, 1.0);
        const core::RunResult r = run(s, flat, 3);
        EXPECT_LE(r.evals_used, 3000u);
        for (std::size_t size : {12u, 24u, 48u})
            EXPECT_NE(std::find(flat.batches.begin(), flat.batches.end(), size), flat.batches.end()) << size;
    }
}
