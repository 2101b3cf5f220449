// Stagnation restart: asks the engine for a fresh population once the run's
// best value has not improved by more than 1e-12 for `patience` evaluations.
// The new size grows geometrically (IPOP) or alternates between a small base
// and a grown size (BIPOP). Its memory lives on the blackboard under the keys
// it provides, so it survives the restarts it triggers. It draws nothing.
// Registry name: "restart/stagnation".
#pragma once

#include <cstdint>
#include <optional>

#include "core/component.hpp"

namespace movra::components {

struct RestartSizing {
    enum class Kind { Ipop, Bipop } kind = Kind::Ipop;
    double factor = 2.0;      // finite and > 1
    std::uint64_t base = 0;   // Bipop only, >= 1
};

class StagnationRestart final : public core::Restart {
public:
    static constexpr std::string_view kName = "restart/stagnation";
    static constexpr std::string_view kLastBest = "restart_last_best";
    static constexpr std::string_view kLastImproveEval = "restart_last_improve_eval";
    static constexpr std::string_view kCount = "restart_count";

    StagnationRestart(std::uint64_t patience, RestartSizing sizing, std::uint64_t max_pop)
        : patience_(patience), sizing_(sizing), max_pop_(max_pop) {}

    // "patience" (required, >= 1), "sizing" ("ipop" or "bipop", required),
    // "factor" (default 2, finite and > 1), "max_pop" (required, >= 1) and,
    // for "bipop", "base" (required, >= 1).
    static core::Result<StagnationRestart, core::ComponentError> from_params(
        const core::json::Value& params);

    std::optional<std::uint64_t> check(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;

    std::uint64_t patience() const { return patience_; }
    const RestartSizing& sizing() const { return sizing_; }
    std::uint64_t max_pop() const { return max_pop_; }

private:
    std::uint64_t patience_;
    RestartSizing sizing_;
    std::uint64_t max_pop_;
};

void register_restart(core::Registry& registry);

}  // namespace movra::components
