/*
 * Exercises Evaluator and MoEvaluator, which run a problem's batch evaluation under a budget, keep
 * the best value and genotype seen, and pass each evaluation to an optional observer;
 * Population::best_index is also checked. FirstCoord and TwoObjectives are tiny problems whose
 * outputs the tests choose directly, including results of the wrong length. point and points build
 * one-float genotypes, Recorder copies each observer call into a vector the test owns, and same
 * compares doubles with NaN matching NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "core/fault.hpp"
#include "core/mo.hpp"
#include "core/problem.hpp"

using namespace movra::core;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Returns the first coordinate of each genotype as its value, or a fixed
// number of values when `wrong_len` is set.
class FirstCoord : public Problem {
public:
    // One float block over ±1e9 leaves room for every test value; a wrong_len_ of zero makes
    // results match the batch.
    explicit FirstCoord(std::size_t wrong_len = 0)
        : space_(SearchSpace::checked({Block::float_block(-1e9, 1e9, 1)})), wrong_len_(wrong_len) {}
    const SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const Genotype> batch) const override {
        // Returns wrong_len_ zeros whatever the batch size, so the evaluator's length check can be
        // triggered.
        if (wrong_len_) return std::vector<double>(wrong_len_, 0.0);
        std::vector<double> out;
        for (const auto& g : batch) out.push_back(g[0].as_float()[0]);
        return out;
    }

private:
    SearchSpace space_;
    std::size_t wrong_len_;
};

Genotype point(double v) { return {BlockValues::floats({v})}; }

std::vector<Genotype> points(std::initializer_list<double> vs) {
    std::vector<Genotype> out;
    for (double v : vs) out.push_back(point(v));
    return out;
}

// Holds a raw pointer to a vector the test owns, so that vector must outlive the Evaluator that
// takes ownership of this Recorder.
struct Recorder : EvalObserver {
    std::vector<std::tuple<std::uint64_t, double, double>>* seen;
    explicit Recorder(std::vector<std::tuple<std::uint64_t, double, double>>* s) : seen(s) {}
    void on_eval(std::uint64_t n, double v, double best) override { seen->emplace_back(n, v, best); }
};

// NaN is unequal to itself under ==, so two NaNs count as the same here.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

// 8 then 2 evaluations fill the budget of 10 exactly. One more is refused with the counts in the
// error, while an empty batch still passes since it asks for none.
TEST(Evaluator, BudgetIsEnforcedWholeBatch) {
    FirstCoord p;
    Evaluator ev(p, 10);
    ASSERT_TRUE(ev.evaluate(points({1, 2, 3, 4, 5, 6, 7, 8})));
    ASSERT_TRUE(ev.evaluate(points({1, 2})));
    EXPECT_EQ(ev.evals_used, 10u);
    auto refused = ev.evaluate(points({1}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().used, 10u);
    EXPECT_EQ(refused.error().budget, 10u);
    EXPECT_EQ(refused.error().requested, 1u);
    EXPECT_TRUE(ev.evaluate({}));

    // A batch larger than what remains is refused whole: nothing is counted and no best is
    // recorded.
    Evaluator small(p, 2);
    EXPECT_FALSE(small.evaluate(points({1, 2, 3})));
    EXPECT_EQ(small.evals_used, 0u);
    EXPECT_FALSE(small.best_so_far.has_value());
}

TEST(Evaluator, BestAndObserverFollowEveryEvaluation) {
    // NaN never wins: it seeds an empty best, but never displaces a number,
    // and a NaN best gives way to any number.
    const struct {
        // Lower values win: in {1, NaN, 7} the best stays 1 throughout. In {0.0, -0.0} the later
        // -0.0 is not strictly smaller, so the first genotype stays best.
        std::vector<double> values;
        std::vector<double> bests;
        std::size_t best_index;
    } cases[] = {
        {{5, 3, 3}, {5, 3, 3}, 1},
        {{1, kNaN, 7}, {1, 1, 1}, 0},
        {{kNaN, 7, 2}, {kNaN, 7, 2}, 2},
        {{-kNaN, 5}, {-kNaN, 5}, 1},
        {{0.0, -0.0}, {0.0, 0.0}, 0},
    };
    for (const auto& c : cases) {
        FirstCoord p;
        std::vector<std::tuple<std::uint64_t, double, double>> seen;
        Evaluator ev(p, 100, std::make_unique<Recorder>(&seen));
        ASSERT_TRUE(ev.evaluate(points({0.5})));  // k = 1 evaluation before the batch
        seen.clear();
        // Clearing the best drops the warm-up's 0.5 so only the batch decides it, while evals_used
        // stays at 1.
        ev.best_so_far.reset();
        ev.best_x_so_far.reset();
        std::vector<Genotype> batch;
        for (double v : c.values) batch.push_back(point(v));
        auto got = ev.evaluate(batch);
        ASSERT_TRUE(got);
        ASSERT_EQ(seen.size(), c.values.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // The observer receives the running evaluation count, so the batch's entries are
            // numbered from 2.
            EXPECT_EQ(std::get<0>(seen[i]), i + 2);
            EXPECT_TRUE(same(std::get<1>(seen[i]), c.values[i]));
            EXPECT_TRUE(same(std::get<2>(seen[i]), c.bests[i])) << i;
        }
        ASSERT_TRUE(ev.best_x_so_far.has_value());
        EXPECT_EQ(*ev.best_x_so_far, batch[c.best_index]);
    }
}

TEST(Evaluator, WrongLengthIsAFaultAndCountsNothing) {
    FirstCoord p(3);
    // The length check throws a Fault before the batch is counted.
    Evaluator ev(p, 100);
    try {
        (void)ev.evaluate(points({1, 2, 3, 4}));
        FAIL();
    } catch (const Fault& f) {
        EXPECT_STREQ(f.what(), "Problem::evaluate_batch returned wrong length: 3 != 4");
    }
    EXPECT_EQ(ev.evals_used, 0u);
}

TEST(Population, BestIndexRanksNaNLast) {
    const struct {
        // The lowest fitness wins and the first of equal values is kept, but -0.0 ranks below 0.0,
        // unlike in the Evaluator. NaN of either sign ranks after every number, even infinity, and
        // an empty population has no best.
        std::vector<double> fitness;
        std::optional<std::size_t> best;
    } cases[] = {
        {{0.0, -0.0}, 1},
        {{2, 1, 1}, 1},
        {{kNaN, 5}, 1},
        {{-kNaN, 5}, 1},
        {{-kNaN, kNaN}, 0},
        {{std::numeric_limits<double>::infinity(), kNaN}, 0},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        Population pop;
        pop.fitness = c.fitness;
        EXPECT_EQ(pop.best_index(), c.best);
    }
}

namespace {
class TwoObjectives : public MoProblem {
public:
    // Declares two objectives but returns rows of width_ zeros, so any width other than 2 trips
    // the row check.
    explicit TwoObjectives(std::size_t width) : width_(width) {}
    const SearchSpace& space() const override { return space_; }
    std::size_t n_objectives() const override { return 2; }
    Rows evaluate_batch(std::span<const Genotype> batch) const override {
        return Rows(batch.size(), std::vector<double>(width_, 0.0));
    }
    std::optional<Rows> pareto_front(std::size_t) const override { return std::nullopt; }

private:
    SearchSpace space_ = SearchSpace::checked({Block::float_block(0, 1, 1)});
    std::size_t width_;
};
}  // namespace

TEST(MoEvaluator, CountsAndChecksRowWidth) {
    TwoObjectives good(2), bad(3);
    // With a budget of 3, a second batch of 2 would reach 4 and is refused. TwoObjectives defines
    // no constraints, and evaluate_constraints_batch yields no value for it.
    MoEvaluator ev(good, 3);
    ASSERT_TRUE(ev.evaluate(points({0.1, 0.2})));
    EXPECT_EQ(ev.evals_used, 2u);
    EXPECT_FALSE(ev.evaluate(points({0.1, 0.2})));
    EXPECT_FALSE(good.evaluate_constraints_batch(points({0.1})).has_value());

    // Rows of 3 values against 2 objectives throw, and the count stays at 0.
    MoEvaluator ev2(bad, 10);
    try {
        (void)ev2.evaluate(points({0.5}));
        FAIL();
    } catch (const Fault& f) {
        EXPECT_STREQ(f.what(), "MoProblem::evaluate_batch returned a row of wrong length: 3 != 2");
    }
    EXPECT_EQ(ev2.evals_used, 0u);
}
