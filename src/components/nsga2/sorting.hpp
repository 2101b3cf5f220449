// Ranking of an NSGA-II population under minimisation of every objective:
// Pareto and constrained dominance, the split of a set of objective rows into
// non-dominated fronts, and the crowding distance inside one front. A NaN
// objective (or violation) ranks after every number: it never makes a row
// better, and it never earns a member crowding room.
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace movra::components {

using Fronts = std::vector<std::vector<std::size_t>>;
using ObjectiveRows = std::span<const std::vector<double>>;

// a dominates b: no worse in every objective of a (b at least as long) and
// better in one. NaN is worse than any number and equal to NaN; -0 == +0.
bool dominates(std::span<const double> a, std::span<const double> b);

// Feasibility first (violation 0, either sign), then the smaller violation
// (violations are <= 0; NaN is the largest), then Pareto dominance between
// feasible rows. Equal violations of infeasible rows: neither dominates.
bool constrained_dominates(std::span<const double> a, std::span<const double> b, double va, double vb);

// The fronts of `rows` (all of one length): front 0 in ascending index order;
// front k + 1 ordered by the position in front k of each member's last
// dominator there, then by index. That is the order in which the classic
// counting sort releases them. Fronts are listed until at least `enough`
// members have been placed (all of them by default).
Fronts fast_non_dominated_sort(ObjectiveRows rows,
                               std::size_t enough = std::numeric_limits<std::size_t>::max());
// The same under constrained_dominates; violations at least as many as rows.
Fronts fast_non_dominated_sort_constrained(ObjectiveRows rows, std::span<const double> violations,
                                           std::size_t enough = std::numeric_limits<std::size_t>::max());

// Crowding distances of the members of one front, parallel to it. Fronts of
// one or two members: all +inf. Per objective the members holding numbers
// are ordered ascending (stable); the first and last of them get +inf, the
// interior the gap between its neighbours over the range (nothing when the
// two ends are equal). Members whose value is NaN get nothing from that
// objective.
std::vector<double> crowding_distance(std::span<const std::size_t> front, ObjectiveRows rows);

// The larger crowding distance wins; a NaN distance loses to every number.
inline bool distance_greater(double a, double b) { return a == a && (b != b || a > b); }

}  // namespace movra::components
