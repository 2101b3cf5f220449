/*
 * Sends component-made evaluations to the run's evaluator. A refused batch becomes an empty
 * optional instead of values.
 */
#include "components/swarm/eval.hpp"

#include "components/common/blocks.hpp"
#include "core/fault.hpp"

namespace movra::components::swarm {

std::optional<std::vector<double>> evaluate_batch(core::Ctx& ctx, std::span<const core::Genotype> batch) {
    auto values = ctx.eval.evaluate(batch);
    if (!values) return std::nullopt;
    return std::move(*values);
}

// The genotype is built once as a single float block of dim zeros. Later evaluations overwrite its
// values.
PointProbe::PointProbe(std::size_t dim) : probe_(one_block(core::BlockValues::floats(std::vector<double>(dim)))) {}

std::optional<double> PointProbe::evaluate(core::Ctx& ctx) {
    auto values = ctx.eval.evaluate(std::span<const core::Genotype>(&probe_, 1));
    if (!values) return std::nullopt;
    return core::at(*values, 0);
}

std::optional<double> PointProbe::evaluate_repaired(core::Ctx& ctx) {
    // The repair changes probe_ in place before the evaluation, so the caller sees the repaired
    // point.
    ctx.repair(probe_);
    return evaluate(ctx);
}

}  // namespace movra::components::swarm
