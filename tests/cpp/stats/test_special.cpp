#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/math.hpp"
#include "data/oracle_records.hpp"
#include "stats/special.hpp"

using namespace movra::stats::special;
namespace m = movra::core::math;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Distance in units in the last place.
double ulps(double a, double b) {
    const double m = std::fabs(b);
    return std::fabs(a - b) / (std::nextafter(m, 2.0 * m + 1.0) - m);
}

}  // namespace

TEST(LnGamma, KnownValuesOnBothBranches) {
    EXPECT_NEAR(ln_gamma(1.0), 0.0, 1e-15);
    EXPECT_NEAR(ln_gamma(2.0), 0.0, 1e-15);
    EXPECT_LE(ulps(ln_gamma(0.5), 0.5 * m::log(3.141592653589793)), 8.0);  // Lanczos
    EXPECT_LE(ulps(ln_gamma(0.25), 1.2880225246980772), 8.0);              // reflection
    // Against the C library over a range (about 1e-14 relative agreement).
    for (double x : {0.01, 0.3, 0.75, 1.5, 3.0, 7.25, 10.0, 33.3, 171.5, 1e4}) {
        EXPECT_NEAR(ln_gamma(x), m::lgamma(x), 1e-13 * std::fmax(1.0, std::fabs(m::lgamma(x))))
            << x;
    }
}

TEST(LnGamma, NaNOutsideTheDomain) {
    for (double x : {0.0, -0.0, -1.0, -2.5, kNaN}) EXPECT_TRUE(std::isnan(ln_gamma(x))) << x;
}

TEST(GammaP, ExponentialCaseOnBothBranches) {
    // P(1, x) = 1 - e^-x; x < 2 takes the series, x >= 2 the continued fraction.
    for (double x : {0.001, 0.5, 1.0, 1.999, 2.0, 3.0, 10.0, 30.0}) {
        const double want = -m::expm1(-x);
        EXPECT_NEAR(gamma_p(1.0, x), want, 1e-12 * want) << x;
    }
}

TEST(GammaP, ChiSquareTails) {
    // 1 - P(k/2, x/2) is the chi-square upper tail: against closed forms.
    EXPECT_NEAR(1.0 - gamma_p(0.5, 1.0), m::erfc(1.0), 1e-14);  // 1 d.o.f. at 2
    EXPECT_NEAR(1.0 - gamma_p(1.0, 3.0), m::exp(-3.0), 1e-14);  // 2 d.o.f. at 6
    EXPECT_NEAR(1.0 - gamma_p(1.5, 2.0),
                m::erfc(m::sqrt(2.0)) + m::sqrt(8.0 / 3.141592653589793) * m::exp(-2.0),
                1e-13);  // 3 d.o.f. at 4
}

TEST(GammaP, EdgesAndTinyPrefactors) {
    EXPECT_EQ(gamma_p(2.0, 0.0), 0.0);
    EXPECT_EQ(gamma_p(1e-3, 0.0), 0.0);
    EXPECT_EQ(gamma_p(1000.0, 10.0), 0.0);  // series side, prefactor below e^-700
    EXPECT_EQ(gamma_p(1.0, 800.0), 1.0);    // continued-fraction side
    for (auto [a, x] : {std::pair{0.0, 1.0}, {1.0, -1.0}, {-1.0, 2.0}, {kNaN, 1.0}, {1.0, kNaN}})
        EXPECT_TRUE(std::isnan(gamma_p(a, x))) << a << " " << x;
}

// A model written from the behaviour (stats_oracle.py) evaluates both
// functions operation by operation, in their stated order: the same bits on
// both branches of each (the reflection and Lanczos sides of ln Gamma, the
// series and continued-fraction sides of P), so that the Friedman p-values
// built on them repeat exactly.
TEST(SpecialFunctions, BitForBitWithTheOperationOrderModel) {
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    const auto lg = statstest::oracle_records("ln_gamma");
    ASSERT_EQ(lg.size(), 1u);
    const auto xs = lg[0].reals("x"), lg_want = lg[0].reals("value");
    ASSERT_EQ(xs.size(), lg_want.size());
    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_EQ(bits(ln_gamma(xs[i])), bits(lg_want[i])) << "ln_gamma(" << xs[i] << ")";

    const auto gp = statstest::oracle_records("gamma_p");
    ASSERT_EQ(gp.size(), 1u);
    const auto as = gp[0].reals("a"), ps = gp[0].reals("x"), gp_want = gp[0].reals("value");
    ASSERT_EQ(as.size(), gp_want.size());
    int series = 0, fraction = 0;
    for (std::size_t i = 0; i < as.size(); ++i) {
        (ps[i] < as[i] + 1.0 ? series : fraction) += 1;
        EXPECT_EQ(bits(gamma_p(as[i], ps[i])), bits(gp_want[i]))
            << "gamma_p(" << as[i] << ", " << ps[i] << ")";
    }
    EXPECT_GE(series, 20);
    EXPECT_GE(fraction, 20);
}

TEST(ErfAbramowitzStegun, WithinItsPublishedErrorOfTheLibraryErf) {
    for (double v = -4.0; v <= 4.0; v += 0.03125) {
        EXPECT_NEAR(erf_as(v), m::erf(v), 1.5e-7) << v;
    }
    EXPECT_EQ(erf_as(-0.0), -erf_as(0.0));  // sign by the sign bit
    EXPECT_EQ(erf_as(-0.5), -erf_as(0.5));
}
