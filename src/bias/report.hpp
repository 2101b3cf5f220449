// The bias report: both scans of one algorithm with one set of settings
// (structural first, then central), their results unchanged, the vectors to
// plot, and a LaTeX verdict table with one row per test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bias/central.hpp"
#include "bias/errors.hpp"
#include "bias/runs.hpp"
#include "bias/structural.hpp"
#include "core/spec.hpp"
#include "stats/rows.hpp"

namespace movra::bias {

inline constexpr std::array<std::uint32_t, 3> DEFAULT_CENTRAL_FIDS = {1, 4, 13};
inline constexpr std::array<std::uint32_t, 2> DEFAULT_CENTRAL_INSTANCES = {1, 2};

struct BiasReportConfig {
    std::vector<std::uint32_t> central_fids;
    std::vector<std::uint32_t> central_instances;
    std::size_t dim = 0;
    std::uint64_t budget = 0;
    std::uint64_t seed = 0;
    std::uint32_t structural_runs = 0;
    std::uint32_t central_runs_per = 0;

    // The defaults: central fids (1, 4, 13), instances (1, 2), 30 structural
    // runs and 20 central runs per (fid, instance), that is 30 + 240 runs.
    static BiasReportConfig make(std::size_t dim, std::uint64_t budget, std::uint64_t seed);
};

// The verdict of the signature test, which the report has a row for but
// never runs.
struct SignatureVerdict {
    std::optional<std::string> detail;
};

// Copies of the vectors a caller plots.
struct BiasPlotData {
    stats::Matrix final_positions;
    std::vector<double> gap_centered;
    std::vector<double> gap_shifted;
};

struct BiasReport {
    StructuralBiasResult structural;
    CentralBiasResult central;
    std::optional<SignatureVerdict> signature;  // always absent
    std::string latex_summary;
    BiasPlotData plot_data;
};

namespace report {

// The structural scan, then the central scan (whose checks therefore come
// after every structural run), then assemble_report. `before_run` is called
// before every run of both scans.
BiasResult<BiasReport> bias_report(const core::AlgorithmSpec& spec, const BiasReportConfig& config,
                                   const RunCheck& before_run = {});

// The report of two results: the verdict table and the plot data.
BiasReport assemble_report(StructuralBiasResult structural, CentralBiasResult central,
                           std::optional<SignatureVerdict> signature);

// The verdict table alone: ten lines, each ending in a line feed. A family's
// row shows the dimension with the smallest raw p-value (the first on ties)
// and its Holm-adjusted p-value; when some raw p-value is not finite, the
// smallest finite one (dimension 0 when none is) and its raw p-value. A
// non-finite statistic or p-value reads "n/a".
std::string latex_summary(const StructuralBiasResult& structural, const CentralBiasResult& central);

}  // namespace report

}  // namespace movra::bias
