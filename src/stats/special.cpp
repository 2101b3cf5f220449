/*
 * Evaluates three special functions in double precision: ln Gamma by a Lanczos sum, the
 * regularised lower incomplete gamma P(a, x), and erf by a rational-times-exponential
 * approximation. gamma_p calls ln_gamma for its common prefactor x^a e^-x / Gamma(a), then picks a
 * power series for P or a continued fraction for its complement 1 - P. ln_gamma recurses at most
 * once, through the reflection formula.
 */
#include "stats/special.hpp"

#include <cmath>
#include <limits>

#include "core/math.hpp"

namespace movra::stats::special {

namespace m = core::math;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using core::math::kPi;
constexpr double kLnPi = 1.1447298858494002;
constexpr double kHalfLn2Pi = 0.9189385332046727;

// Entry 0 is the constant term, and entry i is divided by y + i in ln_gamma's sum.
constexpr double kLanczos[9] = {0.99999999999980993,  676.5203681218851,     -1259.1392167224028,
                                771.32342877765313,   -176.61502916214059,   12.507343278686905,
                                -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7};

}  // namespace

double ln_gamma(double x) {
    // The negated comparison also sends NaN to NaN, since every comparison with NaN is false.
    if (!(x > 0.0)) return kNaN;
    // For 0 < x < 0.5, sin(pi x) is positive, so the log is defined. Also 1 - x > 0.5, so the
    // recursive call goes straight to the Lanczos branch.
    if (x < 0.5) return (kLnPi - m::log(m::sin(kPi * x))) - ln_gamma(1.0 - x);
    const double y = x - 1.0;
    double a = kLanczos[0] + kLanczos[1] / (y + 1.0);
    for (int i = 2; i < 9; ++i) a += kLanczos[i] / (y + static_cast<double>(i));
    // t is y + g + 0.5 with g = 7, the base of the power term in the Lanczos form.
    const double t = y + 7.5;
    return ((y + 0.5) * m::log(t) + kHalfLn2Pi - t) + m::log(a);
}

double gamma_p(double a, double x) {
    // Negated comparisons make NaN in either argument fall into the NaN return.
    if (!(a > 0.0) || !(x >= 0.0)) return kNaN;
    // This avoids log(0) in the prefactor; the lower integral from 0 to 0 is 0.
    if (x == 0.0) return 0.0;
    // lp is the log of x^a e^-x / Gamma(a), shared by both branches.
    const double lp = a * m::log(x) - x - ln_gamma(a);
    // The series converges fast below a + 1. For example, a = 3 with x = 3 takes the series (3 <
    // 4), and x = 5 takes the continued fraction.
    if (x < a + 1.0) {
        // Once exp(lp) would underflow, the lower tail is taken as 0 here, and in the other branch
        // the upper tail is taken as 0, so P is 1.
        if (lp < -700.0) return 0.0;
        double term = 1.0 / a;
        double sum = term;
        // term_n is x^n / (a(a+1)...(a+n)). The loop stops when a term falls below 1e-12 of the
        // sum, or after 500 terms with the sum reached so far.
        for (int n = 1; n < 500; ++n) {
            term = term * x / (a + static_cast<double>(n));
            sum = sum + term;
            if (std::fabs(term) < std::fabs(sum) * 1e-12) break;
        }
        return sum * m::exp(lp);
    }
    if (lp < -700.0) return 1.0;
    // kFloor stands in for a zero denominator so the modified Lentz recurrence never divides by
    // zero.
    constexpr double kFloor = 1e-30;
    double b = x + 1.0 - a;
    double c = 1.0 / kFloor;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i <= 500; ++i) {
        const double fi = static_cast<double>(i);
        const double an = -fi * (fi - a);
        b = b + 2.0;
        d = an * d + b;
        if (std::fabs(d) < kFloor) d = kFloor;
        c = b + an / c;
        if (std::fabs(c) < kFloor) c = kFloor;
        d = 1.0 / d;
        const double delta = d * c;
        h = h * delta;
        // h converges to the continued fraction, and exp(lp) * h is the upper tail Q, so P = 1 -
        // Q.
        if (std::fabs(delta - 1.0) < 1e-12) break;
    }
    return 1.0 - m::exp(lp) * h;
}

double erf_as(double v) {
    constexpr double a1 = 0.254829592, a2 = -0.284496736, a3 = 1.421413741,
                     a4 = -1.453152027, a5 = 1.061405429, p = 0.3275911;
    // t lies in (0, 1] and uses |v|, so the polynomial covers v >= 0 only; the sign is put back
    // afterwards.
    const double t = 1.0 / (1.0 + p * std::fabs(v));
    const double t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
    const double poly = a1 * t + a2 * t2 + a3 * t3 + a4 * t4 + a5 * t5;
    // signbit makes -0.0 negative. At v = 0 the coefficients sum to 0.999999999, so the result is
    // about ±1e-9, not exactly 0.
    const double sign = std::signbit(v) ? -1.0 : 1.0;
    return sign * (1.0 - poly * m::exp(-(v * v)));
}

}  // namespace movra::stats::special
