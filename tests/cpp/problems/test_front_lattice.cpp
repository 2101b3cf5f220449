/*
 * Calls the front_lattice helpers directly and checks their results: evenly spaced axis values,
 * their Cartesian product with a size check before building, the per-axis point count,
 * largest-remainder sharing of extra samples among segments, sampled segment points, and the runs
 * of strict improvement that scan_segments finds. No state is shared between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <vector>

#include "core/fault.hpp"
#include "problems/front_lattice.hpp"

using namespace movra::problems::front_lattice;
using Vec = std::vector<double>;
using Counts = std::vector<std::size_t>;

TEST(AxisGrid, EvenValuesFromZeroToOneAndNeverEmpty) {
    // Zero and one point both yield the single value 0; from two points on, the step is 1/(n-1),
    // so 0.25 for five.
    EXPECT_EQ(axis_grid(0), Vec{0.0});
    EXPECT_EQ(axis_grid(1), Vec{0.0});
    EXPECT_EQ(axis_grid(2), (Vec{0.0, 1.0}));
    EXPECT_EQ(axis_grid(5), (Vec{0.0, 0.25, 0.5, 0.75, 1.0}));
    const Vec seven = axis_grid(7);
    EXPECT_EQ(seven.back(), 1.0);
    EXPECT_EQ(seven[3], 3.0 / 6.0);
}

TEST(CartesianProduct, FirstCoordinateVariesSlowest) {
    const movra::core::Rows two = cartesian_product(Vec{0.0, 1.0}, 2);
    // The last coordinate changes fastest, so over {0, 1} the rows read 00, 01, 10, 11.
    EXPECT_EQ(two, (movra::core::Rows{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    EXPECT_EQ(cartesian_product(Vec{0.0, 1.0}, 0), movra::core::Rows{{}});
    EXPECT_TRUE(cartesian_product(Vec{}, 2).empty());
    const movra::core::Rows cube = cartesian_product(Vec{1.0, 2.0, 3.0}, 3);
    ASSERT_EQ(cube.size(), 27u);
    // Position p has, at coordinate j, the value of index floor(p / 3^(2-j)) mod 3.
    EXPECT_EQ(cube[14], (Vec{2.0, 2.0, 3.0}));
    // Position 14 is 1·9 + 1·3 + 2, so its indices are 1, 1, 2 and its values 2, 2, 3; position 26
    // has index 2 on every axis.
    EXPECT_EQ(cube[26], (Vec{3.0, 3.0, 3.0}));
}

// Two values over many axes already make more tuples than any memory holds:
// refused before anything is built, not left to exhaust the machine.
TEST(CartesianProduct, LatticesLargerThanMemoryAreRefusedUpFront) {
    EXPECT_THROW(cartesian_product(Vec{0.0, 1.0}, 50), std::bad_alloc);
    EXPECT_THROW(cartesian_product(Vec{0.0, 0.5, 1.0}, 200), std::bad_alloc);
    EXPECT_EQ(cartesian_product(Vec{0.0, 1.0}, 10).size(), 1024u);
    EXPECT_TRUE(cartesian_product(Vec{}, 200).empty());
    // A single value gives 1 row over 200 axes, so the guard counts tuples rather than refusing
    // large dimensions.
    EXPECT_EQ(cartesian_product(Vec{0.5}, 200).size(), 1u);
}

TEST(PointsPerAxis, CeilingOfTheRootWithAtLeastOne) {
    struct Case {
        std::size_t n, m, q;
    };
    // Expected q is the ceiling of the (m-1)-th root of n, at least 1: n = 10, m = 3 gives sqrt 10
    // ≈ 3.16, so 4; n = 0 gives 1.
    for (const Case& c : {Case{10, 2, 10}, Case{0, 2, 1}, Case{10, 3, 4}, Case{9, 3, 3}, Case{100, 3, 10},
                          Case{1, 3, 1}, Case{0, 4, 1}, Case{30, 4, 4}})
        EXPECT_EQ(points_per_axis(c.n, c.m), c.q) << c.n << " " << c.m;
}

TEST(DistributeExtra, LargestRemainderWithLowerIndexOnTies) {
    struct Case {
        std::vector<Segment> segments;
        std::size_t extra;
        Counts counts;
    };
    const Case cases[] = {
        {{{0.0, 0.75}, {1.0, 1.25}}, 3, {2, 1}},  // x = (2.25, 0.75): the remainder to segment 1
        {{{0.0, 0.25}, {1.0, 1.25}}, 1, {1, 0}},  // equal fractional parts: the lower index
        {{{0.0, 0.5}, {1.0, 1.2}}, 0, {0, 0}},
        {{{0.2, 0.9}}, 7, {7}},
        {{{0.0, 0.1}, {0.2, 0.3}, {0.4, 0.5}}, 2, {1, 1, 0}},
    };
    // Quotas are extra times each segment's share of the total length; floors go first, then
    // leftovers by largest fractional part: three segments about 0.1 long sharing 2 get about 2/3
    // each, floors 0, so segments 0 and 1 get one each.
    for (const Case& c : cases) EXPECT_EQ(distribute_extra(c.segments, c.extra), c.counts);
}

TEST(DistributeExtra, NothingToShareIsAFault) {
    const std::vector<Segment> flat{{0.5, 0.5}, {0.7, 0.7}};
    // Zero-length segments leave no length to share by, so any positive extra is a Fault.
    EXPECT_THROW(distribute_extra(flat, 3), movra::core::Fault);
    EXPECT_THROW(distribute_extra(std::vector<Segment>{}, 1), movra::core::Fault);
    EXPECT_TRUE(distribute_extra(std::vector<Segment>{}, 0).empty());
}

TEST(SampleSegments, StartsFirstThenSharesSampledEndToEnd) {
    const std::vector<Segment> segs{{0.0, 0.3}, {0.5, 0.6}, {0.8, 0.85}};
    EXPECT_EQ(sample_segments(segs, 2), (Vec{0.0, 0.5}));
    EXPECT_EQ(sample_segments(segs, 3), (Vec{0.0, 0.5, 0.8}));
    // One extra: the longest segment is sampled at both ends, its end right after its start.
    EXPECT_EQ(sample_segments(segs, 4), (Vec{0.0, 0.3, 0.5, 0.8}));
    const Vec many = sample_segments(segs, 50);
    ASSERT_EQ(many.size(), 50u);
    for (std::size_t i = 1; i < many.size(); ++i) EXPECT_LT(many[i - 1], many[i]);
}

namespace {
double rising(double u) { return -u; }
double dip(double u) { return u < 0.25 || u > 0.5 ? -u : 1.0; }
}  // namespace

TEST(ScanSegments, RunsOfStrictImprovement) {
    EXPECT_EQ(scan_segments(&rising, Better::Lower), (std::vector<Segment>{{0.0, 1.0}}));
    EXPECT_EQ(scan_segments(&rising, Better::Higher), (std::vector<Segment>{{0.0, 0.0}}));
    // After the bump, values only improve again once they pass -0.25.
    const auto segs = scan_segments(&dip, Better::Lower);
    ASSERT_EQ(segs.size(), 2u);
    // Run ends are compared exactly with 0.249999 and 0.500001, just outside each side of the bump
    // on [0.25, 0.5].
    EXPECT_EQ(segs[0], (Segment{0.0, 0.249999}));
    EXPECT_EQ(segs[1], (Segment{0.500001, 1.0}));
}
