// ExperimentError: the one error value of run logs, archives, evaluation
// sessions and the experiment runner. Each case owns its fields; display()
// is the whole message the user sees (Python shows it as ValueError).
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error_cases.hpp"
#include "core/spec.hpp"

namespace movra::logs {

// The cases, in declaration order (ExperimentError::Kind follows it).
namespace experiment_error {

struct SpecParse {
    std::string message;
};
struct InvalidSpec {
    std::string message;
};
struct UnknownPreset {
    std::string kind;
    std::string valid_kinds;  // shown exactly as the raiser formatted it
};
struct MissingPopSize {
    std::string kind;
};
struct InvalidForProblem {
    std::string algorithm;
    std::string problem;
    core::SpecError error;
};
struct ProblemBuild {
    std::string message;
};
struct EngineRun {
    std::string message;
};
struct JournalLoad {
    std::string message;
};
struct JournalWrite {
    std::string message;
};
struct SpecHashMismatch {
    std::string expected;
    std::string found;
};
struct MissingRecord {
    std::string algorithm;
    std::string problem;
    std::uint64_t budget = 0;
};
// The statistics error lives in a library this one cannot see: it is kept as
// a value (any_cast it back to the statistics error type) together with its
// display text, captured when the case is built by ExperimentError::stats.
struct Stats {
    std::uint64_t budget = 0;
    std::any error;
    std::string error_text;
};
struct IohWrite {
    std::string message;
};
struct IohRead {
    std::string message;
};
struct CocoExport {
    std::string message;
};
struct SessionDimension {
    std::size_t row = 0;
    std::size_t expected = 0;
    std::size_t found = 0;
};
struct SessionBudget {
    std::uint64_t used = 0;
    std::uint64_t budget = 0;
    std::uint64_t requested = 0;
};
struct SessionNonFinite {
    std::size_t row = 0;
};
struct LogAfterEval {
    std::uint64_t used = 0;
};
struct SessionNoOptimum {};

}  // namespace experiment_error

class ExperimentError
    : public core::ErrorCases<
          experiment_error::SpecParse, experiment_error::InvalidSpec,
          experiment_error::UnknownPreset, experiment_error::MissingPopSize,
          experiment_error::InvalidForProblem, experiment_error::ProblemBuild,
          experiment_error::EngineRun, experiment_error::JournalLoad,
          experiment_error::JournalWrite, experiment_error::SpecHashMismatch,
          experiment_error::MissingRecord, experiment_error::Stats, experiment_error::IohWrite,
          experiment_error::IohRead, experiment_error::CocoExport,
          experiment_error::SessionDimension, experiment_error::SessionBudget,
          experiment_error::SessionNonFinite, experiment_error::LogAfterEval,
          experiment_error::SessionNoOptimum> {
public:
    enum class Kind {
        SpecParse,
        InvalidSpec,
        UnknownPreset,
        MissingPopSize,
        InvalidForProblem,
        ProblemBuild,
        EngineRun,
        JournalLoad,
        JournalWrite,
        SpecHashMismatch,
        MissingRecord,
        Stats,
        IohWrite,
        IohRead,
        CocoExport,
        SessionDimension,
        SessionBudget,
        SessionNonFinite,
        LogAfterEval,
        SessionNoOptimum
    };
    using ErrorCases::ErrorCases;

    // The statistics case from any error value with a display() member.
    template <class E>
    static ExperimentError stats(std::uint64_t budget, E error) {
        std::string text = error.display();
        return experiment_error::Stats{budget, std::any(std::move(error)), std::move(text)};
    }

    Kind kind() const { return static_cast<Kind>(index()); }

    std::string display() const;
};

}  // namespace movra::logs
