#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/fault.hpp"
#include "problems/wfg.hpp"
#include "problems/wfg_transforms.hpp"

using namespace movra::problems::wfg;
using movra::problems::Wfg;
using Vec = std::vector<double>;

TEST(WfgCorrect, OnlyTheTinyOvershootsAreSnapped) {
    EXPECT_EQ(correct_to_01(-1e-10), 0.0);
    EXPECT_FALSE(std::signbit(correct_to_01(-0.0)));
    EXPECT_EQ(correct_to_01(1.0000000001), 1.0);
    for (double kept : {-1.1e-10, 1.0000000002, -0.5, 0.5, 1.5})
        EXPECT_EQ(correct_to_01(kept), kept);
    EXPECT_TRUE(std::isnan(correct_to_01(NAN)));
}

TEST(WfgScalars, SuiteParameterValues) {
    EXPECT_EQ(s_linear(0.35), 0.0);
    EXPECT_FALSE(std::signbit(s_linear(0.35)));
    EXPECT_EQ(s_linear(0.0), 1.0);
    EXPECT_EQ(s_linear(1.0), 1.0);
    for (double y : {0.75, 0.8, 0.85}) EXPECT_EQ(b_flat(y), 0.8) << y;
    EXPECT_EQ(b_flat(0.0), 0.0);
    EXPECT_EQ(b_flat(1.0), 1.0);
    EXPECT_EQ(b_flat(0.5), 0.5333333333333334);
    EXPECT_EQ(b_poly(1.0), 1.0);
    for (double b : {10.0, 95.0}) {
        EXPECT_EQ(s_multi(0.35, b), 0.0) << b;
        EXPECT_EQ(s_multi(0.0, b), 1.0) << b;
        EXPECT_EQ(s_multi(1.0, b), 1.0) << b;
    }
    // The deceptive shift: 0 at A, 1 at A +- B, the deceptive C at both ends.
    EXPECT_EQ(s_decept(0.35), 0.0);
    EXPECT_NEAR(s_decept(0.351), 1.0, 1e-12);
    EXPECT_NEAR(s_decept(0.349), 1.0, 1e-12);
    EXPECT_NEAR(s_decept(0.0), 0.05, 1e-12);
    EXPECT_NEAR(s_decept(1.0), 0.05, 1e-12);
    // b_param: the exponent runs from 0.02 (mean 0) to 50 (mean 1).
    EXPECT_NEAR(b_param(0.5, 0.0), std::pow(0.5, 0.02), 1e-15);
    EXPECT_NEAR(b_param(0.5, 1.0), std::pow(0.5, 50.0), 1e-15);
    EXPECT_EQ(b_param(1.0, 0.3), 1.0);
    EXPECT_EQ(b_param(0.0, 0.7), 0.0);
}

TEST(WfgReductions, MeansAndTheNonSeparableReduction) {
    EXPECT_EQ(r_sum(Vec{1.0, 0.0}, Vec{3.0, 1.0}), 0.75);
    EXPECT_EQ(r_mean(Vec{0.25, 0.75, 0.5}), 0.5);
    EXPECT_TRUE(std::isnan(r_mean(Vec{})));
    // A pair of equal values v: 2v/3; the pair (0, 1): 3/3.
    EXPECT_EQ(r_nonsep(Vec{0.6, 0.6}, 2), (0.6 + 0.6) / 3.0);
    EXPECT_EQ(r_nonsep(Vec{0.0, 1.0}, 2), 1.0);
    // Degree 1 is the plain mean; the numerator is the plain sum.
    EXPECT_EQ(r_nonsep(Vec{0.2, 0.4, 0.6}, 1), (0.2 + 0.4 + 0.6) / 3.0);
}

TEST(WfgTransitions, Shapes) {
    Vec y{0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    EXPECT_EQ(Wfg::wfg2_t2(y, 2), 4u);  // the distance part halves
    EXPECT_EQ(y[2], r_nonsep(Vec{0.3, 0.4}, 2));
    EXPECT_EQ(y[3], r_nonsep(Vec{0.5, 0.6}, 2));
    Vec t(3);
    Wfg::wfg2_t3(Vec{0.2, 0.4, 0.6, 0.8, 1.0, 0.0}, 4, t);
    EXPECT_EQ(t, (Vec{0.30000000000000004, 0.7, 0.5}));
    Wfg::wfg6_t2(Vec{0.2, 0.4, 0.6, 0.8, 1.0, 0.0}, 4, t);
    EXPECT_EQ(t[0], r_nonsep(Vec{0.2, 0.4}, 2));
    EXPECT_EQ(t[2], r_nonsep(Vec{1.0, 0.0}, 2));
    // WFG8: the mean for element k is that of the untouched position part.
    Vec z{0.2, 0.6, 0.3, 0.9};
    wfg8_t1(z, 2);
    EXPECT_EQ(z[2], b_param(0.3, 0.4));
    EXPECT_EQ(z[3], b_param(0.9, (0.2 + 0.6 + 0.3) / 3.0));
    // WFG7 and WFG9: the mean of the later, untransformed elements.
    Vec w{0.2, 0.6, 0.3, 0.9};
    wfg9_t1(w);
    EXPECT_EQ(w[0], b_param(0.2, (0.6 + 0.3 + 0.9) / 3.0));
    EXPECT_EQ(w[2], b_param(0.3, 0.9));
    EXPECT_EQ(w[3], 0.9);
}

TEST(WfgShapes, CalculateXAndTheConcaveStage) {
    Vec x(3);
    Wfg::calculate_x(Vec{0.2, 0.9, 0.0}, std::vector<std::uint8_t>{1, 0}, x);
    EXPECT_EQ(x, (Vec{0.2, 0.5, 0.0}));  // A = 0 and t_M = 0: the degenerate 0.5
    Wfg::calculate_x(Vec{0.2, 0.9, 0.4}, std::vector<std::uint8_t>{1, 1}, x);
    EXPECT_EQ(x, (Vec{0.2, 0.9, 0.4}));
    EXPECT_EQ(Wfg::s_vec(3), (Vec{2.0, 4.0, 6.0}));
    // M = 2: f1 = t2 + 2 sin(t1 pi/2), f2 = t2 + 4 cos(t1 pi/2).
    const double t1 = 0.3, t2 = 0.6;
    Vec xs(2), f(2);
    Wfg::eval_concave(Vec{t1, t2}, xs, f);
    EXPECT_NEAR(f[0], t2 + 2.0 * std::sin(t1 * M_PI / 2), 1e-15);
    EXPECT_NEAR(f[1], t2 + 4.0 * std::cos(t1 * M_PI / 2), 1e-15);
    EXPECT_THROW(Wfg::eval_concave(Vec{}, xs, f), movra::core::Fault);
    // Linear shapes of x = (t, 0.5, 0): h = (t/2, t/2, 1 - t).
    const Vec lx{0.4, 0.5, 0.0};
    EXPECT_EQ(linear(lx, 1), 0.2);
    EXPECT_EQ(linear(lx, 2), 0.2);
    EXPECT_EQ(linear(lx, 3), 0.6);
    EXPECT_EQ(convex(Vec{1.0, 0.0}, 2), 0.0);
    EXPECT_EQ(mixed(Vec{0.0, 0.0}), 1.0);
    EXPECT_EQ(disc(Vec{0.0, 0.0}), 1.0);
}
