// Quality indicators of an approximation of a Pareto front (all objectives
// minimised): the exact hypervolume bounded by a caller-chosen reference
// point, and the inverted generational distance to a reference front.
#pragma once

#include <array>
#include <span>

#include "stats/error.hpp"
#include "stats/rows.hpp"

namespace movra::stats {

// Rows of objective vectors, one row per point, kept as given (ragged rows
// are refused by the operations, not by the type).
using Front = RaggedRows<double>;

// The volume dominated by `front` and bounded by `ref_point` (larger is
// better). Two objectives take hypervolume_2d; any other count the WFG
// recursion, which keeps all objectives at every level. An empty front is
// 0.0; rows on or beyond the reference point in any objective add nothing.
// Refused: a non-finite value (front and reference point counted apart),
// an empty reference point, a row of another length.
StatsResult<double> hypervolume(const Front& front, std::span<const double> ref_point);

// The area dominated by a two-objective front and bounded by (r1, r2), by a
// staircase sweep. Refused: a non-finite value, an empty front, a row that
// does not hold exactly two values.
StatsResult<double> hypervolume_2d(const Front& front, std::array<double, 2> ref_point);

// The mean, over the reference rows, of the Euclidean distance to the
// nearest front row (p = 1; smaller is better). Refused: a non-finite value
// (front and reference front counted apart), an empty front or reference
// front, rows of no values, rows of unequal lengths.
StatsResult<double> igd(const Front& front, const Front& reference_front);

}  // namespace movra::stats
