// The structural-bias scan: does an algorithm end its runs in some regions
// of the box for reasons of its own? It runs the algorithm on the null
// problem, where the objective says nothing, and tests every coordinate of
// the final best points for uniformity on [0, 1] (Kolmogorov-Smirnov and
// Anderson-Darling, each family Holm-corrected at 0.01).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bias/errors.hpp"
#include "bias/runs.hpp"
#include "core/spec.hpp"
#include "stats/rows.hpp"
#include "stats/uniformity.hpp"

namespace movra::bias {

// Significance level of both families, compared strictly (p < 0.01).
inline constexpr double kStructuralAlpha = 0.01;

struct StructuralBiasConfig {
    std::size_t dim = 0;       // of the null problem, at least 1
    std::uint64_t budget = 0;  // of every run, in place of the spec's own
    std::uint64_t seed = 0;    // master seed of every run, and the null problem's seed
    std::uint32_t runs = 0;    // at least kMinSamples
};

struct StructuralBiasResult {
    std::vector<stats::uniformity::KsResult> per_dim_ks;  // dimension 0 first
    std::vector<stats::uniformity::AdResult> per_dim_ad;  // a2 = inf, p 0 for a column touching 0 or 1
    stats::Matrix final_positions;  // one row per run, as the runs ended (not clamped)
    std::optional<std::string> detail;  // present exactly when a dimension is rejected
    std::size_t holm_rejections_ks = 0;
    std::size_t holm_rejections_ad = 0;
};

namespace structural {

// `runs` runs of the spec with run ids 0, 1, ... on one null problem shared by
// all of them (its noise stream runs on from run to run), then the tests of
// scan_from_positions on the final best points. Deterministic for a spec and
// a configuration. `before_run` is called before every run.
BiasResult<StructuralBiasResult> structural_bias_scan(const core::AlgorithmSpec& spec,
                                                      const StructuralBiasConfig& config,
                                                      const RunCheck& before_run = {});

// The tests alone, on final positions gathered elsewhere (one row per run, each
// of `dim` values). Each column is clamped to [0, 1] for the tests; a column
// with a value at exactly 0 or 1 gets a2 = inf and p 0 without the
// Anderson-Darling test, which is undefined there. The rows are moved into the
// result unchanged.
BiasResult<StructuralBiasResult> scan_from_positions(stats::Matrix final_positions,
                                                     std::size_t dim);

}  // namespace structural

}  // namespace movra::bias
