/*
 * Checks that experiment errors render a fixed message around the values they carry, report the
 * matching kind, and behave as self-contained values. The table test pairs each constructed error
 * with its expected kind and full display text. The other two tests check value semantics. Errors
 * that wrap another error keep it reachable through get_if, and a typed lookup for the wrong
 * alternative gives null. A copy stays intact after its source string has changed and the vector
 * that held the original is cleared.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "logs/errors.hpp"

using namespace movra::logs;
namespace ee = movra::logs::experiment_error;
using movra::core::SpecError;

namespace {

// Stands in for the statistics error: anything with a display text.
struct FakeStatsError {
    // Carried into the display text, so the test can check both the wrapped message and, through
    // std::any_cast, that this very value survives wrapping.
    std::string why;
    // The text that ExperimentError::stats appends after its budget prefix, as the Stats row of
    // the table shows.
    std::string display() const { return "friedman test needs at least 2 algorithms (" + why + ")"; }
};

}  // namespace

TEST(ExperimentError, EveryCaseDisplaysItsText) {
    // One row per error: the error built from its own payload, the kind it must report, and its
    // full display text. The largest unsigned 64-bit budget must print in full.
    const struct {
        ExperimentError error;
        ExperimentError::Kind kind;
        const char* text;
    } cases[] = {
        {ee::SpecParse{"expected `=` at line 3"}, ExperimentError::Kind::SpecParse,
         "could not parse experiment spec (TOML syntax error): expected `=` at line 3"},
        {ee::InvalidSpec{"no algorithms"}, ExperimentError::Kind::InvalidSpec,
         "invalid experiment spec: no algorithms"},
        {ee::UnknownPreset{"de/nope", "de/rand-1, pso, [x]"}, ExperimentError::Kind::UnknownPreset,
         "unknown preset kind `de/nope` (valid kinds: de/rand-1, pso, [x])"},
        {ee::MissingPopSize{"pso"}, ExperimentError::Kind::MissingPopSize,
         "preset `pso` requires `pop_size` but none was given"},
        {ee::InvalidForProblem{"ga", "bbob-f1-d2-i1", SpecError::parse("bad")},
         ExperimentError::Kind::InvalidForProblem,
         "algorithm `ga` is invalid for problem `bbob-f1-d2-i1`: spec parse error: bad"},
        {ee::ProblemBuild{"dim must be >= 2"}, ExperimentError::Kind::ProblemBuild,
         "could not build problem: dim must be >= 2"},
        {ee::EngineRun{"budget (5) is smaller than population size (10)"},
         ExperimentError::Kind::EngineRun,
         "engine error: budget (5) is smaller than population size (10)"},
        {ee::JournalLoad{"bad line"}, ExperimentError::Kind::JournalLoad,
         "journal load error: bad line"},
        {ee::JournalWrite{"disk full"}, ExperimentError::Kind::JournalWrite,
         "journal write error: disk full"},
        {ee::SpecHashMismatch{"abc", "def"}, ExperimentError::Kind::SpecHashMismatch,
         "experiment spec has changed: expected hash abc, got def (note: since M2d the spec hash "
         "is computed over the canonical form; journals from M2c with formatting-only "
         "differences must be regenerated)"},
        {ee::MissingRecord{"de", "f1", 18446744073709551615ull}, ExperimentError::Kind::MissingRecord,
         "missing run record for algorithm `de` on problem `f1` at budget 18446744073709551615 "
         "(incomplete experiment)"},
        {ExperimentError::stats(100, FakeStatsError{"got 1"}), ExperimentError::Kind::Stats,
         "stats error while building the paper package for budget 100: friedman test needs at "
         "least 2 algorithms (got 1)"},
        {ee::IohWrite{"/r/a/IOHprofiler_f1_Sphere.json: existing meta file has suite = \"x\", but "
                      "this finish() call has suite = \"y\" \u2014 one meta file is shared per "
                      "(algo, fid) across all dimensions, so its top-level fields must agree on "
                      "every finish()"},
         ExperimentError::Kind::IohWrite,
         "IOH log write error: /r/a/IOHprofiler_f1_Sphere.json: existing meta file has suite = "
         "\"x\", but this finish() call has suite = \"y\" \xE2\x80\x94 one meta file is shared per "
         "(algo, fid) across all dimensions, so its top-level fields must agree on every "
         "finish()"},
        {ee::IohRead{"no meta file"}, ExperimentError::Kind::IohRead,
         "IOH log read error: no meta file"},
        {ee::CocoExport{"empty"}, ExperimentError::Kind::CocoExport, "COCO export error: empty"},
        // Row, then the dimension found, then the one expected.
        {ee::SessionDimension{2, 10, 3}, ExperimentError::Kind::SessionDimension,
         "EvalSession::evaluate: row 2 has dimension 3, expected 10"},
        {ee::SessionBudget{98, 100, 5}, ExperimentError::Kind::SessionBudget,
         "EvalSession::evaluate: budget exceeded (98/100 used, 5 requested)"},
        {ee::SessionNonFinite{0}, ExperimentError::Kind::SessionNonFinite,
         "EvalSession::evaluate: row 0 has a non-finite coordinate"},
        {ee::LogAfterEval{1}, ExperimentError::Kind::LogAfterEval,
         "EvalSession::with_log must be called before any evaluation (1 eval(s) already used)"},
        {ee::LogAfterEval{12}, ExperimentError::Kind::LogAfterEval,
         "EvalSession::with_log must be called before any evaluation (12 eval(s) already used)"},
        {ee::SessionNoOptimum{}, ExperimentError::Kind::SessionNoOptimum,
         "EvalSession::with_log requires a problem with a known optimum (f_opt); this session's "
         "problem has none"},
    };
    for (const auto& c : cases) {
        // The display must match in full, prefix included; e.g. JournalWrite{"disk full"} must
        // read "journal write error: disk full".
        EXPECT_EQ(c.error.display(), c.text);
        // The row's text is streamed as context, so a kind mismatch names the row that failed.
        EXPECT_EQ(c.error.kind(), c.kind) << c.text;
    }
}

TEST(ExperimentError, WrappedErrorsStayValues) {
    const ExperimentError invalid =
        ee::InvalidForProblem{"ga", "p", SpecError::parse("unexpected end")};
    // get_if yields a pointer to the held alternative when the kind matches, else null. The
    // wrapped SpecError must then compare equal to a freshly parsed one.
    const auto* inv = invalid.get_if<ee::InvalidForProblem>();
    ASSERT_NE(inv, nullptr);
    EXPECT_EQ(inv->error, SpecError::parse("unexpected end"));

    const ExperimentError stats = ExperimentError::stats(7, FakeStatsError{"n=1"});
    const auto* st = stats.get_if<ee::Stats>();
    ASSERT_NE(st, nullptr);
    // The statistics error is kept type-erased in std::any, so recovering it takes the exact type.
    // any_cast on a pointer returns null on a mismatch instead of throwing.
    const auto* inner = std::any_cast<FakeStatsError>(&st->error);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->why, "n=1");
    // Asking for a different alternative yields null rather than a reinterpreted value.
    EXPECT_EQ(stats.get_if<ee::IohWrite>(), nullptr);
}

TEST(ExperimentError, CopiesOwnTheirFields) {
    std::vector<ExperimentError> errors;
    {
        // The name is overwritten once it is pushed, and the vector is cleared after copying. The
        // expected text can therefore come only from strings the error holds itself.
        std::string name = "de";
        errors.push_back(ee::MissingPopSize{name});
        name = "changed";
    }
    const ExperimentError copy = errors.front();
    errors.clear();
    EXPECT_EQ(copy.display(), "preset `de` requires `pop_size` but none was given");
}
