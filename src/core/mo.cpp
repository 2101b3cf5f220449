/*
 * Evaluates a batch against a fixed evaluation budget. The budget is checked before the problem
 * runs, the shape of the returned rows is checked afterwards, and the evaluations are counted only
 * once the rows pass both checks.
 */
#include "core/mo.hpp"

#include <string>

#include "core/interrupt.hpp"

namespace movra::core {

Result<Rows, BudgetExhausted> MoEvaluator::evaluate(std::span<const Genotype> batch) {
    const std::uint64_t n = batch.size();
    poll_interrupt(n == 0 ? 1 : n);
    // `n > budget` is tested first so `budget - n` cannot wrap. Example: budget 10, used 8, n 3: 8
    // > 7, so the whole batch is refused.
    if (n > budget || evals_used > budget - n)
        return unexpected(BudgetExhausted{evals_used, budget, n});
    Rows rows = problem->evaluate_batch(batch);
    if (rows.size() != n)
        fault("MoProblem::evaluate_batch returned wrong length: " + std::to_string(rows.size()) +
              " != " + std::to_string(n));
    const std::size_t m = problem->n_objectives();
    for (const auto& row : rows)
        if (row.size() != m)
            fault("MoProblem::evaluate_batch returned a row of wrong length: " +
                  std::to_string(row.size()) + " != " + std::to_string(m));
    // A batch that faults or is refused leaves `evals_used` unchanged.
    evals_used += n;
    return rows;
}

}  // namespace movra::core
