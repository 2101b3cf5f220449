/*
 * Turns each ExperimentError case into the message the user sees. Display has one call operator
 * per case, and display() dispatches to it through visit. Each operator adds a fixed prefix to the
 * case's fields, formatting counts in decimal.
 */
#include "logs/errors.hpp"

#include <string>

namespace movra::logs {

namespace {

using namespace experiment_error;

// size_t fields are widened to uint64_t here, so every count prints in plain decimal.
std::string num(std::uint64_t n) { return std::to_string(n); }

struct Display {
    std::string operator()(const SpecParse& e) const {
        return "could not parse experiment spec (TOML syntax error): " + e.message;
    }
    std::string operator()(const InvalidSpec& e) const {
        return "invalid experiment spec: " + e.message;
    }
    std::string operator()(const UnknownPreset& e) const {
        // valid_kinds is inserted as it stands, with no quoting or joining of its own.
        return "unknown preset kind `" + e.kind + "` (valid kinds: " + e.valid_kinds + ")";
    }
    std::string operator()(const MissingPopSize& e) const {
        return "preset `" + e.kind + "` requires `pop_size` but none was given";
    }
    std::string operator()(const InvalidForProblem& e) const {
        // The nested SpecError's own display follows the colon.
        return "algorithm `" + e.algorithm + "` is invalid for problem `" + e.problem +
               "`: " + e.error.display();
    }
    std::string operator()(const ProblemBuild& e) const {
        return "could not build problem: " + e.message;
    }
    std::string operator()(const EngineRun& e) const { return "engine error: " + e.message; }
    std::string operator()(const JournalLoad& e) const {
        return "journal load error: " + e.message;
    }
    std::string operator()(const JournalWrite& e) const {
        return "journal write error: " + e.message;
    }
    std::string operator()(const SpecHashMismatch& e) const {
        // The expected hash comes first, then the found one. The trailing note is fixed text and
        // appears in every message of this case.
        return "experiment spec has changed: expected hash " + e.expected + ", got " + e.found +
               " (note: since M2d the spec hash is computed over the canonical form; journals "
               "from M2c with formatting-only differences must be regenerated)";
    }
    std::string operator()(const MissingRecord& e) const {
        return "missing run record for algorithm `" + e.algorithm + "` on problem `" + e.problem +
               "` at budget " + num(e.budget) + " (incomplete experiment)";
    }
    std::string operator()(const Stats& e) const {
        // The display text captured when the case was built is used; the `any` value is not looked
        // at.
        return "stats error while building the paper package for budget " + num(e.budget) +
               ": " + e.error_text;
    }
    std::string operator()(const IohWrite& e) const {
        return "IOH log write error: " + e.message;
    }
    std::string operator()(const IohRead& e) const { return "IOH log read error: " + e.message; }
    std::string operator()(const CocoExport& e) const {
        return "COCO export error: " + e.message;
    }
    // Row, then the dimension found, then the one expected.
    std::string operator()(const SessionDimension& e) const {
        return "EvalSession::evaluate: row " + num(e.row) + " has dimension " + num(e.found) +
               ", expected " + num(e.expected);
    }
    std::string operator()(const SessionBudget& e) const {
        // For used 90, budget 100 and requested 20, this reads "budget exceeded (90/100 used, 20
        // requested)".
        return "EvalSession::evaluate: budget exceeded (" + num(e.used) + "/" + num(e.budget) +
               " used, " + num(e.requested) + " requested)";
    }
    std::string operator()(const SessionNonFinite& e) const {
        return "EvalSession::evaluate: row " + num(e.row) + " has a non-finite coordinate";
    }
    std::string operator()(const LogAfterEval& e) const {
        return "EvalSession::with_log must be called before any evaluation (" + num(e.used) +
               " eval(s) already used)";
    }
    // This case has no fields, so its message is always the same.
    std::string operator()(const SessionNoOptimum&) const {
        return "EvalSession::with_log requires a problem with a known optimum (f_opt); this "
               "session's problem has none";
    }
};

}  // namespace

// Dispatches to the Display overload matching the case this error currently holds.
std::string ExperimentError::display() const { return visit(Display{}); }

}  // namespace movra::logs
