#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "core/fault.hpp"
#include "core/math.hpp"
#include "problems/cec_basics.hpp"

using namespace movra;
using namespace movra::problems::cec;
using V = std::vector<double>;
namespace math = movra::core::math;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

MatrixView view(const V& m, std::size_t rows, std::size_t cols) { return {m.data(), rows, cols}; }

}  // namespace

TEST(CecBasics, ShiftScaleRotate) {
    const V x = {1, 2, 3};
    const V o = {0.5, 0.5};
    // Without rotation: (x - o) * scale over the shorter of x and o.
    EXPECT_EQ(shift_scale_rotate(x, o, 2.0, {}, false), (V{1, 3}));
    // The identity leaves the vector as it is.
    const V id = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const V o3 = {1, 1, 1};
    EXPECT_EQ(shift_scale_rotate(x, o3, 0.5, view(id, 3, 3), true), (V{0, 0.5, 1}));
    // Shift, then scale, then M times the result, row by row.
    const V m = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};  // 5 x 4
    const V x4 = {1, -1, 2, 0.5};
    const V o4 = {0, 0, 0, 0};
    const V z = shift_scale_rotate(x4, o4, 2.0, view(m, 5, 4), true);
    ASSERT_EQ(z.size(), 5u);
    for (std::size_t r = 0; r < 5; ++r) {
        double s = 0.0;
        for (std::size_t j = 0; j < 4; ++j) s += m[r * 4 + j] * (x4[j] * 2.0);
        EXPECT_EQ(z[r], s) << r;
    }
}

TEST(CecBasics, CompositionWeights) {
    const V shifts = {0, 0, 3, 4, 30, 40};  // three components in 2-D
    const V sigma = {10, 20, 30};
    // At a component's shift its weight is 1e99 before normalisation.
    const V at0 = composition_weights(V{0, 0}, view(shifts, 3, 2), sigma);
    EXPECT_EQ(at0[0], 1.0);
    EXPECT_LT(at0[1], 1e-98);
    // Two components at distance 0 share the weight.
    const V twin = {1, 1, 1, 1};
    const V w2 = composition_weights(V{1, 1}, view(twin, 2, 2), sigma);
    EXPECT_EQ(w2[0], 0.5);
    EXPECT_EQ(w2[1], 0.5);
    // The formula: exp(-d2 / (2 D sigma^2)) / sqrt(d2), normalised.
    const V x = {1, 2};
    const V w = composition_weights(x, view(shifts, 3, 2), sigma);
    double raw[3], sum = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double d0 = x[0] - shifts[2 * k], d1 = x[1] - shifts[2 * k + 1];
        const double d2 = d0 * d0 + d1 * d1;
        raw[k] = math::exp(((d2 * -0.5) / 2.0) / (sigma[k] * sigma[k])) * math::sqrt(1.0 / d2);
        sum += raw[k];
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(w[k], raw[k] / sum);
    // Far from every shift all exponentials vanish: equal weights.
    EXPECT_EQ(composition_weights(V{1e6, -1e6}, view(shifts, 3, 2), sigma), (V{1.0 / 3, 1.0 / 3, 1.0 / 3}));
    // A NaN distance spoils the normalisation of the others...
    const V bad = {0, 0, kNaN, 4, 30, 40};
    for (double v : composition_weights(x, view(bad, 3, 2), sigma)) EXPECT_TRUE(std::isnan(v));
    // ... but when every distance is NaN no weight is above 0: equal weights
    // (the values the weights multiply are NaN then anyway).
    EXPECT_EQ(composition_weights(V{kNaN, 0}, view(shifts, 3, 2), sigma), (V{1.0 / 3, 1.0 / 3, 1.0 / 3}));
    // Fewer sigmas than components is a fault.
    EXPECT_THROW(composition_weights(x, view(shifts, 3, 2), V{1, 2}), core::Fault);
}

