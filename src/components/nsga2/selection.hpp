// Mating selection of NSGA-II: the interleaved pairing shuffle and the binary
// tournament by dominance, then crowding distance, then a coin.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "components/nsga2/sorting.hpp"
#include "core/rng.hpp"

namespace movra::components {

// Two permutations of 0..n-1 by forward Fisher-Yates shuffles whose draws
// alternate (A, B, A, B, ...): 2(n - 1) draws.
std::pair<std::vector<std::size_t>, std::vector<std::size_t>> shuffle_two_interleaved(std::size_t n,
                                                                                      core::RngStream& rng);

// a or b: the one that dominates (constrained when violations are given),
// else the larger crowding distance, else one draw: a when it is <= 0.5.
std::size_t tournament(ObjectiveRows rows, std::span<const double> crowding, std::size_t a, std::size_t b,
                       core::RngStream& rng, std::optional<std::span<const double>> violations);

}  // namespace movra::components
