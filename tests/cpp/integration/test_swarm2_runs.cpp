// The stateless swarm methods run end to end from their ready-made specs:
// each improves on the BBOB sphere (f1) at D = 5 under three seeds, and a
// run repeats bit for bit, every evaluation included.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/presets.hpp"
#include "core/engine.hpp"
#include "problems/bbob.hpp"
#include "support/engine_runs.hpp"

using namespace movra;
namespace presets = components::presets;

namespace {

constexpr std::uint64_t kPop = 20;
constexpr std::uint64_t kBudget = 3000;

struct Method {
    const char* label;
    std::function<core::AlgorithmSpec(std::uint64_t, std::uint64_t)> spec;
};

const std::vector<Method>& methods() {
    static const std::vector<Method> list = {
        {"gwo", presets::gwo},   {"woa", presets::woa},   {"harmony", presets::harmony_search},
        {"goa", presets::goa},   {"sca", presets::sca},   {"jaya", presets::jaya},
        {"ssa", presets::ssa},   {"firefly", presets::firefly}, {"fpa", presets::fpa},
        {"tlbo", presets::tlbo}, {"alo", presets::alo},
    };
    return list;
}

const problems::BbobProblem& sphere() {
    static const problems::BbobProblem p = *problems::BbobProblem::make(1, 5, 1);
    return p;
}

// Every (evaluation number, value, best so far) a run reports.
struct Trace final : core::EvalObserver {
    explicit Trace(std::vector<double>* out) : out_(out) {}
    void on_eval(std::uint64_t k, double f, double best) override {
        out_->push_back(static_cast<double>(k));
        out_->push_back(f);
        out_->push_back(best);
    }
    std::vector<double>* out_;
};

core::RunResult run(const Method& m, std::uint64_t budget, std::uint64_t seed, std::vector<double>* trace = nullptr) {
    return testkit::run(m.spec(kPop, budget), sphere(), seed, 0, trace ? std::make_unique<Trace>(trace) : nullptr);
}

}  // namespace

// The distance to the optimum value shrinks at least tenfold from the best of the
// initial population (the same population: a run whose budget is the
// population size evaluates only that).
TEST(Swarm2Runs, EveryMethodImprovesOnTheSphere) {
    for (const Method& m : methods()) {
        for (std::uint64_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(m.label) + " seed " + std::to_string(seed));
            const double start = run(m, kPop, seed).best_f - sphere().f_opt;
            const core::RunResult end = run(m, kBudget, seed);
            const double gap = end.best_f - sphere().f_opt;
            EXPECT_LT(gap, 0.1 * start) << start << " -> " << gap;
            EXPECT_LE(end.evals_used, kBudget);
            EXPECT_GT(end.iterations, 0u);
        }
    }
}

TEST(Swarm2Runs, RepeatRunsAreBitIdentical) {
    for (const Method& m : methods()) {
        SCOPED_TRACE(m.label);
        std::vector<double> first, second;
        const core::RunResult a = run(m, 1000, 7, &first);
        const core::RunResult b = run(m, 1000, 7, &second);
        EXPECT_EQ(a.best_x, b.best_x);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a.best_f), std::bit_cast<std::uint64_t>(b.best_f));
        EXPECT_EQ(a.evals_used, b.evals_used);
        EXPECT_EQ(a.iterations, b.iterations);
        ASSERT_EQ(first.size(), second.size());
        EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
        // Another seed is another run.
        EXPECT_NE(run(m, 1000, 8).best_x, a.best_x);
    }
}
