#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/rng.hpp"
#include "data/mo_oracle_support.hpp"
#include "problems/dtlz.hpp"

using namespace movra;
using core::BlockValues;
using core::Genotype;
using problems::Dtlz;
using problems::DtlzError;
using Vec = std::vector<double>;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kPi = 3.141592653589793;

Dtlz dtlz(std::uint32_t which, std::size_t m, std::size_t dim) { return Dtlz::make(which, m, dim).value(); }

Genotype floats(Vec x) { return {BlockValues::floats(std::move(x))}; }

Vec eval(const Dtlz& p, Vec x) { return p.evaluate_batch(std::vector<Genotype>{floats(std::move(x))}).at(0); }
Vec constraints(const Dtlz& p, Genotype g) {
    return p.evaluate_constraints_batch(std::vector<Genotype>{std::move(g)}).value().at(0);
}

double sum(const Vec& v) {
    double s = 0.0;
    for (double x : v) s += x;
    return s;
}
double squares(const Vec& v) {
    double s = 0.0;
    for (double x : v) s += x * x;
    return s;
}

}  // namespace

TEST(DtlzMake, RefusalsInCheckOrder) {
    struct Case {
        std::uint32_t which;
        std::size_t m, dim;
        DtlzError::Kind kind;
        std::string text;
    };
    const Case cases[] = {
        {10, 3, 10, DtlzError::Kind::InvalidWhich,
         "which must be one of 1..=9 (DTLZ1-DTLZ9; DTLZ8/DTLZ9 use the constraint-surface construction, "
         "see this module's doc), got 10"},
        {0, 1, 0, DtlzError::Kind::InvalidWhich,
         "which must be one of 1..=9 (DTLZ1-DTLZ9; DTLZ8/DTLZ9 use the constraint-surface construction, "
         "see this module's doc), got 0"},
        {1, 1, 0, DtlzError::Kind::TooFewObjectives, "m (number of objectives) must be >= 2, got 1"},
        {1, 3, 2, DtlzError::Kind::DimBelowObjectives, "dim must be >= m so that k = dim - m + 1 >= 1 (dim=2, m=3)"},
        {8, 3, 2, DtlzError::Kind::DimBelowObjectives, "dim must be >= m so that k = dim - m + 1 >= 1 (dim=2, m=3)"},
        {8, 3, 3, DtlzError::Kind::DimNotAboveObjectives,
         "dim must be > m for DTLZ8/DTLZ9 (the constraint-surface construction requires n > M per the "
         "chapter's own Eq. 6.26/6.27; dim=3, m=3)"},
        {9, 2, 2, DtlzError::Kind::DimNotAboveObjectives,
         "dim must be > m for DTLZ8/DTLZ9 (the constraint-surface construction requires n > M per the "
         "chapter's own Eq. 6.26/6.27; dim=2, m=2)"},
    };
    for (const Case& c : cases) {
        auto r = Dtlz::make(c.which, c.m, c.dim);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), c.kind);
        EXPECT_EQ(r.error().display(), c.text);
    }
    EXPECT_TRUE(Dtlz::make(1, 3, 3).has_value());
    EXPECT_TRUE(Dtlz::make(8, 3, 4).has_value());
    EXPECT_EQ(dtlz(2, 4, 9).space().blocks(), std::vector<core::Block>{core::Block::float_block(0, 1, 9)});
}

TEST(DtlzEval, DistanceAtOptimum) {
    // DTLZ2: g = 0 puts the objectives on the unit sphere; DTLZ1: on the plane sum = 0.5.
    const Vec x2 = eval(dtlz(2, 3, 6), {0.3, 0.8, 0.5, 0.5, 0.5, 0.5});
    EXPECT_NEAR(squares(x2), 1.0, 1e-15);
    const Vec x1 = eval(dtlz(1, 4, 8), {0.3, 0.8, 0.1, 0.5, 0.5, 0.5, 0.5, 0.5});
    EXPECT_NEAR(sum(x1), 0.5, 1e-15);
    // DTLZ7, m = 2, all zero: g = 1 and f = (0, 4).
    EXPECT_EQ(eval(dtlz(7, 2, 5), Vec(5, 0.0)), (Vec{0.0, 4.0}));
}

