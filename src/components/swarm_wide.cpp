/*
 * Defines saturate out of line for the wide-move helpers.
 */
#include "components/swarm_wide.hpp"

#include <algorithm>
#include <limits>

namespace movra::components::swarm {

double saturate(double x) {
    constexpr double kMax = std::numeric_limits<double>::max();
    // NaN is returned before std::clamp sees it.
    return std::isnan(x) ? x : std::clamp(x, -kMax, kMax);
}

}  // namespace movra::components::swarm
