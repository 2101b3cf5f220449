// Ant lion optimiser: each ant (offspring) walks at random around an ant
// lion picked by roulette on inverted fitness and around the elite, and lands
// midway between the two; the walks are squeezed into a box that shrinks in
// steps as the generations pass. The walks dominate its cost.
// Registry name: "gen/alo".
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "components/swarm/space.hpp"
#include "core/rng.hpp"

namespace movra::components {

// The walk plan of one generation: `steps` (T) the estimated number of
// generations, floor(budget / n) and at least 1; `at` (k*) the step whose walk
// value is used, min(T, iteration + 1); `ratio` (I) the shrink ratio.
struct AloSchedule {
    std::uint64_t steps = 1;
    std::uint64_t at = 1;
    double ratio = 1.0;
    bool operator==(const AloSchedule&) const = default;
};

// The shrink ratio for e = (iteration + 2) / T: 1 up to 0.1, then
// 100e + 1, 1000e + 1 (e > 0.5), 10^4 e + 1 (e > 0.75), 10^5 e + 1 (e > 0.9)
// and 10^6 e + 1 (e > 0.95); NaN gives 1.
double alo_ratio(double e);

AloSchedule alo_schedule(std::uint64_t budget, std::uint64_t n, std::uint64_t iteration);

// The roulette weights of the fitness values: 1/f when the smallest f (NaNs
// left out) is positive, else 1/(f + (1 - smallest)). A NaN fitness weighs 0
// and is never picked.
std::vector<double> alo_weights(std::span<const double> fitness);

// The first index whose cumulative weight (summed from +0) is strictly above
// u times the total; 0 when none is (no weights, all zero, a NaN total).
std::size_t alo_roulette_select(std::span<const double> weights, double u);

// What a walk of +1/-1 steps from 0 leaves behind: its lowest and highest
// value (0 included) and its value after `at` steps.
struct WalkRange {
    std::int64_t low = 0;
    std::int64_t high = 0;
    std::int64_t at = 0;
    bool operator==(const WalkRange&) const = default;
};

// Whether a stream output steps the walk up: its uniform real
// (output >> 11)·2^-53 is above 0.5, that is the output is at least
// 2^63 + 2^11. Read from the raw output, without forming the real.
inline bool alo_step_up(std::uint64_t output) { return output >= 0x8000000000000800ull; }

// A walk of `steps` steps, one stream output each: +1 when the output's
// uniform real is above 0.5, else -1. `at` above `steps` is an index fault.
// No walk is stored.
WalkRange alo_walk(core::RngStream& rng, std::uint64_t steps, std::uint64_t at);

// One bounded walk position per coordinate around `centre` (the first
// out.size() values): U1 and U2 pick the signs of the offsets lo/I and hi/I,
// then coordinate d maps its walk's value at k* from [low, high] onto
// [centre[d] ± lo/I, centre[d] ± hi/I]. A centre shorter than out is an index
// fault.
void alo_walk_around(std::span<const double> centre, swarm::Bounds bounds, const AloSchedule& plan,
                     core::RngStream& rng, std::span<double> out);

// n ants per call, each (RA[d] + RE[d])·0.5 from a walk around the roulette's
// ant lion and one around the elite (the best member); D and the bounds are
// the space's first block's. n(5 + 2·D·T) draws per call.
class AloGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/alo";
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override { return swarm::float_meta(kName, 2); }
};

void register_ant_lion(core::Registry& registry);

}  // namespace movra::components
