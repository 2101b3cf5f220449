/*
 * Builds the stagnation restart from JSON parameters and, on each check, compares the run's
 * best-so-far value with the value remembered on the blackboard. The first check that has a best
 * value only seeds the memory. Later checks either record an improvement, or, once the evaluations
 * since the last improvement reach patience, count a restart, reset the stall marks and return the
 * next population size. IPOP always grows the current size by factor, capped by max_pop. BIPOP
 * returns base on odd restarts and the capped grown size on even ones.
 */
#include "components/general/restart.hpp"

#include <algorithm>
#include <cmath>

#include "components/common/params.hpp"
#include "core/math.hpp"
#include "core/numfmt.hpp"

namespace movra::components {

namespace {

// The smallest drop in the best value that counts as progress; a drop of 1e-13 still counts as
// stagnation.
constexpr double kImprovement = 1e-12;

// Wraps a message as an invalid-parameter error tagged with this component's name, so every
// refusal in from_params has the same form.
core::Unexpected<core::ComponentError> refuse(std::string message) {
    return core::unexpected(params::invalid(StagnationRestart::kName, std::move(message)));
}

}  // namespace

core::Result<StagnationRestart, core::ComponentError> StagnationRestart::from_params(
    const core::json::Value& p) {
    const auto patience = params::integer(p, "patience");
    if (!patience) return refuse("patience must be a non-negative integer");
    if (*patience < 1) return refuse("patience must be >= 1: " + std::to_string(*patience));

    const auto sizing = params::text(p, "sizing");
    if (!sizing) return refuse("sizing must be a string (\"ipop\" or \"bipop\")");

    const params::NullableReal factor_in = params::nullable_real(p, "factor");
    if (factor_in.refused) return refuse("factor must be a number");
    // An absent factor becomes 2. A NaN factor fails the next test, because every comparison with
    // NaN is false.
    const double factor = factor_in.value.value_or(2.0);
    if (!(std::isfinite(factor) && factor > 1.0))
        return refuse("factor must be finite and > 1: " + core::format_real(factor));

    const auto max_pop = params::integer(p, "max_pop");
    if (!max_pop) return refuse("max_pop must be a non-negative integer");
    if (*max_pop < 1) return refuse("max_pop must be >= 1: " + std::to_string(*max_pop));

    RestartSizing s;
    s.factor = factor;
    if (*sizing == "ipop") {
        s.kind = RestartSizing::Kind::Ipop;
    } else if (*sizing == "bipop") {
        s.kind = RestartSizing::Kind::Bipop;
        const auto base = params::integer(p, "base");
        if (!base) return refuse("bipop sizing requires \"base\" (non-negative integer)");
        if (*base < 1) return refuse("base must be >= 1: " + std::to_string(*base));
        s.base = *base;
    } else {
        return refuse("unknown sizing kind: " + std::string(*sizing));
    }
    return StagnationRestart(*patience, s, *max_pop);
}

std::optional<std::uint64_t> StagnationRestart::check(const core::Population& pop,
                                                      core::Ctx& ctx) const {
    // Before any evaluation has produced a best value, nothing is stored and no restart is
    // requested.
    if (!ctx.eval.best_so_far) return std::nullopt;
    const double best = *ctx.eval.best_so_far;
    const std::uint64_t evals = ctx.eval.evals_used;
    core::Blackboard& bb = ctx.bb;

    // The first check that has a best value only seeds the memory. The count starts at 0, so the
    // first restart is numbered 1.
    if (!bb.contains(kLastBest)) {
        bb.insert(kLastBest, best);
        bb.insert(kLastImproveEval, evals);
        bb.insert(kCount, std::uint64_t{0});
        return std::nullopt;
    }
    const double* last = bb.get<double>(kLastBest);
    if (!last) core::fault("blackboard key `restart_last_best` does not hold an f64");
    // A number after a NaN best is an improvement too: a NaN never wins.
    if (*last - best > kImprovement || (std::isnan(*last) && !std::isnan(best))) {
        bb.insert(kLastBest, best);
        bb.insert(kLastImproveEval, evals);
        return std::nullopt;
    }
    const std::uint64_t* since_eval = bb.get<std::uint64_t>(kLastImproveEval);
    if (!since_eval) core::fault("blackboard key `restart_last_improve_eval` does not hold a u64");
    // The subtraction is guarded: if the evaluation counter is at or below the stored mark, since
    // is 0 instead of wrapping around.
    const std::uint64_t since = evals > *since_eval ? evals - *since_eval : 0;
    // Example: with patience 100 and the last improvement at evaluation 400, checks before 500
    // return nothing, and the check at 500 triggers a restart.
    if (since < patience_) return std::nullopt;

    const std::uint64_t* prev = bb.get<std::uint64_t>(kCount);
    const std::uint64_t count = (prev ? *prev : 0) + 1;
    bb.insert(kCount, count);
    // Setting the marks to the current evaluation opens a new stall window, so the restarted
    // population gets a full patience before the next restart.
    bb.insert(kLastImproveEval, evals);
    bb.insert(kLastBest, best);

    // Example: with base 10, factor 2, max_pop 64 and a current size of 40, restart 1 returns 10.
    // Restart 2 grows 40 to 80, which the cap cuts to 64.
    if (sizing_.kind == RestartSizing::Kind::Bipop && count % 2 == 1) return sizing_.base;
    const double grown = static_cast<double>(pop.size()) * sizing_.factor;
    return std::min(max_pop_, core::math::round_to_count(grown));
}

core::ComponentMeta StagnationRestart::meta() const {
    return core::ComponentMeta(kName).with_provides({
        core::StateReq::of<double>(std::string(kLastBest)),
        core::StateReq::of<std::uint64_t>(std::string(kLastImproveEval)),
        core::StateReq::of<std::uint64_t>(std::string(kCount)),
    });
}

void register_restart(core::Registry& registry) { registry.add<core::Restart, StagnationRestart>(); }

}  // namespace movra::components
