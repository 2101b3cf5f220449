// The artificial bee colony: food sources are the members. Employed bees try
// one neighbour per source (the generator), kept only where strictly better
// (the replacer, which counts failed trials); then onlookers pick sources in
// proportion to their quality and scouts abandon an exhausted source (the
// adapter, which evaluates its candidates itself). The trial counters live in
// the run's blackboard.
// Registry names: "gen/abc-employed", "replace/abc-trial-greedy",
// "adapter/abc-onlooker-scout".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "components/swarm/space.hpp"
#include "core/component.hpp"

namespace movra::components {

inline constexpr std::string_view kAbcTrials = "abc/trials";  // reals, one whole count per source

// Selection probabilities of the onlookers: quality q = 1/(f+1) for f >= 0 and
// |f| + 1 below, then (q / qmax) 0.9 + 0.1 with qmax the largest quality (NaN
// ignored). NaN where no quality can be compared (a NaN fitness, or every
// fitness +inf, or -inf).
std::vector<double> abc_probabilities(std::span<const double> fitness);

// Per source i: j = next_below(D), a partner k != i, a draw U; the neighbour
// is x with x[j] replaced by ((U - 0.5) 2)(x[j] - y[j]) + x[j]. Creates the
// trial counters (all 0) when they are absent.
class AbcEmployedGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/abc-employed";
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    // One float block, as every swarm method, holding at least one value:
    // a neighbour changes one coordinate.
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& space) const override;
};

// Neighbour i replaces source i when strictly better (a number beats a NaN),
// resetting its counter; otherwise the counter grows by one.
class AbcTrialGreedy final : public core::Replacer {
public:
    static constexpr std::string_view kName = "replace/abc-trial-greedy";
    void replace(core::Population& pop, std::vector<core::Genotype> offspring,
                 std::vector<double> offspring_fitness, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

// Onlookers: the scan walks the sources cyclically, one draw U per step, and
// places an onlooker at source L when p_L > U; each evaluates its neighbour
// (coordinate j clamped into the first block's bounds) at once. The scan ends
// with n onlookers placed, or, when no source can take one (every
// probability NaN), after n steps without a placement. A budget refusal ends the
// call after the improvements are written back. Scout: the source with the
// most failed trials (the last on ties) is redrawn uniformly and evaluated
// when its count exceeds the limit (n D when none is set).
class AbcOnlookerScout final : public core::Adapter {
public:
    static constexpr std::string_view kName = "adapter/abc-onlooker-scout";

    // "limit": absent, or a JSON integer >= 0.
    static core::Result<AbcOnlookerScout, core::ComponentError> from_params(const core::json::Value& p);

    void adapt(core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;

    std::optional<std::uint64_t> limit;
};

void register_bee_colony(core::Registry& registry);

}  // namespace movra::components
