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

    Result<Rows, BudgetExhausted> evaluate(std::span<const Genotype> batch);

    const MoProblem* problem;
    std::uint64_t budget;
    std::uint64_t evals_used = 0;
};

// The shape of the multi-objective error values (NSGA-II settings, problem
// construction): one case struct per failure with its own named fields. A
// derived type adds its Kind enumeration, in case order, and display().
template <class... Cases>
class CaseError {
public:
    using Case = std::variant<Cases...>;

    template <class C>
        requires std::is_constructible_v<Case, C&&>
    CaseError(C&& c) : case_(std::forward<C>(c)) {}

    const Case& value() const { return case_; }
    template <class C>
    const C* get_if() const {
        return std::get_if<C>(&case_);
    }
    bool operator==(const CaseError&) const = default;

protected:
    std::size_t index() const { return case_.index(); }

private:
    Case case_;
};

}  // namespace movra::core
