// Multi-objective problem contract and its budget-counting evaluator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/problem.hpp"

namespace movra::core {

using Rows = std::vector<std::vector<double>>;

class MoProblem {
public:
    virtual ~MoProblem() = default;
    virtual const SearchSpace& space() const = 0;
    virtual std::size_t n_objectives() const = 0;
    virtual Rows evaluate_batch(std::span<const Genotype> batch) const = 0;
    // A sample of the true Pareto front of about n points; absent when the
    // problem has no known front.
    virtual std::optional<Rows> pareto_front(std::size_t n) const = 0;
    // Constraint rows, one per genotype; absent for unconstrained problems.
    virtual std::optional<Rows> evaluate_constraints_batch(std::span<const Genotype>) const {
        return std::nullopt;
    }
};

class MoEvaluator {
public:
    MoEvaluator(const MoProblem& problem, std::uint64_t budget) : problem(&problem), budget(budget) {}

    // Evaluates the whole batch, or refuses it whole when it does not fit.
    // Polls the thread's interrupt first (core::poll_interrupt): an
    // interrupted batch is not evaluated.
    Result<Rows, BudgetExhausted> evaluate(std::span<const Genotype> batch);

    const MoProblem* problem;
    std::uint64_t budget;
    std::uint64_t evals_used = 0;
};

}  // namespace movra::core
