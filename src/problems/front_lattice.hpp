// Samples of Pareto fronts, shared by the ZDT, DTLZ and WFG problems: evenly
// spaced axis values and their lattice over several axes, and the scan that
// finds the disconnected pieces of a front along one axis with the rule that
// spreads a requested number of points over them.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/mo.hpp"

namespace movra::problems::front_lattice {

// k values i/(k-1), first exactly 0 and last exactly 1; k = 0 and k = 1 give
// the single value 0 (never an empty list).
std::vector<double> axis_grid(std::size_t k);

// The V^d tuples of length d over `values`, first coordinate varying slowest.
// d = 0 gives one empty tuple; no values and d >= 1 give none. A lattice
// larger than the machine's memory throws std::bad_alloc before anything is
// built.
core::Rows cartesian_product(std::span<const double> values, std::size_t d);

// Points per axis of a lattice of about n points over m - 1 axes:
// max(1, ceil(n^(1/(m-1)))), saturating. m = 2 gives n (at least 1).
std::size_t points_per_axis(std::size_t n, std::size_t m);

// First and last grid value of one run of the scan; a <= b.
struct Segment {
    double a = 0.0;
    double b = 0.0;
    bool operator==(const Segment&) const = default;
};

enum class Better { Lower, Higher };

// Runs of u = e/1e6, e = 0..1e6, along which v strictly improves on every
// earlier grid value (lower or higher being better); in ascending order.
std::vector<Segment> scan_segments(double (*v)(double), Better better);

// One count per segment, adding up to `extra`: each segment's share of the
// total length, rounded down, the remainder going one each to the largest
// fractional parts (lower index first on ties).
std::vector<std::size_t> distribute_extra(std::span<const Segment> segments, std::size_t extra);

// c ascending values on the segments: the first c starts when c is below the
// number of segments, otherwise every start plus its apportioned share of the
// rest, a segment with a share being sampled evenly from its start to its end.
std::vector<double> sample_segments(std::span<const Segment> segments, std::size_t c);

}  // namespace movra::problems::front_lattice
