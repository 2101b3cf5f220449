/*
 * Runs the algorithm on the null problem and stacks each run's final best point as one row. It
 * then hands the rows to scan_from_positions. That function checks the matrix shape, tests every
 * clamped column with KS and AD, Holm-corrects each family on its own, and writes a note naming
 * every rejected dimension. Positions gathered elsewhere can enter directly at
 * scan_from_positions.
 */
#include "bias/structural.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bias/null_problem.hpp"
#include "bias/number_text.hpp"
#include "core/fault.hpp"
#include "core/numfmt.hpp"
#include "stats/ranks.hpp"

namespace movra::bias::structural {

namespace {

using stats::uniformity::AdResult;
using stats::uniformity::KsResult;

// Column j of the rows, each value clamped to [0, 1] (NaN stays NaN).
void clamped_column(const stats::Matrix& rows, std::size_t j, std::vector<double>& column) {
    // The caller reuses one buffer for every dimension, so it is cleared here before each refill.
    column.clear();
    for (std::size_t r = 0; r < rows.n_rows(); ++r) {
        const double v = rows.row(r)[j];
        // Clamping turns an out-of-box value into exactly 0 or 1, for example -0.2 to 0 and 1.3 to
        // 1. Such a column then takes the Anderson-Darling substitute.
        column.push_back(v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v));
    }
}

bool touches_bounds(std::span<const double> column) {
    return std::any_of(column.begin(), column.end(), [](double v) { return v == 0.0 || v == 1.0; });
}

// Appends "dim {d}: {family} holm-p={p}" for every rejected dimension and
// returns how many there were.
template <class R>
std::size_t rejections(const std::vector<R>& family, const char* name,
                       std::vector<std::string>& notes) {
    std::vector<double> raw;
    raw.reserve(family.size());
    for (const R& r : family) raw.push_back(r.p_value);
    // Holm is applied within one family only. KS and AD are never corrected together.
    const std::vector<double> adjusted = stats::ranks::holm(raw);
    std::size_t count = 0;
    for (std::size_t d = 0; d < adjusted.size(); ++d) {
        // The negated test keeps a NaN adjusted p-value from counting as a rejection. The
        // comparison with alpha is strict.
        if (!(adjusted[d] < kStructuralAlpha)) continue;
        notes.push_back("dim " + std::to_string(d) + ": " + name +
                        " holm-p=" + format_scientific(adjusted[d]));
        ++count;
    }
    return count;
}

}  // namespace

BiasResult<StructuralBiasResult> scan_from_positions(stats::Matrix final_positions,
                                                     std::size_t dim) {
    // The checks run in this order: dimension, row count, then each row's length. The first short
    // or long row is reported with its index.
    if (dim == 0) return core::unexpected(BiasError(bias_error::DimZero{}));
    const std::size_t n = final_positions.n_rows();
    if (n < kMinSamples) return core::unexpected(BiasError(bias_error::TooFewRows{n}));
    for (std::size_t r = 0; r < n; ++r) {
        const std::size_t len = final_positions.row(r).size();
        if (len != dim) return core::unexpected(BiasError(bias_error::RowLength{r, len, dim}));
    }

    StructuralBiasResult out;
    out.per_dim_ks.reserve(dim);
    out.per_dim_ad.reserve(dim);
    std::vector<double> column;
    column.reserve(n);
    for (std::size_t j = 0; j < dim; ++j) {
        clamped_column(final_positions, j, column);
        // KS runs on every column, including one that touches a bound.
        auto ks = stats::uniformity::ks_uniform(column);
        if (!ks) return core::unexpected(BiasError(bias_error::Stats{std::move(ks).error()}));
        out.per_dim_ks.push_back(*ks);
        if (touches_bounds(column)) {
            // The stored statistic is infinite and the p-value is 0, with the column's row count
            // kept as n.
            out.per_dim_ad.push_back(AdResult{std::numeric_limits<double>::infinity(), 0.0, n});
            continue;
        }
        auto ad = stats::uniformity::ad_uniform(column);
        if (!ad) return core::unexpected(BiasError(bias_error::Stats{std::move(ad).error()}));
        out.per_dim_ad.push_back(*ad);
    }

    std::vector<std::string> notes;
    // KS notes come before AD notes. A typical text ends with "dim 2: KS holm-p=3.1e-4; dim 2: AD
    // holm-p=0e0".
    out.holm_rejections_ks = rejections(out.per_dim_ks, "KS", notes);
    out.holm_rejections_ad = rejections(out.per_dim_ad, "AD", notes);
    if (!notes.empty()) {
        std::string text = "evidence of structural bias toward non-uniform final positions on f0 "
                           "(Holm-corrected p < " +
                           core::format_real(kStructuralAlpha) + " across dimensions): ";
        for (std::size_t i = 0; i < notes.size(); ++i) {
            if (i > 0) text += "; ";
            text += notes[i];
        }
        out.detail = std::move(text);
    }
    // The positions are moved in only after the tests, so the result holds them unclamped.
    out.final_positions = std::move(final_positions);
    return out;
}

BiasResult<StructuralBiasResult> structural_bias_scan(const core::AlgorithmSpec& spec,
                                                      const StructuralBiasConfig& config,
                                                      const RunCheck& before_run) {
    // An invalid configuration is refused before the problem and the engine exist, so it costs no
    // runs.
    if (config.dim == 0) return core::unexpected(BiasError(bias_error::DimZero{}));
    if (config.runs < kMinSamples)
        return core::unexpected(BiasError(bias_error::TooFewRuns{config.runs}));

    // One problem serves every run, and its stream continues across runs. Each run therefore sees
    // different noise even under the same master seed.
    const F0Random problem(config.dim, config.seed);
    auto engine = scan_engine(spec, config.budget, problem.space());
    if (!engine) return core::unexpected(std::move(engine).error());

    stats::Matrix rows;
    // Room is reserved for the rows and for rows times dimensions values, with each count capped
    // and the product saturated.
    rows.reserve(reservation(config.runs), reservation(saturated_product(config.runs, config.dim)));
    for (std::uint32_t r = 0; r < config.runs; ++r) {
        // The run id r separates the runs that share config.seed as their master seed.
        auto run = scan_run(*engine, problem, config.seed, r, before_run);
        if (!run) return core::unexpected(std::move(run).error());
        // The null space is one float block, so block 0 of the best point holds all dim
        // coordinates.
        const core::BlockValues& first = core::at(run->best_x, 0);
        if (first.kind() != core::BlockKind::Float)
            core::fault(
                "internal error: entered unreachable code: F0Random's space is always a single "
                "Float block by construction");
        rows.push_row(first.as_float());
    }
    // scan_from_positions checks dim and the row count again, and adds the row-length check.
    return scan_from_positions(std::move(rows), config.dim);
}

}  // namespace movra::bias::structural
