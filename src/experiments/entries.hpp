// Algorithm entries: turning one entry of an experiment (a preset kind with an
// optional population size, or an inline algorithm spec in TOML) into the
// algorithm spec a run executes, for the run's dimension and budget.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "core/spec.hpp"
#include "experiments/experiment.hpp"
#include "logs/errors.hpp"

namespace movra::experiments {

// The preset kinds an experiment may name, in their fixed order, joined by
// ", " (the list the unknown-preset error shows).
const std::string& valid_preset_kinds();

// The spec of `entry` for a run of dimension `dim` and budget `budget`.
// Presets are sized from the entry's pop_size (required by most kinds), from
// `dim` (lshade, cmaes_ipop, nelder_mead) or not at all (sa); an inline spec
// keeps everything its text gives except the budget. Errors: spec parse (the
// inline text's own error), unknown preset, missing pop_size.
core::Result<core::AlgorithmSpec, logs::ExperimentError> build_algo_spec(const AlgoEntry& entry,
                                                                         std::uint64_t dim,
                                                                         std::uint64_t budget);

// The entry's population size, or the missing-pop-size error naming `kind`.
core::Result<std::uint64_t, logs::ExperimentError> require_pop_size(
    std::string_view kind, std::optional<std::uint64_t> pop_size);

}  // namespace movra::experiments
