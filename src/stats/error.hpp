// StatsError: the one error value of the statistics library, and
// check_finite, the scan for non-finite numbers that opens every operation
// taking real-valued input. Each case owns its fields; message() is the text
// the failing operation reports and display() the whole text the user sees,
// "invalid input: " followed by the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/error_cases.hpp"
#include "core/result.hpp"

namespace movra::stats {

namespace stats_error {

// "{operation}: non-finite value at flat index {flat_index}"
struct NonFinite {
    std::string operation;
    std::size_t flat_index = 0;
};
// Friedman test: fewer than 2 problems (rows).
struct TooFewRows {
    std::size_t rows = 0;
};
// Friedman test: fewer than 2 algorithms (columns) in row 0.
struct TooFewColumns {
    std::size_t columns = 0;
};
// Friedman test: row `row` is not as long as row 0.
struct RaggedResults {
    std::size_t columns = 0;  // the length of row 0
    std::size_t row = 0;
    std::size_t row_columns = 0;
};
// Nemenyi critical difference: no table value for k algorithms.
struct NemenyiK {
    std::size_t k = 0;
};
// Nemenyi critical difference: no problems.
struct NemenyiN {};
// Paired samples of different lengths.
struct UnequalPairs {
    std::string operation;
    std::size_t x_len = 0;
    std::size_t y_len = 0;
};
// Wilcoxon normal approximation on fewer than 5 non-zero differences.
struct TooFewNonzero {
    std::size_t n_effective = 0;
};
// Uniformity tests: a sample shorter than the minimum.
struct TooFewSamples {
    std::string operation;
    std::size_t minimum = 0;
    std::size_t count = 0;
};
// Uniformity tests: a value outside [0, 1] beyond the tolerance.
struct OutsideUnitInterval {
    std::string operation;
    std::size_t index = 0;
    double value = 0.0;
    double tolerance = 0.0;
};
// Anderson-Darling: a sorted value equal to 0 or 1.
struct TouchesBoundary {
    std::size_t index = 0;
    double value = 0.0;
};
// Bayesian signed-rank test on no pairs.
struct NoPairs {};
// A Monte Carlo or Gibbs operation asked for no draws.
struct ZeroSamples {
    std::string operation;
};
// Bayesian signed-rank test: a rope that is not >= 0 (NaN included).
struct NegativeRope {
    double rope = 0.0;
};
// Rankings: an empty list.
struct NoRankings {
    std::string operation;
};
// Rankings: fewer than 2 items in the first ranking.
struct TooFewItems {
    std::string operation;
    std::size_t k = 0;
};
// Rankings: a ranking of another length than the first.
struct RaggedRanking {
    std::string operation;
    std::size_t ranking = 0;
    std::size_t length = 0;
    std::size_t k = 0;
};
// Rankings: an item index >= k.
struct ItemOutOfRange {
    std::string operation;
    std::size_t ranking = 0;
    std::size_t item = 0;
    std::size_t k = 0;
};
// Rankings: an item given twice in one ranking.
struct ItemRepeated {
    std::string operation;
    std::size_t ranking = 0;
    std::size_t k = 0;
    std::size_t item = 0;
};
// Gibbs sampler: burn_in + samples sweeps do not fit in 64 bits.
struct SweepsOverflow {
    std::uint64_t burn_in = 0;
    std::uint64_t samples = 0;
};
// Gibbs sampler: more recorded draws (samples x k) than it keeps.
struct TooManyDraws {
    std::uint64_t samples = 0;
    std::size_t k = 0;
    std::uint64_t limit = 0;
};
// Comparison package: row count and problem names disagree.
struct ProblemNamesMismatch {
    std::size_t rows = 0;
    std::size_t names = 0;
};
// Comparison package: a row not as long as the list of algorithm names.
struct RaggedPackageRow {
    std::size_t row = 0;
    std::size_t columns = 0;
    std::size_t expected = 0;
};
// Hypervolume: a reference point of no values.
struct EmptyReferencePoint {};
// Indicators: no rows where some are needed; `what` names the argument
// ("front", "reference_front").
struct EmptyFront {
    std::string operation;
    std::string what;
};
// Hypervolume: a front row not as long as the reference point.
struct FrontRowLength {
    std::size_t row = 0;
    std::size_t length = 0;
    std::size_t expected = 0;
};
// Two-objective hypervolume: a front row that does not hold two values.
struct FrontRowNotPair {
    std::size_t row = 0;
    std::size_t length = 0;
};
// IGD: front rows of no values.
struct NoObjectives {};
// IGD: a front row not as long as front row 0.
struct RaggedFront {
    std::size_t objectives = 0;  // the length of row 0
    std::size_t row = 0;
    std::size_t length = 0;
};
// IGD: a reference row not as long as the front's rows.
struct ReferenceRowLength {
    std::size_t row = 0;
    std::size_t length = 0;
    std::size_t expected = 0;
};

}  // namespace stats_error

class StatsError
    : public core::ErrorCases<
        stats_error::NonFinite, stats_error::TooFewRows, stats_error::TooFewColumns,
        stats_error::RaggedResults, stats_error::NemenyiK, stats_error::NemenyiN,
        stats_error::UnequalPairs, stats_error::TooFewNonzero, stats_error::TooFewSamples,
        stats_error::OutsideUnitInterval, stats_error::TouchesBoundary, stats_error::NoPairs,
        stats_error::ZeroSamples, stats_error::NegativeRope, stats_error::NoRankings,
        stats_error::TooFewItems, stats_error::RaggedRanking, stats_error::ItemOutOfRange,
        stats_error::ItemRepeated, stats_error::SweepsOverflow, stats_error::TooManyDraws,
        stats_error::ProblemNamesMismatch, stats_error::RaggedPackageRow,
        stats_error::EmptyReferencePoint, stats_error::EmptyFront, stats_error::FrontRowLength,
        stats_error::FrontRowNotPair, stats_error::NoObjectives, stats_error::RaggedFront,
        stats_error::ReferenceRowLength> {
public:
    using ErrorCases::ErrorCases;

    // The failing operation's own text, e.g. "friedman requires at least 2
    // problems (rows), got 1".
    std::string message() const;
    // "invalid input: " + message().
    std::string display() const;
};

template <class T>
using StatsResult = core::Result<T, StatsError>;

// Nothing when every value is finite; otherwise the error naming the first
// non-finite value by its index counted over all `parts` in order (one flat
// count).
std::optional<StatsError> check_finite(std::string_view operation,
                               std::initializer_list<std::span<const double>> parts);

}  // namespace movra::stats
