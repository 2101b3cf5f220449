// Evaluations made by swarm components themselves (the bee colony's
// onlookers and scouts, the cuckoo nests rebuilt, the hawks' dives): through
// the run's evaluator, against the same budget as the engine's and seen by
// the same observer. A batch the budget refuses is neither evaluated nor
// counted; the component drops it and goes on without an error, and the
// engine ends the run at its next batch that does not fit.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/component.hpp"

namespace movra::components::swarm {

// The values of a batch evaluated by a component, one per genotype in order;
// nothing when the budget refuses the batch.
std::optional<std::vector<double>> evaluate_batch(core::Ctx& ctx, std::span<const core::Genotype> batch);

// One point at a time, as a batch of one genotype with one Float block. The
// genotype is kept between evaluations, so probing many points allocates it
// once.
class PointProbe {
public:
    explicit PointProbe(std::size_t dim);

    // The point to evaluate next; write it before each evaluation.
    std::vector<double>& values() { return probe_[0].as_float(); }

    // The point's value as it stands; nothing when the budget refuses it.
    std::optional<double> evaluate(core::Ctx& ctx);

    // The same after the run's boundary handler has repaired the point
    // (Ctx::repair); values() then holds the repaired point.
    std::optional<double> evaluate_repaired(core::Ctx& ctx);

private:
    core::Genotype probe_;
};

}  // namespace movra::components::swarm
