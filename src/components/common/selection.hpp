// Parent selection of the pairwise genetic generators: the k-tournament and
// the reading of its one parameter, "tournament_k".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json.hpp"
#include "core/problem.hpp"
#include "core/result.hpp"
#include "core/rng.hpp"
#include "core/spec.hpp"

namespace movra::components {

// Index of the winner of a k-tournament: k draws with replacement below the
// population size, the first drawn is the incumbent, a later one replaces it
// only when its fitness is strictly lower; ties keep the incumbent. NaN never
// wins: it never replaces a number, and any number replaces a NaN incumbent.
// Polls the thread's interrupt (core/interrupt.hpp) every 4096 draws, so that
// a huge k can be stopped.
std::size_t tournament_select(const core::Population& pop, std::uint64_t k, core::RngStream& rng);

// "tournament_k": a non-negative JSON integer, 2 otherwise; 0 is refused.
core::Result<std::uint64_t, core::ComponentError> read_tournament_k(const core::json::Value& params,
                                                                   std::string_view component);

}  // namespace movra::components
