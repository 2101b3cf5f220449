// BiasError: the wrapped errors keep their own texts; every configuration
// check has its message behind one prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bias/errors.hpp"

namespace {

using namespace movra;
using bias::BiasError;
namespace be = bias::bias_error;

// Only the configuration variants carry this prefix; wrapped errors do not.
const std::string kPrefix = "invalid bias-scan configuration: ";

// Each configuration variant must report its kind, count as invalid configuration, and display the
// prefix and then its message.
TEST(BiasError, ConfigurationChecksShowTheirMessageBehindThePrefix) {
    struct Case {
        BiasError error;
        BiasError::Kind kind;
        std::string message;
    };
    const std::vector<Case> cases = {
        {be::DimZero{}, BiasError::Kind::DimZero, "dim must be >= 1"},
        {be::TooFewRuns{4}, BiasError::Kind::TooFewRuns,
         "structural_bias_scan requires at least 5 runs, got 4"},
        {be::TooFewRows{0}, BiasError::Kind::TooFewRows,
         "scan_from_positions requires at least 5 runs, got 0"},
        {be::RowLength{2, 3, 2}, BiasError::Kind::RowLength,
         "scan_from_positions: row 2 has 3 entries, expected dim=2"},
        {be::NoFids{}, BiasError::Kind::NoFids, "fids must not be empty"},
        {be::DimBelowTwo{}, BiasError::Kind::DimBelowTwo,
         "dim must be >= 2 (BBOB requires dim >= 2)"},
        {be::NoInstances{}, BiasError::Kind::NoInstances, "instances_shifted must not be empty"},
        {be::NoRunsPer{}, BiasError::Kind::NoRunsPer, "runs_per must be >= 1"},
        {be::NotRecenterable{20}, BiasError::Kind::NotRecenterable,
         "central_bias_scan: fid 20 is not translation-invariant (x_opt participates directly in "
         "its objective formula beyond a coordinate shift -- see "
         "movra_problems::BbobProblem::is_translation_invariant); recentering it would change "
         "the landscape's shape rather than merely relocate its optimum, so it is excluded from "
         "this scan"},
        {be::TooFewTriples{4}, BiasError::Kind::TooFewTriples,
         "central_bias_scan requires at least 5 (fid, instance, run) triples, got 4"},
        {be::UnequalGaps{5, 6}, BiasError::Kind::UnequalGaps,
         "scan_from_gaps requires equal-length paired vectors, got 5 centered and 6 shifted"},
        {be::TooFewPairs{3}, BiasError::Kind::TooFewPairs,
         "scan_from_gaps requires at least 5 pairs, got 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind) << c.message;
        EXPECT_TRUE(c.error.is_invalid_config()) << c.message;
        EXPECT_EQ(c.error.display(), kPrefix + c.message);
    }
}

// Wrapped errors are not configuration errors, and they display exactly the text of the error they
// hold.
TEST(BiasError, WrappedErrorsKeepTheirOwnText) {
    const stats::StatsError stats_error = stats::stats_error::NonFinite{"ks_uniform", 3};
    const core::SpecError spec_error = core::SpecError::parse("expected value at line 1 column 1");
    const core::EngineError engine_error = core::EngineError::budget_too_small(3, 10);
    const problems::BbobError bbob_error = problems::BbobError::unknown_fid(30);
    const std::vector<std::pair<BiasError, std::string>> cases = {
        {be::Stats{stats_error}, stats_error.display()},
        {be::Spec{spec_error}, spec_error.display()},
        {be::Engine{engine_error}, engine_error.display()},
        {be::Bbob{bbob_error}, "fid 30 is not implemented yet"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_FALSE(error.is_invalid_config()) << text;
        EXPECT_EQ(error.display(), text);
    }
    // The wrapped stats text brings its own "invalid input: " prefix rather than the bias prefix.
    EXPECT_EQ(BiasError(be::Stats{stats_error}).display(),
              "invalid input: ks_uniform: non-finite value at flat index 3");
    EXPECT_EQ(BiasError(be::Engine{engine_error}).display(),
              "budget (3) is smaller than population size (10)");
    // get_if returns a pointer to the held alternative, checked non-null before use.
    ASSERT_NE(BiasError(be::Bbob{bbob_error}).get_if<be::Bbob>(), nullptr);
    EXPECT_EQ(BiasError(be::Bbob{bbob_error}).get_if<be::Bbob>()->error, bbob_error);
}

}  // namespace
