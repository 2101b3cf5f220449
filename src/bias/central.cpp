#include "bias/central.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "bias/number_text.hpp"
#include "components/builtins.hpp"
#include "core/component.hpp"
#include "core/numfmt.hpp"
#include "problems/bbob.hpp"
#include "stats/report.hpp"

namespace movra::bias::central {

namespace {

using problems::BbobProblem;

BiasResult<BbobProblem> bbob(std::uint32_t fid, std::size_t dim, std::uint32_t instance) {
    auto p = BbobProblem::make(fid, dim, instance);
    if (!p) return core::unexpected(BiasError(bias_error::Bbob{std::move(p).error()}));
    return std::move(p).value();
}

// |fids| x |instances| x runs_per, saturating instead of wrapping.
std::uint64_t triple_count(const CentralBiasConfig& c) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t n = c.fids.size();
    for (const std::uint64_t f : {static_cast<std::uint64_t>(c.instances_shifted.size()),
                                  static_cast<std::uint64_t>(c.runs_per)})
        n = (f != 0 && n > kMax / f) ? kMax : n * f;
    return n;
}

// The checks, in the order a user meets them.
std::optional<BiasError> config_error(const CentralBiasConfig& c) {
    if (c.fids.empty()) return bias_error::NoFids{};
    if (c.dim < 2) return bias_error::DimBelowTwo{};
    if (c.instances_shifted.empty()) return bias_error::NoInstances{};
    if (c.runs_per == 0) return bias_error::NoRunsPer{};
    for (const std::uint32_t fid : c.fids)
        if (!BbobProblem::is_translation_invariant(fid)) return bias_error::NotRecenterable{fid};
    const std::uint64_t triples = triple_count(c);
    if (triples < kMinSamples) return bias_error::TooFewTriples{triples};
    return std::nullopt;
}

}  // namespace

BiasResult<CentralBiasResult> scan_from_gaps(std::vector<double> gap_centered,
                                             std::vector<double> gap_shifted) {
    if (gap_centered.size() != gap_shifted.size())
        return core::unexpected(
            BiasError(bias_error::UnequalGaps{gap_centered.size(), gap_shifted.size()}));
    if (gap_centered.size() < kMinSamples)
        return core::unexpected(BiasError(bias_error::TooFewPairs{gap_centered.size()}));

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
        out.detail =
            "evidence of center-bias exploitation: the performance gap f(best)-f_opt over this "
            "scan's paired runs is significantly and non-negligibly larger under the "
            "shifted-optimum condition than the centered-optimum condition (paired Wilcoxon "
            "signed-rank p=" +
            format_scientific(p) + " < " + core::format_real(kCentralAlpha) +
            ", Cliff's delta=" + stats::report::format_fixed(out.effect, 4) + " [" +
            (out.effect >= kLargeEffect ? "large" : "medium") + "])";
    }
    out.gap_centered = std::move(gap_centered);
    out.gap_shifted = std::move(gap_shifted);
    return out;
}

BiasResult<CentralBiasResult> central_bias_scan(const core::AlgorithmSpec& spec,
                                                const CentralBiasConfig& config,
                                                const RunCheck& before_run) {
    if (auto refused = config_error(config)) return core::unexpected(std::move(*refused));

    core::Registry registry;
    components::register_builtins(registry);
    // Every BBOB problem of one dimension has the same space: the first
    // (fid, instance) gives the engine's.
    auto engine = [&]() -> BiasResult<core::Engine> {
        auto first = bbob(config.fids.front(), config.dim, config.instances_shifted.front());
        if (!first) return core::unexpected(std::move(first).error());
        return scan_engine(spec, config.budget, registry, first->space());
    }();
    if (!engine) return core::unexpected(std::move(engine).error());

    // The reservation is capped: a mistyped runs_per should not ask for the
    // whole sequence's memory before its first run.
    const std::uint64_t triples = triple_count(config);
    std::vector<double> gap_centered, gap_shifted;
    gap_centered.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(triples, 1u << 20)));
    gap_shifted.reserve(gap_centered.capacity());
    std::uint64_t run_id = 0;
    for (const std::uint32_t fid : config.fids) {
        for (const std::uint32_t instance : config.instances_shifted) {
            auto shifted = bbob(fid, config.dim, instance);
            if (!shifted) return core::unexpected(std::move(shifted).error());
            auto recentered = BbobProblem(*shifted).recentered();
            if (!recentered)
                return core::unexpected(BiasError(bias_error::Bbob{std::move(recentered).error()}));
            const double f_opt = shifted->f_opt;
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
