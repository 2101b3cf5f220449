/*
 * Reduces gap lists to single numbers, labels problem rows, and builds a results matrix per budget
 * and a comparison package for each. `results_matrix` gathers each record's gap under its (row,
 * column), with both lists ordered by first appearance. It then fills the rows through
 * `aggregate`, stopping at the first empty cell in row-major order. `per_budget_packages` calls it
 * once per distinct budget and passes each matrix to paper_package.
 */
#include "experiments/reporting.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "core/fault.hpp"
#include "experiments/plan.hpp"

namespace movra::experiments {

using logs::ExperimentError;

double aggregate(Aggregate how, std::span<const double> gaps) {
    if (gaps.empty()) core::fault("aggregate: a cell without gaps");
    if (how == Aggregate::Mean) {
        // Starting from -0.0 keeps an all -0.0 sum at -0.0, because 0.0 + -0.0 would give +0.0.
        double sum = -0.0;
        for (double g : gaps) sum += g;
        return sum / static_cast<double>(gaps.size());
    }
    // A single gap is returned before the NaN check, so a lone NaN passes through as the median.
    if (gaps.size() == 1) return gaps[0];
    std::vector<double> sorted(gaps.begin(), gaps.end());
    if (std::any_of(sorted.begin(), sorted.end(), [](double g) { return std::isnan(g); }))
        core::fault("NaN in gap values");
    // Sorted {1, 2, 3, 4} gives n = 4 and (2 + 3) * 0.5 = 2.5; sorted {1, 2, 3} gives 2.
    std::stable_sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    if (n % 2 == 1) return sorted[n / 2];
    return (sorted[n / 2 - 1] + sorted[n / 2]) * 0.5;
}

std::string problem_segment(std::string_view suite, std::uint32_t fid, std::uint64_t dim,
                            std::uint32_t instance) {
    std::string tail =
        "f" + std::to_string(fid) + "d" + std::to_string(dim) + "i" + std::to_string(instance);
    if (suite == default_suite()) return tail;
    // Only a leading prefix is removed, so a suite such as "x-movra-y" is kept whole.
    if (suite.starts_with("movra-")) suite.remove_prefix(6);
    return std::string(suite) + "-" + tail;
}

core::Result<ResultsMatrix, ExperimentError> results_matrix(std::span<const RunRecord> records,
                                                            std::uint64_t budget, Aggregate how) {
    ResultsMatrix m;
    // Positions in the two lists; only the lists fix any order.
    std::unordered_map<std::string, std::size_t> algo_at, problem_at;
    // The cells are keyed (row, column), i.e. (problem, algorithm).
    std::map<std::pair<std::size_t, std::size_t>, std::vector<double>> cells;
    auto position = [](std::unordered_map<std::string, std::size_t>& at,
                       std::vector<std::string>& list, const std::string& name) {
        auto [it, fresh] = at.try_emplace(name, list.size());
        if (fresh) list.push_back(name);
        return it->second;
    };
    for (const RunRecord& r : records) {
        // Records at other budgets are skipped before registration, so an algorithm seen only at
        // other budgets gets no column.
        if (r.key.budget != budget) continue;
        const std::size_t a = position(algo_at, m.algorithms, r.key.algo);
        const std::size_t p =
            position(problem_at, m.problems,
                     problem_segment(r.key.suite, r.key.fid, r.key.dim, r.key.instance));
        // Gaps are appended in record order, which is the order Mean sums them in.
        cells[{p, a}].push_back(r.best_f - r.f_opt);
    }
    m.rows.reserve(m.problems.size());
    for (std::size_t p = 0; p < m.problems.size(); ++p) {
        std::vector<double> row;
        row.reserve(m.algorithms.size());
        for (std::size_t a = 0; a < m.algorithms.size(); ++a) {
            auto cell = cells.find({p, a});
            // If A ran only f1 while B ran f1 and f2, then row f2 has no record under column A,
            // and this error is returned.
            if (cell == cells.end())
                return core::unexpected(ExperimentError(
                    logs::experiment_error::MissingRecord{m.algorithms[a], m.problems[p], budget}));
            row.push_back(aggregate(how, cell->second));
        }
        m.rows.push_back(std::move(row));
    }
    return m;
}

core::Result<std::vector<std::pair<std::uint64_t, stats::report::PaperPackage>>, ExperimentError>
per_budget_packages(std::span<const RunRecord> records, double rope, std::uint64_t samples,
                    std::uint64_t seed, Aggregate how) {
    std::vector<std::uint64_t> budgets;
    // Duplicates are removed with a linear search per record, then the budgets are sorted
    // ascending.
    for (const RunRecord& r : records)
        if (std::find(budgets.begin(), budgets.end(), r.key.budget) == budgets.end())
            budgets.push_back(r.key.budget);
    std::sort(budgets.begin(), budgets.end());

    std::vector<std::pair<std::uint64_t, stats::report::PaperPackage>> out;
    out.reserve(budgets.size());
    for (std::uint64_t budget : budgets) {
        auto m = results_matrix(records, budget, how);
        if (!m) return core::unexpected(std::move(m).error());
        // Every budget's package uses the same rope, samples and seed.
        auto package = stats::report::paper_package(m->algorithms, m->problems,
                                                    stats::Matrix(m->rows), rope, samples, seed);
        if (!package)
            return core::unexpected(ExperimentError::stats(budget, std::move(package).error()));
        out.emplace_back(budget, std::move(*package));
    }
    return out;
}

}  // namespace movra::experiments
