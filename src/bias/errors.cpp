/*
 * Renders a BiasError as text. Display handles the active case: the four wrapped cases (Stats,
 * Spec, Engine, Bbob) return the inner error's own display unchanged. Every other case falls to
 * Display's template overload, which adds the "invalid bias-scan configuration: " prefix to
 * ConfigMessage's text for that check. Because that template calls ConfigMessage, a configuration
 * case without a matching ConfigMessage overload fails to compile.
 */
#include "bias/errors.hpp"

#include <string>

namespace movra::bias {

namespace {

using namespace bias_error;

// Each count field (size_t, uint32_t or uint64_t) widens to uint64_t here before std::to_string.
std::string num(std::uint64_t n) { return std::to_string(n); }

// The message of each configuration check, without the common prefix.
struct ConfigMessage {
    std::string operator()(const DimZero&) const { return "dim must be >= 1"; }
    std::string operator()(const TooFewRuns& e) const {
        return "structural_bias_scan requires at least " + num(kMinSamples) + " runs, got " +
               num(e.runs);
    }
    std::string operator()(const TooFewRows& e) const {
        return "scan_from_positions requires at least " + num(kMinSamples) + " runs, got " +
               num(e.rows);
    }
    std::string operator()(const RowLength& e) const {
        return "scan_from_positions: row " + num(e.row) + " has " + num(e.length) +
               " entries, expected dim=" + num(e.dim);
    }
    std::string operator()(const NoFids&) const { return "fids must not be empty"; }
    std::string operator()(const DimBelowTwo&) const {
        return "dim must be >= 2 (BBOB requires dim >= 2)";
    }
    std::string operator()(const NoInstances&) const {
        return "instances_shifted must not be empty";
    }
    std::string operator()(const NoRunsPer&) const { return "runs_per must be >= 1"; }
    std::string operator()(const NotRecenterable& e) const {
        return "central_bias_scan: fid " + num(e.fid) +
               " is not translation-invariant (x_opt participates directly in its objective "
               "formula beyond a coordinate shift -- see "
               "movra_problems::BbobProblem::is_translation_invariant); recentering it would "
               "change the landscape's shape rather than merely relocate its optimum, so it is "
               "excluded from this scan";
    }
    std::string operator()(const TooFewTriples& e) const {
        return "central_bias_scan requires at least " + num(kMinSamples) +
               " (fid, instance, run) triples, got " + num(e.triples);
    }
    std::string operator()(const UnequalGaps& e) const {
        return "scan_from_gaps requires equal-length paired vectors, got " + num(e.centered) +
               " centered and " + num(e.shifted) + " shifted";
    }
    std::string operator()(const TooFewPairs& e) const {
        return "scan_from_gaps requires at least " + num(kMinSamples) + " pairs, got " +
               num(e.pairs);
    }
};

struct Display {
    std::string operator()(const Stats& e) const { return e.error.display(); }
    std::string operator()(const Spec& e) const { return e.error.display(); }
    std::string operator()(const Engine& e) const { return e.error.display(); }
    std::string operator()(const Bbob& e) const { return e.error.display(); }
    // Overload resolution prefers the four non-template overloads above for their exact types, so
    // only the configuration cases reach this template.
    template <class Check>
    std::string operator()(const Check& e) const {
        return "invalid bias-scan configuration: " + ConfigMessage{}(e);
    }
};

}  // namespace

// visit passes the active case to Display, which picks one of its overloads by that case's type.
std::string BiasError::display() const { return visit(Display{}); }

}  // namespace movra::bias
