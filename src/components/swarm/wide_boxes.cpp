/*
 * Scans every member's first dim coordinates for the largest absolute value.
 */
#include "components/swarm/wide_boxes.hpp"

#include <algorithm>

#include "components/swarm/space.hpp"

namespace movra::components::swarm {

double largest_magnitude(const core::Population& pop, std::size_t dim) {
    double largest = 0.0;
    // A NaN never raises the result: std::max keeps largest when the comparison with NaN is false.
    for (std::size_t i = 0; i < pop.individuals.size(); ++i)
        for (const double v : real_vector(pop, i, dim)) largest = std::max(largest, std::fabs(v));
    return largest;
}

}  // namespace movra::components::swarm
