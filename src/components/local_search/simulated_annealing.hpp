// Simulated annealing's acceptance: a one-to-one replacer applying the
// Metropolis rule under a geometric cooling schedule driven by the engine's
// generation counter.
// Registry name: "replace/metropolis".
#pragma once

#include <cstdint>

#include "core/component.hpp"

namespace movra::components {

// The temperature of generation `iteration`: t0 * alpha^k with k the low 32
// bits of the iteration read as a signed integer, alpha^k by binary powering;
// floored at 1e-12 (a NaN product also gives the floor).
double metropolis_temperature(std::uint64_t iteration, double t0, double alpha);

// Child i against member i: a better child is taken without a draw, as is
// any number against a NaN member; otherwise one uniform draw u and the child
// is taken when u < exp(-delta / T). Children beyond the population are
// dropped without a draw.
class MetropolisReplacer final : public core::Replacer {
public:
    static constexpr std::string_view kName = "replace/metropolis";

    MetropolisReplacer(double t0, double alpha) : t0_(t0), alpha_(alpha) {}

    // "t0" (default 1, finite and > 0) and "alpha" (default 0.995, in (0, 1)).
    static core::Result<MetropolisReplacer, core::ComponentError> from_params(
        const core::json::Value& params);

    void replace(core::Population& pop, std::vector<core::Genotype> offspring,
                 std::vector<double> offspring_fitness, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;

    double t0() const { return t0_; }
    double alpha() const { return alpha_; }

private:
    double t0_;
    double alpha_;
};

void register_simulated_annealing(core::Registry& registry);

}  // namespace movra::components
