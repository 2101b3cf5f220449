// Reducing run records (of an experiment, or read back from an IOH archive)
// to the input of the comparison package: a results matrix with one row per
// problem instance and one column per algorithm, each cell the gaps
// best_f - f_opt of that cell's runs aggregated into one number; and one
// comparison package per budget.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "experiments/run.hpp"
#include "logs/errors.hpp"
#include "stats/report.hpp"

namespace movra::experiments {

// How the gaps of one cell become one number.
enum class Aggregate { Mean, Median };

// Mean: summed in list order from -0.0, divided by the count (any NaN gives
// NaN). Median: one gap is itself; with more, the middle of the sorted gaps
// (the mean of the two middle ones for an even count). A NaN among two or
// more gaps has no median: an internal fault ("NaN in gap values"), which
// callers taking records from users rule out first. `gaps` is not empty.
double aggregate(Aggregate how, std::span<const double> gaps);

// The row label of a run: "f{fid}d{dim}i{instance}" for the suite
// "movra-bbob"; otherwise "{suite}-f{fid}d{dim}i{instance}" with a leading
// "movra-" dropped from the suite (cec2017-f3d10i2, bbob-f3d10i2).
std::string problem_segment(std::string_view suite, std::uint32_t fid, std::uint64_t dim,
                            std::uint32_t instance);

struct ResultsMatrix {
    std::vector<std::string> algorithms;  // columns, in order of first appearance
    std::vector<std::string> problems;    // rows, in order of first appearance
    std::vector<std::vector<double>> rows;

    bool operator==(const ResultsMatrix&) const = default;
};

// The matrix of the records at `budget` (other records are skipped; none
// gives an empty matrix). Every record counts, seeds and repeats alike. The
// first (row, column) without a record is the missing-record error.
core::Result<ResultsMatrix, logs::ExperimentError> results_matrix(
    std::span<const RunRecord> records, std::uint64_t budget, Aggregate how);

// One comparison package (stats::report::paper_package, each with the same
// rope, samples and seed) per distinct budget of the records, in ascending
// budget order. Errors: a budget's matrix (as results_matrix), or the stats
// error naming the budget whose matrix the package refuses.
core::Result<std::vector<std::pair<std::uint64_t, stats::report::PaperPackage>>,
             logs::ExperimentError>
per_budget_packages(std::span<const RunRecord> records, double rope, std::uint64_t samples,
                    std::uint64_t seed, Aggregate how);

}  // namespace movra::experiments
