// The shared variation of real genes: bounded SBX (its draws, its children
// within their bounds, its faults); bounded polynomial mutation, its two
// decision tests, its two forms of bounds and the per-coordinate form
// NSGA-II and the integer operators call; and the one fault every clamp
// raises on unordered bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "components/common/clamp.hpp"
#include "components/common/variation.hpp"
#include "components/data/ga_test_support.hpp"
#include "components/general/boundary.hpp"
#include "core/fault.hpp"
#include "core/rng.hpp"

using namespace movra;
using components::GeneBounds;
using components::GeneTest;
using components::polynomial_mutation;
using components::sbx_pair;
using components::SharedBounds;
using core::RngStream;
using gatest::draws_between;
using gatest::stream_where;
using Vec = std::vector<double>;

namespace {

RngStream stream() { return RngStream::from_master(11, {3}); }

}  // namespace

TEST(Sbx, PairDecisionAboveProbabilityCopiesWithOneDraw) {
    RngStream rng = stream_where([](double u) { return u > 0.5; });
    const RngStream start = rng;
    auto [c1, c2] = sbx_pair(Vec{1, 2, 3}, Vec{4, 5}, Vec{0, 0, 0}, Vec{9, 9, 9}, 2.0, 0.5, rng);
    EXPECT_EQ(c1, (Vec{1, 2, 3}));
    EXPECT_EQ(c2, (Vec{4, 5}));
    EXPECT_EQ(draws_between(start, rng), 1u);
}

TEST(Sbx, EqualParentsCostOneDrawPerCoordinate) {
    RngStream rng = RngStream::from_master(3, {});
    const RngStream start = rng;
    const Vec x{0.5, -1.0, 2.0, 2.0 + 1e-15};
    auto [c1, c2] = sbx_pair(x, x, Vec(4, -3.0), Vec(4, 3.0), 15.0, 1.0, rng);
    EXPECT_EQ(c1, x);
    EXPECT_EQ(c2, x);
    EXPECT_EQ(draws_between(start, rng), 5u);
}

TEST(Sbx, CrossedCoordinatesStayWithinTheirBoundsForAnyIndex) {
    RngStream rng = RngStream::from_master(11, {});
    for (double eta : {0.01, 0.5, 2.0, 20.0, 200.0}) {
        for (int rep = 0; rep < 300; ++rep) {
            const Vec x1{-1.0, 0.999, 0.0, -0.5}, x2{1.0, -0.999, 0.25, -0.5000001};
            auto [c1, c2] = sbx_pair(x1, x2, Vec(4, -1.0), Vec(4, 1.0), eta, 1.0, rng);
            for (std::size_t i = 0; i < 4; ++i) {
                ASSERT_GE(c1[i], -1.0);
                ASSERT_LE(c1[i], 1.0);
                ASSERT_GE(c2[i], -1.0);
                ASSERT_LE(c2[i], 1.0);
            }
        }
    }
}

// One coordinate at the lower bound: beta1 = alpha1 = 1, so the low child is
// the midpoint minus U2^(1/(eta+1)) times half the span.
TEST(Sbx, ParentOnTheLowerBound) {
    // Draws: pair decision, coordinate decision (crossed), spread, order (kept).
    RngStream rng = stream_where([](double) { return true; }, [](double u) { return u <= 0.5; },
                                 [](double) { return true; }, [](double u) { return u > 0.5; });
    RngStream probe = rng;
    probe.next_f64();
    probe.next_f64();
    const double u2 = probe.next_f64();
    auto [c1, c2] = sbx_pair(Vec{0.0}, Vec{1.0}, Vec{0.0}, Vec{4.0}, 3.0, 1.0, rng);
    EXPECT_EQ(c1[0], std::max(0.0, 0.5 * (1.0 - std::pow(u2, 1.0 / 4.0))));
}

TEST(Sbx, UnorderedBoundsAndShortListsAreFaults) {
    {
        RngStream rng = RngStream::from_master(1, {});
        EXPECT_THROW(for (int i = 0; i < 40; ++i) sbx_pair(Vec{0.0}, Vec{1.0}, Vec{2.0}, Vec{1.0}, 2.0, 1.0, rng),
                     core::Fault);
    }
    {
        RngStream rng = RngStream::from_master(1, {});
        EXPECT_THROW(for (int i = 0; i < 40; ++i)
                         sbx_pair(Vec{0.0, 1.0}, Vec{1.0}, Vec{0.0, 0.0}, Vec{1.0, 1.0}, 2.0, 1.0, rng),
                     core::Fault);
    }
}

// A decision draw equal to the probability mutates under "at most" and not
// under "below"; either way the gene costs its decision draw.
TEST(PolynomialMutation, TheDecisionTestIsTheOnlyDifference) {
    const double first = stream().next_f64();
    struct Row {
        GeneTest test;
        bool mutates;
    };
    for (const Row row : {Row{GeneTest::Below, false}, Row{GeneTest::AtMost, true}}) {
        SCOPED_TRACE(static_cast<int>(row.test));
        RngStream rng = stream();
        std::vector<double> x{0.25};
        components::bounded_polynomial_mutation(x, SharedBounds{0.0, 1.0}, 20.0, first, row.test, rng);
        EXPECT_EQ(x[0] != 0.25, row.mutates);
        EXPECT_EQ(draws_between(stream(), rng), row.mutates ? 2u : 1u);
    }
}

