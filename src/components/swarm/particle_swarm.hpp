// Particle swarm optimisation: the generator moves every particle by its
// velocity, pulled toward its personal best and the swarm's best; the
// replacer records improved personal bests and makes the moved particles the
// population. Velocities and personal bests live in the run's blackboard.
// Registry names: "gen/pso", "replace/pso-commit".
#pragma once

#include <string_view>
#include <vector>

#include "components/swarm/space.hpp"
#include "core/component.hpp"

namespace movra::components {

// The blackboard keys of the swarm's state, one entry per particle.
inline constexpr std::string_view kPsoVelocity = "pso_velocity";  // rows of reals
inline constexpr std::string_view kPsoPbest = "pso_pbest";        // rows of reals
inline constexpr std::string_view kPsoPbestF = "pso_pbest_f";     // reals

// One offspring per particle, in order. The state is created from the
// population when "pso_velocity" is absent (zero velocities, personal bests
// equal to the members). Per particle and coordinate two draws r1, r2:
// v = (c1 r1)(pbest - x) + w v, then v + (c2 r2)(gbest - x); the particle
// moves to x + v. The global best is the first lowest personal best.
class PsoGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/pso";

    // "w" (0.7298), "c1" and "c2" (1.49618 each): any number, no checks.
    static core::Result<PsoGenerator, core::ComponentError> from_params(const core::json::Value& p);

    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;

    double w = 0.7298;
    double c1 = 1.49618;
    double c2 = 1.49618;
};

// Offspring i that improves on particle i's personal best (a number always
// improves on a NaN) becomes that best; then the offspring replace the
// population wholesale, whatever their values.
class PsoCommit final : public core::Replacer {
public:
    static constexpr std::string_view kName = "replace/pso-commit";
    void replace(core::Population& pop, std::vector<core::Genotype> offspring,
                 std::vector<double> offspring_fitness, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

void register_particle_swarm(core::Registry& registry);

}  // namespace movra::components
