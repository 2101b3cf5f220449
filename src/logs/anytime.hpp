// Anytime performance of IOH archives: ECDF curves over (run, target) pairs,
// the share of pairs whose target the run had reached by each evaluation
// count, pooled over scenarios or one curve per algorithm. A target t is
// reached once the logged best value y has y - f_opt <= t. Only canonical
// runs count (one per instance and seed, see canonical_positions).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "logs/errors.hpp"
#include "logs/ioh_read.hpp"

namespace movra::logs {

struct EcdfCurve {
    std::vector<std::uint64_t> evals;  // distinct first-hit counts, ascending
    std::vector<double> proportion;    // pairs hit by evals[k] / all pairs

    bool operator==(const EcdfCurve&) const = default;
};

// The 51 targets 10^(2 - 0.2 i), i = 0..50: 100 down to 1e-8, five a decade.
std::vector<double> default_targets();

// One curve over every scenario. Targets are taken as given (a target twice
// counts twice; a NaN one is never reached). Fails (IohRead) as
// canonical_positions does, and when a canonical run has no f_opt.
core::Result<EcdfCurve, ExperimentError> ecdf(std::span<const IohScenario> scenarios,
                                              std::span<const double> targets);

// One curve per algorithm name, in order of the name's first scenario, each
// over that name's scenarios of every suite, function and dimension.
core::Result<std::vector<std::pair<std::string, EcdfCurve>>, ExperimentError> ecdf_per_algo(
    std::span<const IohScenario> scenarios, std::span<const double> targets);

}  // namespace movra::logs