// DTLZ5 and DTLZ6: positions after the first map to (1 + 2 g x) / (2 (1 + g)),
// which the cosine cascade turns into angles; at g = 0 every such angle is pi/4.
TEST(DtlzEval, Dtlz5And6AnglesAtTheOptimum) {
    const Vec f5 = eval(dtlz(5, 3, 8), {0.0, 0.9, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    EXPECT_NEAR(f5[0], std::cos(kPi / 4), 1e-15);
    EXPECT_NEAR(f5[1], std::sin(kPi / 4), 1e-15);
    EXPECT_NEAR(f5[2], 0.0, 1e-16);
    EXPECT_EQ(f5, eval(dtlz(5, 3, 8), {0.0, 0.1, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}));
    const Vec f6 = eval(dtlz(6, 4, 6), {0.4, 0.2, 0.7, 0.0, 0.0, 0.0});
    EXPECT_NEAR(squares(f6), 1.0, 1e-15);
}

// With the published positions every angle lies within [0, pi/2]: no
// objective is ever negative, at random points, at the corners, for any m.
TEST(DtlzEval, Dtlz5And6NeverNegative) {
    core::RngStream rng = core::RngStream::from_master(5, {});
    for (std::uint32_t which : {5u, 6u})
        for (std::size_t m : {2u, 3u, 4u, 6u}) {
            const Dtlz p = dtlz(which, m, m + 4);
            std::vector<Genotype> batch{floats(Vec(m + 4, 0.0)), floats(Vec(m + 4, 1.0))};
            for (int i = 0; i < 300; ++i) {
                Vec x(m + 4);
                for (double& v : x) v = rng.next_f64() < 0.1 ? std::round(rng.next_f64()) : rng.next_f64();
                batch.push_back(floats(x));
            }
            for (const Vec& row : p.evaluate_batch(batch))
                for (double f : row) ASSERT_GE(f, 0.0) << which << " m=" << m;
        }
}

TEST(DtlzEval, Dtlz8And9BlocksAndConstraints) {
    // Five variables over two objectives: blocks [0, 2) and [2, 5), both divided by floor(5/2) = 2.
    const Dtlz d8 = dtlz(8, 2, 5);
    const Vec x{0.2, 0.4, 0.1, 0.3, 0.5};
    const Vec f8 = eval(d8, x);
    EXPECT_EQ(f8, (Vec{(0.2 + 0.4) / 2.0, ((0.1 + 0.3) + 0.5) / 2.0}));
    const Vec c8 = constraints(d8, floats(x));
    ASSERT_EQ(c8.size(), 2u);
    EXPECT_EQ(c8[0], (f8[0] * 4.0 + f8[1]) - 1.0);
    EXPECT_EQ(c8[1], kInf);  // no pair of the first m - 1 objectives
    // m = 3: the last constraint uses the smallest sum of two of the first two.
    const Dtlz d83 = dtlz(8, 3, 6);
    const Vec y{0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    const Vec f83 = eval(d83, y);
    EXPECT_EQ(constraints(d83, floats(y))[2], ((f83[0] + f83[1]) + (f83[2] + f83[2])) - 1.0);

    const Dtlz d9 = dtlz(9, 2, 4);
    const Vec f9 = eval(d9, {0.5, 0.25, 1.0, 0.0});
    EXPECT_EQ(f9, (Vec{std::pow(0.5, 0.1) + std::pow(0.25, 0.1), 1.0 + 0.0}));
    EXPECT_EQ(constraints(d9, floats({0.5, 0.25, 1.0, 0.0})), (Vec{(f9[0] * f9[0] + f9[1] * f9[1]) - 1.0}));
}

TEST(DtlzEval, MalformedGenotypesAndUnconstrainedVariants) {
    const Dtlz d8 = dtlz(8, 3, 5), d9 = dtlz(9, 3, 5), d2 = dtlz(2, 3, 5);
    const Genotype ints{BlockValues::ints({0, 0, 0, 0, 0})};
    EXPECT_EQ(d2.evaluate_batch(std::vector<Genotype>{ints})[0], Vec(3, kInf));
    EXPECT_EQ(d2.evaluate_batch(std::vector<Genotype>{Genotype{}})[0], Vec(3, kInf));
    EXPECT_EQ(constraints(d8, ints), Vec(3, -kInf));
    EXPECT_EQ(constraints(d9, Genotype{}), Vec(2, -kInf));
    for (std::uint32_t w = 1; w <= 7; ++w)
        EXPECT_FALSE(dtlz(w, 3, 5).evaluate_constraints_batch(std::vector<Genotype>{ints}).has_value());
    // Fewer position values than m - 1: an index fault.
    EXPECT_THROW(eval(d2, {0.5}), core::Fault);
}

TEST(DtlzFront, PresenceAndSizes) {
    for (std::uint32_t w = 1; w <= 9; ++w)
        for (std::size_t m : {2u, 4u}) EXPECT_TRUE(dtlz(w, m, 6).pareto_front(0)->empty()) << w << " " << m;
    for (std::uint32_t w : {5u, 6u, 9u}) {
        EXPECT_FALSE(dtlz(w, 4, 8).pareto_front(10).has_value()) << w;
        EXPECT_EQ(dtlz(w, 3, 8).pareto_front(7)->size(), 7u) << w;
    }
    for (std::size_t m : {2u, 3u, 5u}) EXPECT_FALSE(dtlz(8, m, 8).pareto_front(10).has_value());
    EXPECT_EQ(dtlz(2, 3, 8).pareto_front(10)->size(), 16u);
    EXPECT_EQ(dtlz(2, 3, 8).pareto_front(100)->size(), 100u);
    EXPECT_EQ(dtlz(4, 4, 8).pareto_front(30)->size(), 64u);
    EXPECT_EQ(*dtlz(1, 2, 4).pareto_front(5),
              (core::Rows{{0.0, 0.5}, {0.125, 0.375}, {0.25, 0.25}, {0.375, 0.125}, {0.5, 0.0}}));
    // Lattice (0, 0), (0, 1), (1, 0), (1, 1); repeated points stay.
    EXPECT_EQ(*dtlz(1, 3, 5).pareto_front(4),
              (core::Rows{{0.0, 0.0, 0.5}, {0.0, 0.0, 0.5}, {0.0, 0.5, 0.0}, {0.5, 0.0, 0.0}}));
    EXPECT_EQ(*dtlz(9, 3, 6).pareto_front(2), (core::Rows{{0.0, 0.0, 1.0}, {1.0, 1.0, 0.0}}));
}

TEST(DtlzFront, Dtlz7Pieces) {
    const auto segs = problems::dtlz7_axis_segments();
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0], (problems::front_lattice::Segment{0.0, 0.251412}));
    EXPECT_EQ(segs[1], (problems::front_lattice::Segment{0.631627, 0.859401}));
    EXPECT_EQ(*dtlz(7, 2, 5).pareto_front(1), (core::Rows{{0.0, 4.0}}));
    const auto f = *dtlz(7, 3, 8).pareto_front(10);
    ASSERT_EQ(f.size(), 16u);
    const Vec axis{0.0, 0.251412, 0.631627, 0.859401};
    for (std::size_t p = 0; p < 16; ++p) {
        EXPECT_EQ(f[p][0], axis[p / 4]);
        EXPECT_EQ(f[p][1], axis[p % 4]);
    }
}

// Every front point is the objective vector of a Pareto-optimal decision
// vector: positions from the point, distance variables at their optimum.
TEST(DtlzFront, PointsAreReachedByOptimalDecisions) {
    for (std::uint32_t w : {1u, 2u, 3u, 5u, 6u, 7u})
        for (std::size_t m : {2u, 3u}) {
            const Dtlz p = dtlz(w, m, m + 5);
            const double distance = w == 6 || w == 7 ? 0.0 : 0.5;
            for (const Vec& point : mo_oracle::front(p, 25)) {
                Vec x(m + 5, distance);
                if (w == 1) {
                    // f_{m-1} = 0.5 (1 - y_0); for m = 3, f_1 = 0.5 y_0 (1 - y_1).
                    x[0] = 1.0 - 2.0 * point[m - 1];
                    if (m == 3) x[1] = x[0] == 0.0 ? 0.0 : 1.0 - 2.0 * point[1] / x[0];
                } else if (w == 7) {
                    for (std::size_t i = 0; i + 1 < m; ++i) x[i] = point[i];
                } else {
                    x[0] = std::asin(std::fmin(point[m - 1], 1.0)) / (kPi * 0.5);
                    if (m == 3 && w <= 3) x[1] = std::atan2(point[1], point[0]) / (kPi * 0.5);
                }
                const Vec f = eval(p, x);
                for (std::size_t i = 0; i < m; ++i) EXPECT_NEAR(f[i], point[i], 1e-12) << w << " m=" << m;
            }
        }
}

// pymoo as the oracle (DTLZ1 to DTLZ7; pymoo has no DTLZ8 or DTLZ9), to 1e-9
// relative; they agree to about 2e-13. DTLZ5 and DTLZ6 included: pymoo's are
// the published problems, positions (1 + 2 g x) / (2 (1 + g)) under the pi/2
// of the cascade.
TEST(DtlzOracle, ObjectivesMatchPymoo) { mo_oracle::expect_values_match("dtlz"); }

// pymoo's fronts (reference directions on the plane or sphere for DTLZ1-4;
// a curve for DTLZ5 and DTLZ6 with two objectives) lie on ours.
TEST(DtlzOracle, FrontsCoverPymoos) { mo_oracle::expect_fronts_covered("dtlz", 1e-4, 4e-3); }