TEST(CecBasics, BaseFunctionsVanishAtTheOrigin) {
    const V zero(10, 0.0);
    for (auto f : {elliptic_base, bent_cigar_base, discus_base, rosenbrock_base, weierstrass_base,
                   griewank_base, rastrigin_base, katsuura_base, happycat_base, hgbat_base,
                   grie_rosen_base, escaffer6_base, zakharov_base, schaffer_f7_base})
        EXPECT_EQ(f(zero), 0.0);
    EXPECT_NEAR(ackley_base(zero), 0.0, 1e-14);
    EXPECT_NEAR(schwefel_base(zero), 0.0, 1e-9);
    // Levy with w = 1 + z/4: what is left at 0 is sin^2(pi).
    const double s = math::sin(kPi);
    EXPECT_EQ(f5_base(zero), s * s);
    EXPECT_LT(f5_base(zero), 1.6e-32);
}

TEST(CecBasics, WorkedValues) {
    const double c1 = math::cos(1.0);
    const struct {
        double got;
        double want;
    } cases[] = {
        {elliptic_base(V{1, 1}), 1.0 + 1e6},
        {elliptic_base(V{2, 1, 1}), 4.0 + 1e3 + 1e6},
        {bent_cigar_base(V{1, 2}), 1.0 + 4e6},
        {discus_base(V{1, 2}), 1e6 + 4.0},
        {rosenbrock_base(V{-1, -1}), 1.0},  // u = (0, 0): (0 - 1)^2 + (0 - 0)^2 * 100
        {rosenbrock_base(V{1, 0}), 1.0 + 900.0},
        {rastrigin_base(V{0.5}), 20.25},
        {rastrigin_base(V{1, 0}), 1.0},
        {griewank_base(V{kPi * 0.5, 0}), (kPi * kPi / 4.0 / 4000.0 + 1.0) - math::cos(kPi * 0.5)},
        {happycat_base(V{1, 1}), math::pow(2.0, 0.25) + 0.5},
        {hgbat_base(V{2, 2}), math::sqrt(std::fabs(4.0 - 4.0)) + (1.0 + 2.0) / 2.0 + 0.5},
        {zakharov_base(V{1, 1}), 2.25 * 2.25 + (2.0 + 2.25)},  // P = 0.5 + 1.0
        {grie_rosen_base(V{-1, -1}), ((((1.0 / 4000.0 - c1) + 1.0) + 1.0 / 4000.0) - c1) + 1.0},
        {katsuura_base(V{0.5, 1.0}), 0.0},  // z 2^j is whole for every j >= 1
        {schaffer_f7_base(V{3, 4}), math::pow(math::sqrt(5.0) * (1.0 + math::pow(math::sin(math::pow(5.0, 0.2) * 50.0), 2)), 2)},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_DOUBLE_EQ(cases[i].got, cases[i].want) << i;
    // Katsuura where the rounding matters: z = 0.75, 2z = 1.5 rounds up to 2.
    const double k = katsuura_base(V{0.75});
    double s = 0.0;
    for (int j = 1; j <= 32; ++j) {
        const double t = 0.75 * std::ldexp(1.0, j);
        s += std::fabs(t - std::floor(t + 0.5)) / std::ldexp(1.0, j);
    }
    EXPECT_EQ(k, math::pow(1.0 + s, 10.0) * 10.0 - 10.0);
    EXPECT_EQ(s, 0.25);
}

TEST(CecBasics, RingsAndSingleEntries) {
    // A one-entry Expanded Schaffer F6 pairs the entry with itself: g(2 z^2).
    const auto g = [](double s) {
        const double sn = math::sin(math::sqrt(s));
        const double den = 1.0 + 0.001 * s;
        return (sn * sn - 0.5) / (den * den) + 0.5;
    };
    EXPECT_EQ(escaffer6_base(V{3}), g(18.0));
    EXPECT_EQ(escaffer6_base(V{1, 2, 3}), g(1 + 9) + (g(4 + 1) + g(9 + 4)));
    // Elliptic divides by D - 1 and Schaffer F7 by (L - 1)^2.
    EXPECT_TRUE(std::isnan(elliptic_base(V{2})));
    EXPECT_TRUE(std::isnan(schaffer_f7_base(V{2})));
    // An empty vector is a fault for every base function.
    const V none;
    for (int b = 0; b <= static_cast<int>(Base::Zakharov); ++b)
        EXPECT_THROW(base_value(static_cast<Base>(b), none), core::Fault) << b;
    EXPECT_THROW(f5_base(none), core::Fault);
    EXPECT_THROW(schaffer_f7_base(none), core::Fault);
}

TEST(CecBasics, SchwefelBoundaryTerms) {
    // Inside [-500, 500] after the move by 420.97: -t sin(sqrt|t|).
    const double t0 = 10.0 + 420.9687462275036;
    EXPECT_EQ(schwefel_base(V{10.0}), 418.9828872724338 + (-t0 * math::sin(math::sqrt(t0))));
    // Above 500 and below -500 the folded terms, with the quadratic penalty over D.
    const double t1 = 200.0 + 420.9687462275036;
    const double r1 = math::fmod(t1, 500.0);
    const double above = -(500.0 - r1) * math::sin(math::sqrt(500.0 - r1)) +
                         ((t1 - 500.0) / 100.0) * ((t1 - 500.0) / 100.0) / 2.0;
    const double t2 = -1000.0 + 420.9687462275036;
    const double r2 = math::fmod(std::fabs(t2), 500.0);
    const double below = -(r2 - 500.0) * math::sin(math::sqrt(500.0 - r2)) +
                         ((t2 + 500.0) / 100.0) * ((t2 + 500.0) / 100.0) / 2.0;
    EXPECT_EQ(schwefel_base(V{200.0, -1000.0}), 418.9828872724338 * 2.0 + (above + below));
}

TEST(CecBasics, LunacekBiRastrigin) {
    const V y = {0.3, -0.2, 0.1};
    const double l = 3.0;
    const double s = 1.0 - 1.0 / (math::sqrt(l + 20.0) * 2.0 - 8.2);
    const double mu = math::sqrt(5.25 / s);
    const auto value = [&](const V& t) {
        double a = 0, b = 0, c = 0;
        for (double v : t) a += v * v;
        for (double v : t) b += ((v + 2.5) + mu) * ((v + 2.5) + mu);
        for (double v : t) c += math::cos(v * kTwoPi);
        return (l - c) * 10.0 + std::fmin(a, s * b + l);
    };
    // Signs follow o: a negative entry flips, -0 does not.
    EXPECT_EQ(lunacek_bi_rastrigin(y, V{1, 1, 1}, nullptr), value(V{0.6, -0.4, 0.2}));
    EXPECT_EQ(lunacek_bi_rastrigin(y, V{-1, -0.0, -5}, nullptr), value(V{-0.6, -0.4, -0.2}));
    // With a rotation the cosine sum runs over M t.
    const V swap = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    const MatrixView m{swap.data(), 3, 3};
    EXPECT_EQ(lunacek_bi_rastrigin(y, V{1, 1, 1}, &m), value(V{0.6, -0.4, 0.2}));
    // NaN coordinates propagate.
    EXPECT_TRUE(std::isnan(lunacek_bi_rastrigin(V{kNaN, 0, 0}, V{1, 1, 1}, nullptr)));
    EXPECT_THROW(lunacek_bi_rastrigin(y, V{1, 1}, nullptr), core::Fault);
}

TEST(CecBasics, BaseValueDispatches) {
    const V z = {0.3, -1.2, 2.5, 0.7};
    EXPECT_EQ(base_value(Base::Elliptic, z), elliptic_base(z));
    EXPECT_EQ(base_value(Base::Weierstrass, z), weierstrass_base(z));
    EXPECT_EQ(base_value(Base::Katsuura, z), katsuura_base(z));
    EXPECT_EQ(base_value(Base::GrieRosen, z), grie_rosen_base(z));
    EXPECT_EQ(base_value(Base::Zakharov, z), zakharov_base(z));
    // Weierstrass: 21 terms per coordinate minus D times the constant sum.
    double c = 0.0, s = 0.0;
    for (int k = 0; k < 21; ++k) c += std::ldexp(1.0, -k) * math::cos(math::pow(3.0, k) * kTwoPi * 0.5);
    for (double v : z) {
        double inner = 0.0;
        for (int k = 0; k < 21; ++k)
            inner += std::ldexp(1.0, -k) * math::cos((v + 0.5) * (math::pow(3.0, k) * kTwoPi));
        s += inner;
    }
    EXPECT_EQ(weierstrass_base(z), s - 4.0 * c);
}
