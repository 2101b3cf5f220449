// The differential evolution family on BBOB through the engine: every method
// improves on f1 (sphere) and f10 (rotated ellipsoid) at D = 10 under three
// seeds, repeat runs are identical bit for bit, and SHADE and L-SHADE reach
// the optimum when half the box evaluates to +inf.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "components/data/de_support.hpp"
#include "problems/bbob.hpp"
#include "support/engine_runs.hpp"

using namespace movra;
using core::json::Object;
using core::json::Value;

namespace {

constexpr std::uint64_t kDim = 10;

using detest::comp;
using testkit::InitialBest;

struct Method {
    const char* name;
    std::uint64_t pop;
    core::ComponentSpec gen, rep;
    std::optional<core::ComponentSpec> adapter;
    // Precision every seed reaches within 30,000 evaluations on f1 and f10,
    // with a margin of about ten over the worst of three seeds measured.
    double f1, f10;
};

// The presets' settings, written out.
std::vector<Method> methods() {
    const auto shade_gen = comp("gen/de-shade", Object{{"h", 6}, {"p", 0.11}});
    return {
        {"de/rand/1/bin", 50, comp("gen/de", Object{{"strategy", "rand1"}, {"f", 0.5}, {"cr", 0.9}}),
         comp("replace/one-to-one-greedy"), std::nullopt, 1e-8, 100},
        // best/1 loses its spread early and crawls (scipy's deferred best1bin
        // stalls the same way on a sphere).
        {"de/best/1/bin", 50, comp("gen/de", Object{{"strategy", "best1"}, {"f", 0.5}, {"cr", 0.9}}),
         comp("replace/one-to-one-greedy"), std::nullopt, 10, 5e3},
        {"de/jde", 50,
         comp("gen/de-jde", Object{{"f_lower", 0.1}, {"f_upper", 0.9}, {"tau1", 0.1}, {"tau2", 0.1}}),
         comp("replace/one-to-one-greedy"), comp("adapter/jde-commit"), 1e-8, 5e3},
        {"de/shade", 100, shade_gen, comp("replace/shade"), comp("adapter/shade-history"), 1e-8, 1e-8},
        {"de/l-shade", 18 * kDim, shade_gen, comp("replace/shade"),
         comp("adapter/shade-lshade", Object{{"n_init", 18 * kDim}, {"n_min", 4}}), 1e-8, 1e-8},
    };
}

core::AlgorithmSpec spec(const Method& m, std::uint64_t budget) {
    return detest::one_stage(m.pop, budget, m.gen, m.rep, m.adapter);
}

problems::BbobProblem bbob(std::uint32_t fid) { return problems::BbobProblem::make(fid, kDim, 1).value(); }

core::RunResult run(const core::AlgorithmSpec& s, const core::Problem& p, std::uint64_t seed,
                    std::unique_ptr<core::EvalObserver> observer = nullptr) {
    return detest::run(s, p, seed, 0, std::move(observer));
}

bool same_bits(const core::RunResult& a, const core::RunResult& b) {
    if (!detest::same_bits(a.best_f, b.best_f)) return false;
    if (a.evals_used != b.evals_used || a.iterations != b.iterations) return false;
    const auto& x = a.best_x.at(0).as_float();
    const auto& y = b.best_x.at(0).as_float();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (!detest::same_bits(x[i], y[i])) return false;
    return true;
}

// BBOB f1 where the first coordinate is above 0 (half the box): +inf.
class HalfInfinite final : public core::Problem {
public:
    explicit HalfInfinite(problems::BbobProblem inner) : inner_(std::move(inner)) {}
    const core::SearchSpace& space() const override { return inner_.space(); }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override {
        std::vector<double> out = inner_.evaluate_batch(batch);
        for (std::size_t i = 0; i < batch.size(); ++i)
            if (batch[i][0].as_float()[0] > 0.0) out[i] = std::numeric_limits<double>::infinity();
        return out;
    }
    const problems::BbobProblem& inner() const { return inner_; }

private:
    problems::BbobProblem inner_;
};

}  // namespace

TEST(DeRuns, EveryMethodImprovesOnSphereAndEllipsoid) {
    constexpr std::uint64_t kBudget = 30000;
    for (std::uint32_t fid : {1u, 10u}) {
        const problems::BbobProblem p = bbob(fid);
        for (const Method& m : methods()) {
            for (std::uint64_t seed : {1, 2, 3}) {
                SCOPED_TRACE(std::string(m.name) + " f" + std::to_string(fid) + " seed " + std::to_string(seed));
                double first = std::numeric_limits<double>::infinity();
                const core::RunResult r = run(spec(m, kBudget), p, seed, std::make_unique<InitialBest>(m.pop, &first));
                const double start = first - p.f_opt;
                const double end = r.best_f - p.f_opt;
                EXPECT_LT(end, fid == 1 ? m.f1 : m.f10);
                // At least ten times closer than the initial population's best.
                EXPECT_LT(end, start * 0.1) << "from " << start;
                EXPECT_LE(r.evals_used, kBudget);
                EXPECT_GT(r.evals_used, kBudget - m.pop);
            }
        }
    }
}

TEST(DeRuns, RepeatRunsAreIdentical) {
    const problems::BbobProblem p = bbob(10);
    for (const Method& m : methods()) {
        SCOPED_TRACE(m.name);
        const core::AlgorithmSpec s = spec(m, 5000);
        const core::RunResult a = run(s, p, 7);
        const core::RunResult b = run(s, p, 7);
        EXPECT_TRUE(same_bits(a, b));
        const core::RunResult c = run(s, p, 8);
        EXPECT_FALSE(same_bits(a, c));
    }
}

TEST(DeRuns, ShadeReachesTheOptimumBesideAnInfiniteHalf) {
    // The optimum of f1 instance 1 lies where the first coordinate is below 0
    // or not: either way the feasible half holds a point close to the best
    // feasible value, which the runs must approach without stalling.
    const HalfInfinite p(bbob(1));
    std::vector<double> feasible_opt = p.inner().x_opt;
    feasible_opt[0] = std::min(feasible_opt[0], 0.0);
    const double target = p.inner().eval_one(feasible_opt) - p.inner().f_opt;
    for (const Method& m : methods()) {
        const std::string name = m.name;
        if (name != "de/shade" && name != "de/l-shade") continue;
        for (std::uint64_t seed : {1, 2, 3}) {
            SCOPED_TRACE(name + " seed " + std::to_string(seed));
            const core::RunResult r = run(spec(m, 30000), p, seed);
            EXPECT_TRUE(std::isfinite(r.best_f));
            EXPECT_LT(r.best_f - p.inner().f_opt - target, 1e-4);
        }
    }
}
