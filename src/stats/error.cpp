/*
 * Turns each structured statistics error into its readable message and scans inputs for non-finite
 * values. Message has one overload per error kind, and StatsError::message dispatches to it
 * through visit. display adds the "invalid input: " prefix that Python callers see. check_finite
 * treats several spans as one flat sequence and reports the first non-finite value at its running
 * index, which is the index the NonFinite message prints.
 */
#include "stats/error.hpp"

#include <cmath>
#include <string>

#include "core/numfmt.hpp"

namespace movra::stats {

namespace {

using namespace stats_error;

// Counts, indices and sizes are printed as plain decimal integers.
std::string num(std::uint64_t n) { return std::to_string(n); }
// Reals such as rope, tolerances and offending values are printed through core::format_real, so
// every message formats them the same way.
std::string real(double x) { return core::format_real(x); }

// Kinds that carry an operation name put it first in their message; the other kinds name their one
// function in fixed text.
struct Message {
    std::string operator()(const NonFinite& e) const {
        return e.operation + ": non-finite value at flat index " + num(e.flat_index);
    }
    std::string operator()(const TooFewRows& e) const {
        return "friedman requires at least 2 problems (rows), got " + num(e.rows);
    }
    std::string operator()(const TooFewColumns& e) const {
        return "friedman requires at least 2 algorithms (columns), got " + num(e.columns);
    }
    // With columns 3, row 2 and row_columns 4 the text reads "ragged results matrix: row 0 has 3
    // columns, row 2 has 4".
    std::string operator()(const RaggedResults& e) const {
        return "ragged results matrix: row 0 has " + num(e.columns) + " columns, row " +
               num(e.row) + " has " + num(e.row_columns);
    }
    std::string operator()(const NemenyiK& e) const {
        // The range 2..=20 is written into the text; the NemenyiK value only supplies the k that
        // was given.
        return "nemenyi_cd: k must be in 2..=20 (got " + num(e.k) +
               "); q_0.05 table not available outside this range";
    }
    std::string operator()(const NemenyiN&) const { return "nemenyi_cd: n must be at least 1"; }
    std::string operator()(const UnequalPairs& e) const {
        return e.operation + " requires paired samples of equal length, got " + num(e.x_len) +
               " and " + num(e.y_len);
    }
    // The text spells out when fewer than five nonzero pairs are still accepted: no zeros, no tied
    // ranks and at most 25 pairs.
    std::string operator()(const TooFewNonzero& e) const {
        return "wilcoxon_signed_rank requires at least 5 nonzero-difference pairs (n_effective) "
               "unless the input is exact-eligible (no zeros, no tied |d| ranks, n_effective <= "
               "25); got n_effective = " +
               num(e.n_effective);
    }
    std::string operator()(const TooFewSamples& e) const {
        return e.operation + " requires at least " + num(e.minimum) + " samples, got " +
               num(e.count);
    }
    // Both the value and the tolerance are shown, so a value just past 1 can be told apart from
    // one far outside the interval.
    std::string operator()(const OutsideUnitInterval& e) const {
        return e.operation + ": value at index " + num(e.index) + " = " + real(e.value) +
               " is outside [0,1] (tolerance " + real(e.tolerance) + ")";
    }
    std::string operator()(const TouchesBoundary& e) const {
        return "ad_uniform: sorted sample at index " + num(e.index) + " = " + real(e.value) +
               " touches the domain boundary (0 or 1); the Anderson-Darling statistic requires "
               "ln(x) and ln(1-x), both undefined there";
    }
    std::string operator()(const NoPairs&) const {
        return "bayesian_signed_rank requires at least 1 pair, got 0";
    }
    std::string operator()(const ZeroSamples& e) const {
        return e.operation + " requires samples > 0, got 0";
    }
    std::string operator()(const NegativeRope& e) const {
        return "bayesian_signed_rank requires rope >= 0.0, got " + real(e.rope);
    }
    std::string operator()(const NoRankings& e) const {
        return e.operation + " requires at least 1 ranking, got 0";
    }
    std::string operator()(const TooFewItems& e) const {
        return e.operation + " requires at least 2 items (k), got " + num(e.k);
    }
    std::string operator()(const RaggedRanking& e) const {
        return e.operation + ": ranking " + num(e.ranking) + " has " + num(e.length) +
               " items, expected " + num(e.k) +
               " (ragged input: all rankings must rank the same k items)";
    }
    std::string operator()(const ItemOutOfRange& e) const {
        return e.operation + ": ranking " + num(e.ranking) + " contains out-of-range item " +
               num(e.item) + " (k=" + num(e.k) + ")";
    }
    std::string operator()(const ItemRepeated& e) const {
        // The upper bound printed is k itself: for k 4, ranking 1 and item 2 the text reads
        // "ranking 1 is not a valid permutation of 0..4 (item 2 repeated)".
        return e.operation + ": ranking " + num(e.ranking) + " is not a valid permutation of 0.." +
               num(e.k) + " (item " + num(e.item) + " repeated)";
    }
    std::string operator()(const SweepsOverflow& e) const {
        // Raised when burn_in exceeds the largest 64-bit value minus samples, so the text reports
        // both addends rather than their sum.
        return "bayesian_plackett_luce: burn_in + samples (" + num(e.burn_in) + " + " +
               num(e.samples) + ") exceeds the unsigned 64-bit range";
    }
    std::string operator()(const TooManyDraws& e) const {
        // limit is whatever cap the sampler passed in; the product samples times k is described in
        // words and is not printed.
        return "bayesian_plackett_luce: samples (" + num(e.samples) + ") times k (" + num(e.k) +
               ") recorded draws exceed the limit of " + num(e.limit);
    }
    std::string operator()(const ProblemNamesMismatch& e) const {
        return "results has " + num(e.rows) + " rows but problem_names has " + num(e.names) +
               " entries";
    }
    std::string operator()(const RaggedPackageRow& e) const {
        return "results[" + num(e.row) + "] has " + num(e.columns) + " columns, expected " +
               num(e.expected) + " (ragged matrix)";
    }
    std::string operator()(const EmptyReferencePoint&) const {
        return "hypervolume: ref_point must have at least 1 objective, got 0";
    }
    std::string operator()(const EmptyFront& e) const {
        // e.what names the input that was found empty, so one kind serves several front arguments.
        return e.operation + ": " + e.what + " is empty";
    }
    std::string operator()(const FrontRowLength& e) const {
        return "hypervolume: front row " + num(e.row) + " has " + num(e.length) +
               " objectives, expected " + num(e.expected) + " (matching ref_point)";
    }
    std::string operator()(const FrontRowNotPair& e) const {
        return "hypervolume_2d: front row " + num(e.row) + " has " + num(e.length) +
               " objectives, expected exactly 2";
    }
    std::string operator()(const NoObjectives&) const {
        return "igd: front rows must have at least 1 objective, got 0";
    }
    std::string operator()(const RaggedFront& e) const {
        return "igd: ragged front, row 0 has " + num(e.objectives) + " objectives, row " +
               num(e.row) + " has " + num(e.length);
    }
    std::string operator()(const ReferenceRowLength& e) const {
        return "igd: reference_front row " + num(e.row) + " has " + num(e.length) +
               " objectives, expected " + num(e.expected) + " (matching front)";
    }
};

}  // namespace

std::string StatsError::message() const { return visit(Message{}); }

// This prefixed text is what raise_stats_error raises as ValueError.
std::string StatsError::display() const { return "invalid input: " + message(); }

std::optional<StatsError> check_finite(std::string_view operation,
                                       std::initializer_list<std::span<const double>> parts) {
    // The index runs across all parts and is not reset per span: with x holding three values and
    // y[1] NaN, the reported index is 4.
    std::size_t index = 0;
    for (const auto part : parts) {
        for (const double v : part) {
            // Stops at the first NaN or infinity; later bad values are not reported.
            if (!std::isfinite(v)) return StatsError(NonFinite{std::string(operation), index});
            ++index;
        }
    }
    // No error also results when every part is empty.
    return std::nullopt;
}

}  // namespace movra::stats
