// Grasshopper optimisation: every grasshopper moves to the best position
// plus the sum of the attraction and repulsion it feels from all others,
// scaled down as the budget is spent. Draws nothing.
// Registry name: "gen/goa".
#pragma once

#include "components/swarm/space.hpp"

namespace movra::components {

// The social force at mapped distance r: 0.5·e^(r/-1.5) - e^(-r), repulsion
// below r = 3 ln 2 and attraction above.
double goa_force(double r);

// The Euclidean distance of two members, length = scale·root.
struct GoaDistance {
    double length = 0.0;
    double scale = 1.0;
    double root = 0.0;
    bool operator==(const GoaDistance&) const = default;
};

// The distance over the coordinates both members have: the squared
// differences summed in coordinate order, then the square root (scale 1).
// When that sum overflows (a box near the top of the double range), the
// largest |difference| is the scale and root the norm of the differences
// divided by it; length is then inf if the distance is beyond the doubles.
GoaDistance goa_distance(std::span<const double> a, std::span<const double> b);

// With c = 1 - 0.99999·t, half-ranges h from the per-coordinate bounds and T
// the best member: grasshopper i's coordinate d becomes c·S + T[d], S summing
// over j != i the force s(2 + dist mod 2)·(h[d]·c) along the unit direction
// from x_i to x_j. All moves are taken from the positions at the call's start.
class GoaGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/goa";
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override { return swarm::float_meta(kName, 2); }
};

void register_grasshopper(core::Registry& registry);

}  // namespace movra::components