// The same bounds for every gene, or one pair per gene holding the same
// values: the same genes and the same draws.
TEST(PolynomialMutation, SharedAndPerGeneBoundsAgree) {
    const std::vector<double> lo(6, -2.0), hi(6, 3.0);
    for (const GeneTest test : {GeneTest::Below, GeneTest::AtMost}) {
        const std::vector<double> start{-2.0, -1.0, 0.0, 1.5, 3.0, 2.0};
        std::vector<double> a = start, b = start;
        RngStream ra = stream(), rb = stream();
        components::bounded_polynomial_mutation(a, SharedBounds{-2.0, 3.0}, 5.0, 0.7, test, ra);
        components::bounded_polynomial_mutation(b, GeneBounds{lo, hi}, 5.0, 0.7, test, rb);
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0);
        EXPECT_EQ(ra, rb);
        EXPECT_NE(a, start);
        for (double v : a) EXPECT_TRUE(v >= -2.0 && v <= 3.0) << v;
    }
}

TEST(PolynomialMutation, DrawsOncePerCoordinatePlusOncePerMutation) {
    {
        RngStream rng = RngStream::from_master(4, {});
        const RngStream start = rng;
        Vec x{0.1, 0.2, 0.3};
        polynomial_mutation(x, Vec(3, 0.0), Vec(3, 1.0), 20.0, 1.0, rng);
        EXPECT_EQ(draws_between(start, rng), 6u);
        for (double v : x) EXPECT_TRUE(v >= 0.0 && v <= 1.0);
    }
    {
        RngStream rng = RngStream::from_master(4, {});
        const RngStream start = rng;
        Vec x{0.1, 0.2, 0.3};
        polynomial_mutation(x, Vec(3, 0.0), Vec(3, 1.0), 20.0, 0.0, rng);
        EXPECT_EQ(x, (Vec{0.1, 0.2, 0.3}));
        EXPECT_EQ(draws_between(start, rng), 3u);
    }
    {
        RngStream rng = RngStream::from_master(4, {});
        const RngStream start = rng;
        Vec x;
        polynomial_mutation(x, Vec{}, Vec{}, 20.0, 1.0, rng);
        EXPECT_EQ(draws_between(start, rng), 0u);
    }
}

// Values outside their bounds (or on them) come back inside, never NaN,
// whatever the index.
TEST(PolynomialMutation, OutOfRangeValuesComeBackInside) {
    RngStream rng = RngStream::from_master(8, {});
    for (double eta : {0.3, 2.5, 20.0}) {
        for (int rep = 0; rep < 200; ++rep) {
            Vec x{-7.0, 12.0, 0.0, 1.0, 0.5};
            polynomial_mutation(x, Vec(5, 0.0), Vec(5, 1.0), eta, 1.0, rng);
            for (double v : x) {
                ASSERT_FALSE(std::isnan(v));
                ASSERT_GE(v, 0.0);
                ASSERT_LE(v, 1.0);
            }
        }
    }
    Vec keep{std::nan("")};
    polynomial_mutation(keep, Vec{0.0}, Vec{1.0}, 20.0, 1.0, rng);
    EXPECT_TRUE(std::isnan(keep[0]));
}

// Bounds whose width overflows, or a zero width: the arithmetic would give
// NaN, and the value stays where it was (brought inside) instead.
TEST(PolynomialMutation, DegenerateWidthsNeverGiveNaN) {
    RngStream rng = RngStream::from_master(9, {});
    const double lo = -1.7e308, hi = 1.7e308;
    for (int rep = 0; rep < 200; ++rep) {
        Vec x{1e308, -1e308, 0.0, hi, lo, 3.0};
        polynomial_mutation(x, Vec{lo, lo, lo, lo, lo, 2.0}, Vec{hi, hi, hi, hi, hi, 2.0}, 20.0, 1.0, rng);
        for (std::size_t i = 0; i < 5; ++i) {
            ASSERT_FALSE(std::isnan(x[i]));
            ASSERT_GE(x[i], lo);
            ASSERT_LE(x[i], hi);
        }
        ASSERT_EQ(x[5], 2.0);
    }
}

TEST(PolynomialMutation, BadBoundsAtAMutatedCoordinateAreFaults) {
    RngStream rng = RngStream::from_master(4, {});
    Vec x{0.5};
    EXPECT_THROW(polynomial_mutation(x, Vec{std::nan("")}, Vec{1.0}, 20.0, 1.0, rng), core::Fault);
    Vec y{0.5, 0.5};
    EXPECT_THROW(polynomial_mutation(y, Vec{0.0}, Vec{1.0}, 20.0, 1.0, rng), core::Fault);
    Vec z{0.5};
    polynomial_mutation(z, Vec{2.0}, Vec{1.0}, 20.0, 0.0, rng);  // not mutated: bounds unread
    EXPECT_EQ(z[0], 0.5);
}

TEST(Clamp, UnorderedBoundsFaultWithOneText) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(gatest::fault_text([] { components::clamp_bounded(0.5, 2.0, 1.5); }),
              "clamp bounds are unordered: lo=2, hi=1.5");
    EXPECT_EQ(gatest::fault_text([&] { components::clamp_bounded(0.5, nan, 1.0); }),
              "clamp bounds are unordered: lo=NaN, hi=1");
    EXPECT_EQ(gatest::fault_text([] { components::check_clamp_bounds(std::int64_t{4}, std::int64_t{-3}); }),
              "clamp bounds are unordered: lo=4, hi=-3");
    // The boundary handler raises the same fault.
    const core::SearchSpace space = core::SearchSpace::unchecked({core::Block::float_block(nan, 1.0, 1)});
    core::Genotype g{core::BlockValues::floats({0.5})};
    EXPECT_EQ(gatest::fault_text([&] { components::clamp_into(g, space); }),
              "clamp bounds are unordered: lo=NaN, hi=1");
}
