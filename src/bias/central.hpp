// The central-bias scan: does an algorithm profit from optima at the centre
// of the domain? Every (function, instance, run) is run twice with the same
// seed and run id, on the BBOB instance recentred (optimum at the origin) and
// as generated, and the final gaps f(best) - f_opt are compared pairwise
// (Wilcoxon signed-rank test and Cliff's delta of shifted against centred).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bias/errors.hpp"
#include "bias/runs.hpp"
#include "core/spec.hpp"
#include "stats/pairwise.hpp"

namespace movra::bias {

// Evidence needs p < kCentralAlpha and a delta of at least kCentralEffect
// (larger gaps with the optimum where the instance put it); a delta of at
// least kLargeEffect is called "large", a smaller one "medium".
inline constexpr double kCentralAlpha = 0.05;
inline constexpr double kCentralEffect = 0.33;
inline constexpr double kLargeEffect = 0.474;

struct CentralBiasConfig {
    std::vector<std::uint32_t> fids;               // in run order; not empty, none of 5, 6, 20, 24
    std::vector<std::uint32_t> instances_shifted;  // in run order; not empty
    std::size_t dim = 0;                           // at least 2
    std::uint64_t budget = 0;                      // of every run, in place of the spec's own
    std::uint64_t seed = 0;                        // master seed of every run
    std::uint32_t runs_per = 0;                    // runs per (fid, instance), at least 1
};

struct CentralBiasResult {
    std::vector<double> gap_centered;  // per triple, in run-id order
    std::vector<double> gap_shifted;   // the same triples, the instance as generated
    std::optional<std::string> detail;  // present exactly when there is evidence
    stats::pairwise::WilcoxonResult wilcoxon;  // shifted gaps against centred gaps
    double effect = 0.0;                       // Cliff's delta, shifted against centred
};

namespace central {

// For each fid, then each instance, runs_per pairs of runs: run id j (global
// over the scan, from 0) on the recentred problem, then the same run id on the
// instance as generated; both gaps use the instance's f_opt. One engine,
// built on the first (fid, instance)'s space, serves every run. `before_run`
// is called before every run.
BiasResult<CentralBiasResult> central_bias_scan(const core::AlgorithmSpec& spec,
                                                const CentralBiasConfig& config,
                                                const RunCheck& before_run = {});

// The test alone, on paired gaps gathered elsewhere; the gaps are moved into
// the result.
BiasResult<CentralBiasResult> scan_from_gaps(std::vector<double> gap_centered,
                                             std::vector<double> gap_shifted);

}  // namespace central

}  // namespace movra::bias
