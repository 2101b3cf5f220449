// Problem contract, populations and the budget-counting evaluator through
// which every single-objective evaluation passes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/result.hpp"
#include "core/space.hpp"

namespace movra::core {

class Problem {
public:
    virtual ~Problem() = default;
    virtual const SearchSpace& space() const = 0;
    // One value per genotype, in order. Any double is allowed, NaN included.
    virtual std::vector<double> evaluate_batch(std::span<const Genotype> batch) const = 0;
    virtual std::optional<double> optimum() const { return std::nullopt; }
};

class EvalObserver {
public:
    virtual ~EvalObserver() = default;
    // `evaluation` is 1-based; `best` is the best after this evaluation.
    virtual void on_eval(std::uint64_t evaluation, double value, double best) = 0;
};

struct Population {
    std::vector<Genotype> individuals;
    std::vector<double> fitness;

    std::size_t size() const { return individuals.size(); }
    // The first lowest value; NaNs rank last. Absent when empty.
    std::optional<std::size_t> best_index() const;
};

struct BudgetExhausted {
    std::uint64_t used = 0;
    std::uint64_t budget = 0;
    std::uint64_t requested = 0;
};

class Evaluator {
public:
    Evaluator(const Problem& problem, std::uint64_t budget,
              std::unique_ptr<EvalObserver> observer = nullptr)
        : problem(&problem), budget(budget), observer(std::move(observer)) {}

    // Evaluates the whole batch, or refuses it whole when it does not fit.
    // Polls the thread's interrupt first (core::poll_interrupt): an
    // interrupted batch is not evaluated.
    Result<std::vector<double>, BudgetExhausted> evaluate(std::span<const Genotype> batch);

    std::uint64_t remaining() const { return budget - evals_used; }

    const Problem* problem;
    std::uint64_t budget;
    std::uint64_t evals_used = 0;
    std::optional<double> best_so_far;
    std::optional<Genotype> best_x_so_far;
    std::unique_ptr<EvalObserver> observer;
};

}  // namespace movra::core
