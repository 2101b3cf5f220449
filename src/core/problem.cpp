/*
 * Finds the best member of a population and runs batches through a budget-counted evaluator that
 * tracks the best value and genotype seen.
 */
#include "core/problem.hpp"

#include <string>

#include "core/interrupt.hpp"
#include "core/order.hpp"

namespace movra::core {

std::optional<std::size_t> Population::best_index() const {
    if (fitness.empty()) return std::nullopt;
    std::size_t best = 0;
    // A strict comparison keeps the earliest of tied values.
    for (std::size_t i = 1; i < fitness.size(); ++i)
        if (fitness_less(fitness[i], fitness[best])) best = i;
    return best;
}

Result<std::vector<double>, BudgetExhausted> Evaluator::evaluate(std::span<const Genotype> batch) {
    const std::uint64_t n = batch.size();
    poll_interrupt(n == 0 ? 1 : n);
    // The test is written as evals_used > budget - n so that evals_used + n cannot overflow; the
    // batch is refused whole.
    if (n > budget || evals_used > budget - n)
        return unexpected(BudgetExhausted{evals_used, budget, n});
    std::vector<double> values = problem->evaluate_batch(batch);
    if (values.size() != n)
        fault("Problem::evaluate_batch returned wrong length: " + std::to_string(values.size()) +
              " != " + std::to_string(n));
    for (std::size_t i = 0; i < n; ++i) {
        // The count goes up one at a time so the observer gets each evaluation's 1-based number.
        ++evals_used;
        if (!best_so_far || improves(values[i], *best_so_far)) {
            best_so_far = values[i];
            best_x_so_far = batch[i];
        }
        if (observer) observer->on_eval(evals_used, values[i], *best_so_far);
    }
    return values;
}

}  // namespace movra::core
