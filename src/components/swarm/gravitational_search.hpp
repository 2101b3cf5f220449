// Gravitational search: agents with masses from their fitness attract each
// other; the pull weakens and the set of attracting agents (the heaviest
// kbest) shrinks as the budget is spent. Velocities live in the run's
// blackboard.
// Registry name: "gen/gsa".
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "components/swarm/space.hpp"
#include "core/component.hpp"

namespace movra::components {

inline constexpr std::string_view kGsaVelocity = "gsa/velocity";  // rows of reals

// Masses from fitness values, summing to 1: q = (f - worst) / (best - worst)
// (1 for all when all are equal) over the finite values, normalised by their
// sum taken from -0 in index order. A NaN or an infinite value gets mass 0,
// except that -inf values (the best possible) share the whole mass equally,
// and +inf values share it when nothing is finite. A range too wide for
// best - worst to be a double is measured in halves. So no mass is NaN.
std::vector<double> gsa_mass(std::span<const double> fitness);

// Agent indices by mass, heaviest first; equal masses in index order.
std::vector<std::size_t> gsa_kbest_order(std::span<const double> masses);

// The number of attracting agents: n ((1 - t) 98 + 2) / 100 rounded half
// away from zero, from n at t = 0 down to about 2 % of n at t = 1.
std::size_t gsa_kbest(std::size_t n, double t);

// Per call: G = e^(-20 t) 100; agent k is pulled by each of the kbest heaviest
// agents j != k with U M_j (x_j - x_k) / (|x_j - x_k| + eps) per coordinate
// (one draw each); then per agent and coordinate a draw U and
// v = U v + G a, x + v.
class GsaGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/gsa";
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

void register_gravitational_search(core::Registry& registry);

}  // namespace movra::components
