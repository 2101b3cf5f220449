/*
 * Runs both scans and turns their results into a report. bias_report builds the two scan
 * configurations from one BiasReportConfig, runs the structural scan and then the central scan,
 * and returns the first error unchanged. assemble_report builds the table and the plot vectors
 * from the results before moving the results in. latex_summary writes one row per test family;
 * shown_dimension chooses which dimension a row shows.
 */
#include "bias/report.hpp"

#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "stats/ranks.hpp"
#include "stats/report.hpp"

namespace movra::bias {

BiasReportConfig BiasReportConfig::make(std::size_t dim, std::uint64_t budget, std::uint64_t seed) {
    BiasReportConfig c;
    c.central_fids.assign(DEFAULT_CENTRAL_FIDS.begin(), DEFAULT_CENTRAL_FIDS.end());
    c.central_instances.assign(DEFAULT_CENTRAL_INSTANCES.begin(), DEFAULT_CENTRAL_INSTANCES.end());
    c.dim = dim;
    c.budget = budget;
    c.seed = seed;
    c.structural_runs = 30;
    c.central_runs_per = 20;
    return c;
}

namespace report {

namespace {

// The statistic and p-value a row shows.
struct Shown {
    double statistic = 0.0;
    double p_value = 0.0;
};

// Picks the dimension a family's row shows, from its statistics and raw
// p-values (dimension order).
std::optional<Shown> shown_dimension(std::span<const double> statistic,
                                     std::span<const double> raw_p) {
    // An empty family, from a result with no dimensions, has nothing to show, so both of its cells
    // read n/a.
    if (raw_p.empty()) return std::nullopt;
    // Holm adjustment is applied only when every raw p-value is finite; otherwise the row shows
    // the raw value.
    bool all_finite = true;
    for (const double p : raw_p) all_finite = all_finite && std::isfinite(p);
    // The smallest finite raw p-value, the first on ties; dimension 0 when
    // none is finite.
    std::size_t best = 0;
    bool found = false;
    // Example: raw_p {0.3, NaN, 0.02, 0.02} picks index 2, the first of the tie. Because of the
    // NaN, the shown p-value is the raw 0.02.
    for (std::size_t d = 0; d < raw_p.size(); ++d) {
        if (!std::isfinite(raw_p[d])) continue;
        if (!found || raw_p[d] < raw_p[best]) best = d;
        found = true;
    }
    if (!all_finite) return Shown{statistic[best], raw_p[best]};
    // The adjustment runs over the whole family, and the row shows the adjusted value at the same
    // index as the chosen dimension.
    return Shown{statistic[best], stats::ranks::holm(raw_p)[best]};
}

std::string statistic_cell(double x) {
    // A non-finite statistic reads n/a. One example is a2 = inf for a column that touches 0 or 1.
    return std::isfinite(x) ? stats::report::format_exp(x, 3) : "n/a";
}

std::string p_cell(double p) {
    // The p-value goes inside $...$ so that LaTeX sets it in math mode.
    return std::isfinite(p) ? "$" + stats::report::format_fixed(p, 4) + "$" : "n/a";
}

// One table row: the test's name and the verdict are text, escaped like
// every name the system writes into LaTeX; the two number cells are written
// as they come.
std::string row(std::string_view test, std::string_view statistic, std::string_view p,
                std::string_view verdict) {
    using stats::report::escape_latex_name;
    // Only the text cells are escaped, because the number cells are built in this file. Each row
    // ends with the LaTeX row break and a line feed.
    return escape_latex_name(test) + " & " + std::string(statistic) + " & " + std::string(p) + " & " +
           escape_latex_name(verdict) + " \\\\\n";
}

// A test's row: its shown statistic and p-value, and the verdict its
// evidence gives, filled with the label.
std::string verdict_row(std::string_view test, std::optional<Shown> shown, bool evidence,
                        std::string_view label) {
    const std::string statistic = shown ? statistic_cell(shown->statistic) : "n/a";
    const std::string p = shown ? p_cell(shown->p_value) : "n/a";
    // The verdict text follows the evidence flag alone; the p-value shown in the row does not
    // change it.
    const std::string verdict = std::string(evidence ? "evidence consistent with " : "no evidence of ") +
                                std::string(label);
    return row(test, statistic, p, verdict);
}

template <class R, class F>
std::optional<Shown> family_row(const std::vector<R>& family, F statistic_of) {
    std::vector<double> statistic, raw_p;
    statistic.reserve(family.size());
    raw_p.reserve(family.size());
    for (const R& r : family) {
        statistic.push_back(statistic_of(r));
        raw_p.push_back(r.p_value);
    }
    return shown_dimension(statistic, raw_p);
}

}  // namespace

std::string latex_summary(const StructuralBiasResult& structural, const CentralBiasResult& central) {
    using stats::uniformity::AdResult;
    using stats::uniformity::KsResult;
    // Four header lines, four rows and two closing lines make the ten lines that the header
    // comment promises.
    std::string out =
        "\\begin{tabular}{llll}\n"
        "\\toprule\n"
        "Test & Statistic & $p$ & Verdict \\\\\n"
        "\\midrule\n";
    out += verdict_row("Structural bias (KS, Holm-corrected)",
                       family_row(structural.per_dim_ks, [](const KsResult& r) { return r.d; }),
                       structural.holm_rejections_ks > 0, "structural bias");
    out += verdict_row("Structural bias (AD, Holm-corrected)",
                       family_row(structural.per_dim_ad, [](const AdResult& r) { return r.a2; }),
                       structural.holm_rejections_ad > 0, "structural bias");
    out += verdict_row("Central bias (Wilcoxon)",
                       Shown{central.wilcoxon.w_statistic, central.wilcoxon.p_value},
                       central.detail.has_value(), "center-bias exploitation");
    // A fixed row: both number cells are "--" and the verdict is a constant text.
    out += row("Signature (Rajwar-Deep)", "--", "--",
               "not run: the Rajwar-Deep method could not be pinned from accessible sources");
    out += "\\bottomrule\n\\end{tabular}\n";
    return out;
}

BiasReport assemble_report(StructuralBiasResult structural, CentralBiasResult central,
                           std::optional<SignatureVerdict> signature) {
    BiasReport out;
    // The table and the plot data are built before the results are moved into out, since both read
    // from the results.
    out.latex_summary = latex_summary(structural, central);
    // The plot vectors are copied here, so the result fields keep their own copies.
    out.plot_data = BiasPlotData{structural.final_positions, central.gap_centered,
                                 central.gap_shifted};
    out.structural = std::move(structural);
    out.central = std::move(central);
    out.signature = std::move(signature);
    return out;
}

BiasResult<BiasReport> bias_report(const core::AlgorithmSpec& spec, const BiasReportConfig& config,
                                   const RunCheck& before_run) {
    const StructuralBiasConfig structural_config{config.dim, config.budget, config.seed,
                                                 config.structural_runs};
    auto structural = structural::structural_bias_scan(spec, structural_config, before_run);
    // A structural error ends the report at once, and the central scan never runs.
    if (!structural) return core::unexpected(std::move(structural).error());
    const CentralBiasConfig central_config{config.central_fids, config.central_instances,
                                           config.dim,          config.budget,
                                           config.seed,         config.central_runs_per};
    auto central = central::central_bias_scan(spec, central_config, before_run);
    if (!central) return core::unexpected(std::move(central).error());
    // No signature verdict is ever passed in, so BiasReport::signature stays empty.
    return assemble_report(std::move(*structural), std::move(*central), std::nullopt);
}

}  // namespace report

}  // namespace movra::bias
