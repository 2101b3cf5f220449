/*
 * Runs the central-bias scan and its paired test. central_bias_scan checks the configuration with
 * config_error, builds one engine from the first BBOB problem's space, then for each fid, instance
 * and run does a recentred run and a shifted run with the same run id, collecting one pair of
 * gaps. scan_from_gaps checks the pairs and applies the Wilcoxon signed-rank test and Cliff's
 * delta. Any failure comes back as a BiasError and ends the scan at once, dropping the gaps
 * gathered so far.
 */
#include "bias/central.hpp"

#include <utility>

#include "bias/number_text.hpp"
#include "core/numfmt.hpp"
#include "problems/bbob.hpp"
#include "stats/report.hpp"

namespace movra::bias::central {

namespace {

using problems::BbobProblem;

// Turns BbobProblem::make's error into BiasError's Bbob case and moves the problem out on success.
BiasResult<BbobProblem> bbob(std::uint32_t fid, std::size_t dim, std::uint32_t instance) {
    auto p = BbobProblem::make(fid, dim, instance);
    if (!p) return core::unexpected(BiasError(bias_error::Bbob{std::move(p).error()}));
    return std::move(p).value();
}

// |fids| x |instances| x runs_per, saturating instead of wrapping.
std::uint64_t triple_count(const CentralBiasConfig& c) {
    // For example, 3 fids, 2 instances and runs_per 4 give 24. This count drives both the
    // kMinSamples check and the reservations.
    return saturated_product(saturated_product(c.fids.size(), c.instances_shifted.size()),
                             c.runs_per);
}

// The checks, in the order a user meets them.
std::optional<BiasError> config_error(const CentralBiasConfig& c) {
    // The first failing check is returned. The cheap emptiness and dimension checks come before
    // the per-fid loop, which reports only the first fid in list order that is not translation
    // invariant.
    if (c.fids.empty()) return bias_error::NoFids{};
    if (c.dim < 2) return bias_error::DimBelowTwo{};
    if (c.instances_shifted.empty()) return bias_error::NoInstances{};
    if (c.runs_per == 0) return bias_error::NoRunsPer{};
    for (const std::uint32_t fid : c.fids)
        if (!BbobProblem::is_translation_invariant(fid)) return bias_error::NotRecenterable{fid};
    const std::uint64_t triples = triple_count(c);
    // For example, 1 fid, 1 instance and runs_per 4 give 4 triples, fewer than kMinSamples, so the
    // result is TooFewTriples{4}.
    if (triples < kMinSamples) return bias_error::TooFewTriples{triples};
    return std::nullopt;
}

}  // namespace

BiasResult<CentralBiasResult> scan_from_gaps(std::vector<double> gap_centered,
                                             std::vector<double> gap_shifted) {
    // Lengths are checked before the count, so two short vectors of different lengths report
    // UnequalGaps, not TooFewPairs.
    if (gap_centered.size() != gap_shifted.size())
        return core::unexpected(
            BiasError(bias_error::UnequalGaps{gap_centered.size(), gap_shifted.size()}));
    if (gap_centered.size() < kMinSamples)
        return core::unexpected(BiasError(bias_error::TooFewPairs{gap_centered.size()}));

    // Shifted gaps go first, so a positive delta means larger gaps when the optimum stays where
    // the instance put it; the evidence threshold relies on that sign.
    auto wilcoxon = stats::pairwise::wilcoxon_signed_rank(gap_shifted, gap_centered);
    if (!wilcoxon) return core::unexpected(BiasError(bias_error::Stats{std::move(wilcoxon).error()}));
    auto delta = stats::pairwise::cliffs_delta(gap_shifted, gap_centered);
    if (!delta) return core::unexpected(BiasError(bias_error::Stats{std::move(delta).error()}));

    CentralBiasResult out;
    out.wilcoxon = *wilcoxon;
    out.effect = *delta;
    const double p = out.wilcoxon.p_value;
    // Comparisons with NaN are false: a NaN on either side is no evidence.
    if (p < kCentralAlpha && out.effect >= kCentralEffect) {
        // For example, p = 0.01 with delta 0.40 counts as evidence, labelled medium because 0.40
        // is below kLargeEffect.
        out.detail =
            "evidence of center-bias exploitation: the performance gap f(best)-f_opt over this "
            "scan's paired runs is significantly and non-negligibly larger under the "
            "shifted-optimum condition than the centered-optimum condition (paired Wilcoxon "
            "signed-rank p=" +
            format_scientific(p) + " < " + core::format_real(kCentralAlpha) +
            ", Cliff's delta=" + stats::report::format_fixed(out.effect, 4) + " [" +
            (out.effect >= kLargeEffect ? "large" : "medium") + "])";
    }
    // The gaps are kept in the result whether or not there is evidence.
    out.gap_centered = std::move(gap_centered);
    out.gap_shifted = std::move(gap_shifted);
    return out;
}

BiasResult<CentralBiasResult> central_bias_scan(const core::AlgorithmSpec& spec,
                                                const CentralBiasConfig& config,
                                                const RunCheck& before_run) {
    if (auto refused = config_error(config)) return core::unexpected(std::move(*refused));

    // Every BBOB problem of one dimension has the same space: the first
    // (fid, instance) gives the engine's.
    auto engine = [&]() -> BiasResult<core::Engine> {
        // A failure to build this first problem aborts the scan before any run.
        auto first = bbob(config.fids.front(), config.dim, config.instances_shifted.front());
        if (!first) return core::unexpected(std::move(first).error());
        return scan_engine(spec, config.budget, first->space());
    }();
    if (!engine) return core::unexpected(std::move(engine).error());

    std::vector<double> gap_centered, gap_shifted;
    gap_centered.reserve(reservation(triple_count(config)));
    gap_shifted.reserve(reservation(triple_count(config)));
    std::uint64_t run_id = 0;
    for (const std::uint32_t fid : config.fids) {
        for (const std::uint32_t instance : config.instances_shifted) {
            auto shifted = bbob(fid, config.dim, instance);
            if (!shifted) return core::unexpected(std::move(shifted).error());
            // recentered() is called on a copy of the shifted problem, which is still needed for
            // the shifted run below.
            auto recentered = BbobProblem(*shifted).recentered();
            if (!recentered)
                return core::unexpected(BiasError(bias_error::Bbob{std::move(recentered).error()}));
            // Both gaps of a pair are measured from this one f_opt, so the two runs are compared
            // against the same value.
            const double f_opt = shifted->f_opt;
            // run_id is never reset between fids and instances. For example, with 2 instances and
            // runs_per 3, the second instance uses ids 3, 4 and 5. Each pair shares its seed and
            // id, and the recentred run goes first.
            for (std::uint32_t r = 0; r < config.runs_per; ++r, ++run_id) {
                auto centred_run = scan_run(*engine, *recentered, config.seed, run_id, before_run);
                if (!centred_run) return core::unexpected(std::move(centred_run).error());
                auto shifted_run = scan_run(*engine, *shifted, config.seed, run_id, before_run);
                if (!shifted_run) return core::unexpected(std::move(shifted_run).error());
                gap_centered.push_back(centred_run->best_f - f_opt);
                gap_shifted.push_back(shifted_run->best_f - f_opt);
            }
        }
    }
    return scan_from_gaps(std::move(gap_centered), std::move(gap_shifted));
}

}  // namespace movra::bias::central
