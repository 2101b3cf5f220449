// Ranking swarm members by fitness: the best and the worst member and the
// ascending order of a whole population. Every ranking uses the fitness
// order (src/core/order.hpp): -0 before +0, and a NaN after +inf, so a NaN
// never wins.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/problem.hpp"

namespace movra::components::swarm {

// The best member: the first lowest fitness; 0 for an empty population.
std::size_t best_index(const core::Population& pop);

// The worst member: the last highest fitness (among equal worst values the
// highest index); 0 for an empty list.
std::size_t worst_index(std::span<const double> fitness);

// Every index 0..n-1 by ascending fitness, equal values in index order.
std::vector<std::size_t> rank_ascending(std::span<const double> fitness);

}  // namespace movra::components::swarm
