/*
 * Ranks fitness lists under the fitness order: the best index, the worst index, and a full
 * ascending permutation.
 */
#include "components/swarm/rank.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/order.hpp"

namespace movra::components::swarm {

std::size_t best_index(const core::Population& pop) { return pop.best_index().value_or(0); }

std::size_t worst_index(std::span<const double> fitness) {
    std::size_t worst = 0;
    // The test is not-less, so an equal value moves worst to the later index: fitness {3, 5, 5}
    // gives 2.
    for (std::size_t i = 1; i < fitness.size(); ++i)
        if (!core::fitness_less(fitness[i], fitness[worst])) worst = i;
    return worst;
}

std::vector<std::size_t> rank_ascending(std::span<const double> fitness) {
    // Equal keys fall back to the index in the pair, so std::sort gives index order for ties.
    std::vector<std::pair<std::uint64_t, std::size_t>> keyed(fitness.size());
    for (std::size_t i = 0; i < fitness.size(); ++i) keyed[i] = {core::fitness_key(fitness[i]), i};
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::size_t> order(fitness.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
    return order;
}

}  // namespace movra::components::swarm
