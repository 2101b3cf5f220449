// SHADE, success-history based adaptive differential evolution, and L-SHADE's
// linear population size reduction. The components share their state through
// the run's blackboard under the `shade_*` keys.
// Registry names: "gen/de-shade", "replace/shade", "adapter/shade-history",
// "adapter/lpsr", "adapter/shade-lshade".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/component.hpp"

namespace movra::components {

// current-to-pbest/1/bin trials with F and CR drawn around an H-slot memory
// (M_F, M_CR); the second difference vector may come from the archive of
// defeated parents. Creates the state the first time it runs.
class ShadeGenerator final : public core::Generator {
public:
    static constexpr std::string_view kName = "gen/de-shade";

    // "h" (6, > 0), then "p" (0.11, finite and in (0, 1]).
    static core::Result<ShadeGenerator, core::ComponentError> from_params(const core::json::Value& p);

    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;

    std::uint64_t h = 6;
    double p = 0.11;
};

// How many of the best members pbest is drawn from: ceil(np * p), within
// [1, np].
std::size_t shade_pcount(std::size_t np, double p);

// One-to-one selection against the fitness the generator saw: a trial that
// is better (a number beats a NaN parent, a NaN trial beats nothing) takes
// its parent's place, the parent goes to the archive (capped at the
// population size by random removal) and the trial's F, CR and gain are
// recorded for the history update.
class ShadeReplacer final : public core::Replacer {
public:
    static constexpr std::string_view kName = "replace/shade";
    void replace(core::Population& pop, std::vector<core::Genotype> offspring,
                 std::vector<double> offspring_fitness, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

// Writes the gain-weighted Lehmer mean of the successful F values and the
// weighted mean of their CR values into the next memory slot. When a mean or
// the total gain is not finite the memories stay as they are, so that every
// slot stays a number that later F draws can leave the non-positive half for.
class ShadeHistoryAdapter final : public core::Adapter {
public:
    static constexpr std::string_view kName = "adapter/shade-history";
    void adapt(core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

// The history update alone, on the run's blackboard.
void shade_history_update(core::Blackboard& bb);

// The population size linear reduction aims at: (n_min - n_init) * used /
// budget + n_init rounded half away from zero, and at least n_min.
std::uint64_t lpsr_target(std::uint64_t n_init, std::uint64_t n_min, std::uint64_t used, std::uint64_t budget);

// Linear population size reduction: drops the worst members down to the
// target size and trims the archive and the per-member lists to match.
class LpsrAdapter final : public core::Adapter {
public:
    static constexpr std::string_view kName = "adapter/lpsr";

    // "n_init" (required), "n_min" (4): n_min >= 1, n_min >= 4 (the smallest
    // population differential evolution varies), n_init >= n_min. Errors
    // always name "adapter/lpsr".
    static core::Result<LpsrAdapter, core::ComponentError> from_params(const core::json::Value& p);

    void adapt(core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;

    std::uint64_t n_init = 0;
    std::uint64_t n_min = 4;
};

// L-SHADE's adapter: the history update, then the reduction.
class ShadeLshadeAdapter final : public core::Adapter {
public:
    static constexpr std::string_view kName = "adapter/shade-lshade";

    // The reader of "adapter/lpsr", errors included.
    static core::Result<ShadeLshadeAdapter, core::ComponentError> from_params(const core::json::Value& p);

    void adapt(core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;

    LpsrAdapter reduction;
};

void register_shade(core::Registry& registry);

}  // namespace movra::components
