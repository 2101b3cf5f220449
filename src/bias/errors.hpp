// BiasError: the one error value of the structural-bias analysis. The scans
// pass on the errors of the statistics, the spec, the engine and the BBOB
// problems with their own texts, and refuse their own configurations with
// one case per check, shown behind "invalid bias-scan configuration: ".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/engine.hpp"
#include "core/error_cases.hpp"
#include "core/spec.hpp"
#include "problems/bbob.hpp"
#include "stats/error.hpp"

namespace movra::bias {

// The fewest runs, rows, (fid, instance, run) triples or pairs a test takes.
inline constexpr std::size_t kMinSamples = 5;

namespace bias_error {

// A uniformity test, the Wilcoxon test or Cliff's delta refused its sample.
struct Stats {
    stats::StatsError error;
};
// The algorithm spec does not fit the registry or the scan's search space.
struct Spec {
    core::SpecError error;
};
// A run of the scan failed.
struct Engine {
    core::EngineError error;
};
// A BBOB problem of the central scan could not be built or recentred.
struct Bbob {
    problems::BbobError error;
};

// The configuration checks. Structural scan and positions: no dimension.
struct DimZero {};
// Structural scan: fewer runs than the tests need.
struct TooFewRuns {
    std::uint32_t runs = 0;
};
// Positions: fewer rows than the tests need.
struct TooFewRows {
    std::size_t rows = 0;
};
// Positions: the first row whose length is not the dimension.
struct RowLength {
    std::size_t row = 0;
    std::size_t length = 0;
    std::size_t dim = 0;
};
// Central scan: no function ids.
struct NoFids {};
// Central scan: a dimension BBOB does not have.
struct DimBelowTwo {};
// Central scan: no instances.
struct NoInstances {};
// Central scan: no runs per (function, instance).
struct NoRunsPer {};
// Central scan: a function whose optimum cannot be moved to the centre.
struct NotRecenterable {
    std::uint32_t fid = 0;
};
// Central scan: fewer (fid, instance, run) triples than the test needs.
struct TooFewTriples {
    std::uint64_t triples = 0;
};
// Gaps: the two paired samples differ in length.
struct UnequalGaps {
    std::size_t centered = 0;
    std::size_t shifted = 0;
};
// Gaps: fewer pairs than the test needs.
struct TooFewPairs {
    std::size_t pairs = 0;
};

}  // namespace bias_error

class BiasError
    : public core::ErrorCases<bias_error::Stats, bias_error::Spec, bias_error::Engine,
                              bias_error::Bbob, bias_error::DimZero, bias_error::TooFewRuns,
                              bias_error::TooFewRows, bias_error::RowLength, bias_error::NoFids,
                              bias_error::DimBelowTwo, bias_error::NoInstances,
                              bias_error::NoRunsPer, bias_error::NotRecenterable,
                              bias_error::TooFewTriples, bias_error::UnequalGaps,
                              bias_error::TooFewPairs> {
public:
    enum class Kind {
        Stats,
        Spec,
        Engine,
        Bbob,
        DimZero,
        TooFewRuns,
        TooFewRows,
        RowLength,
        NoFids,
        DimBelowTwo,
        NoInstances,
        NoRunsPer,
        NotRecenterable,
        TooFewTriples,
        UnequalGaps,
        TooFewPairs
    };
    using ErrorCases::ErrorCases;

    Kind kind() const { return static_cast<Kind>(index()); }
    // True for the scans' own configuration checks (every case after Bbob).
    bool is_invalid_config() const { return index() > static_cast<std::size_t>(Kind::Bbob); }
    // The wrapped error's text unchanged, or "invalid bias-scan
    // configuration: " followed by the check's message.
    std::string display() const;
};

template <class T>
using BiasResult = core::Result<T, BiasError>;

}  // namespace movra::bias
