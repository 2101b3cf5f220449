/*
 * Implements the WFG toolkit: scalar transformations with the suite's parameters fixed,
 * reductions, grouped reductions that cut y down to one value per objective, shape functions, and
 * the Wfg transitions built on them. The transformations, reductions and shapes all end in
 * correct_to_01, which snaps values just outside [0, 1] onto its ends and returns the rest
 * unchanged. The in-place transitions depend on the order in which they walk y, reading each value
 * either before or after it is rewritten, as each one needs.
 */
#include "problems/wfg_transforms.hpp"

#include <cmath>

#include "core/fault.hpp"
#include "core/math.hpp"
#include "problems/wfg.hpp"

namespace movra::problems::wfg {

namespace math = core::math;

namespace {

using core::math::kPi;
constexpr double kParamA = 0.0196078431372549;  // 0.98 / 49.98

}  // namespace

double correct_to_01(double a) {
    // -0.0 also lands here and comes back as +0.0; a value such as -1e-9, beyond the tolerance, is
    // returned unchanged.
    if (a >= -1e-10 && a <= 0.0) return 0.0;
    if (a >= 1.0 && a <= 1.0 + 1e-10) return 1.0;
    return a;
}

double s_linear(double y) {
    // On [0, 1] the floor is 0 for y <= 0.35 and -1 above, so the denominator is 0.35 or -0.65 and
    // |q| runs from 1 at y = 0 down to 0 at y = 0.35 and back to 1 at y = 1.
    const double q = (y - 0.35) / (std::floor(0.35 - y) + 0.35);
    return correct_to_01(std::fabs(q));
}

double b_flat(double y) {
    // Each floor, capped at 0, is -1 on one side of its breakpoint and 0 on the other, switching a
    // ramp on: y = 0 gives p = -0.8 and a result of 0, and any y in [0.75, 0.85] gives p = q = 0
    // and a result of 0.8.
    const double p = ((0.75 - y) * (std::fmin(std::floor(y - 0.75), 0.0) * 0.8)) / 0.75;
    const double q = ((y - 0.85) * (std::fmin(std::floor(0.85 - y), 0.0) * 0.19999999999999996)) /
                     0.15000000000000002;
    return correct_to_01((p + 0.8) - q);
}

double b_poly(double y) { return correct_to_01(math::pow(y, 0.02)); }

double s_multi(double y, double b) {
    // The denominator is 0.7 for y <= 0.35 and -1.3 above, so t is negative above 0.35; squaring
    // drops that sign, but the cosine argument keeps it.
    const double t = std::fabs(y - 0.35) / ((std::floor(0.35 - y) + 0.35) * 2.0);
    return correct_to_01((t * t * (4.0 * b) + (math::cos((0.5 - t) * 383.27430373795477) + 1.0)) /
                         (b + 2.0));
}

double s_decept(double y) {
    // On [0, 1] each floor is 0 or -1 and tells which side of the narrow band around 0.35 y lies
    // on; at y = 0.35 both are 0 and the result is 1000 * (0 - 0.001) + 1 = 0.
    const double p = std::floor((y - 0.35) + 0.001) * 349.94999999999993 / 0.349;
    const double q = std::floor(0.351 - y) * 649.95 / 0.649;
    return correct_to_01(((p + q) + 1000.0) * (std::fabs(y - 0.35) - 0.001) + 1.0);
}

double b_param(double y, double u) {
    // The floor is 0 for u <= 0.5 and -1 above, bending v at u = 0.5: u = 0 gives exponent 0.02, u
    // = 0.5 gives v = kParamA and exponent 0.98 + 0.02 = 1, and u = 1 gives v = 1 and exponent 50.
    const double v = kParamA - std::fabs(std::floor(0.5 - u) + kParamA) * (1.0 - (u + u));
    return correct_to_01(math::pow(y, v * 49.98 + 0.02));
}

double r_sum(std::span<const double> y, std::span<const double> w) {
    double num = 0.0, den = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        num += core::at(w, i) * y[i];
        den += w[i];
    }
    return correct_to_01(num / den);
}

double r_mean(std::span<const double> y) {
    double num = 0.0, den = 0.0;
    for (double v : y) {
        num += v;
        den += 1.0;
    }
    return correct_to_01(num / den);
}

double r_nonsep(std::span<const double> y, std::size_t a) {
    const std::size_t len = y.size();
    double num = 0.0;
    // Each value adds itself and its distances to the a - 1 values cyclically after it. With a = 2
    // on (0, 1): num = 3, den = 3 * 2 * 1 / 2 = 3, result 1; on (0.5, 0.5) it is 1/3. With a = 1
    // this is the plain mean.
    for (std::size_t j = 0; j < len; ++j) {
        num += y[j];
        for (std::size_t q = 0; q + 2 <= a; ++q) num += std::fabs(y[j] - y[(j + q + 1) % len]);
    }
    const double ad = static_cast<double>(a);
    const double c = std::ceil(ad * 0.5);
    const double den = ((2.0 * ad + 1.0 - 2.0 * c) * (static_cast<double>(len) * c)) / ad;
    return correct_to_01(num / den);
}

namespace {

// One value per position group (k/(M-1) values each), then one for the
// distance part, by `reduce` over each range.
template <class Reduce>
void grouped(std::span<const double> y, std::size_t k, std::span<double> t, Reduce reduce) {
    // make requires k to be divisible by m - 1, so width is exact; e.g. M = 3, k = 4 reduces
    // y[0..1] and y[2..3], then the whole tail from y[4] into t[2]. The start index gives reduce
    // positions counted across all of y.
    const std::size_t groups = t.size() - 1;
    const std::size_t width = k / groups;
    for (std::size_t g = 0; g < groups; ++g) t[g] = reduce(y.subspan(g * width, width), g * width);
    t[groups] = reduce(y.subspan(k), k);
}

}  // namespace

void wfg1_t4(std::span<const double> y, std::size_t k, std::span<double> t) {
    grouped(y, k, t, [](std::span<const double> r, std::size_t first) {
        double num = 0.0, den = 0.0;
        for (std::size_t i = 0; i < r.size(); ++i) {
            // Weights run 2, 4, 6, ... by index in y, so a group starting at index 2 weighs its
            // values 6, 8, ...
            const double w = 2.0 * static_cast<double>(first + i + 1);
            num += w * r[i];
            den += w;
        }
        return correct_to_01(num / den);
    });
}

void wfg1_t2(std::span<double> y, std::size_t k) {
    for (std::size_t i = k; i < y.size(); ++i) y[i] = b_flat(y[i]);
}

void wfg1_t3(std::span<double> y) {
    for (double& v : y) v = b_poly(v);
}

// Ascending in place: the mean of the later values reads them untransformed.
void wfg7_t1(std::span<double> y, std::size_t k) {
    // i stays below k, so the later range always holds the l distance values and is never empty,
    // since make requires l > 0.
    for (std::size_t i = 0; i < k; ++i) y[i] = b_param(y[i], r_mean(y.subspan(i + 1)));
}

void wfg8_t1(std::span<double> y, std::size_t k) {
    // The mean of the earlier values, from the untransformed input: a running
    // sum of the originals (the same left-to-right sum as from scratch).
    double sum = 0.0;
    for (std::size_t i = 0; i < k; ++i) sum += y[i];
    for (std::size_t i = k; i < y.size(); ++i) {
        const double u = correct_to_01(sum / static_cast<double>(i));
        // The original y[i] joins the sum before it is overwritten, so each later index averages
        // untransformed values; e.g. k = 1, y = (0.2, 0.4, ...) gives u = 0.2 at index 1 and 0.3
        // at index 2. The divisor i starts at k > 0.
        sum += y[i];
        y[i] = b_param(y[i], u);
    }
}

void wfg9_t1(std::span<double> y) {
    // The last value has no later values to average, so it stays as it is.
    for (std::size_t i = 0; i + 1 < y.size(); ++i) y[i] = b_param(y[i], r_mean(y.subspan(i + 1)));
}

void wfg9_t2(std::span<double> y, std::size_t k) {
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = i < k ? s_decept(y[i]) : s_multi(y[i], 95.0);
}

namespace {

// calculate_x with A_i = a(i) as 0.0 or 1.0.
template <class A>
void position_x(std::span<const double> t, A a, std::span<double> x) {
    const std::size_t m = t.size();
    const double tm = t[m - 1];
    for (std::size_t i = 0; i + 1 < m; ++i) {
        const double ai = a(i);
        // The conditional is max(t_M, A_i): with A_i = 1 and t_M <= 1, x_i = t_i; with A_i = 0 and
        // t = (0.2, 0.6), x[0] = -0.3 * 0.6 + 0.5 = 0.32.
        x[i] = (t[i] - 0.5) * (tm > ai ? tm : ai) + 0.5;
    }
    x[m - 1] = tm;
}

double angle(double x) { return x * kPi * 0.5; }

// Product of factor(x_1..x_{M-m}) times last(x_{M-m+1}) for m > 1, corrected.
template <class Factor, class Last>
double shape(std::span<const double> x, std::size_t m, Factor factor, Last last) {
    const std::size_t big_m = x.size();
    double v = 1.0;
    // m must not exceed M, since big_m - m is unsigned. For m = 1 all M - 1 leading values are
    // factors; for m = M there are none and only last(x[0]) applies; x[M-1] never enters.
    for (std::size_t i = 0; i < big_m - m; ++i) v *= factor(x[i]);
    if (m > 1) v *= last(x[big_m - m]);
    return correct_to_01(v);
}

}  // namespace

double linear(std::span<const double> x, std::size_t m) {
    return shape(x, m, [](double v) { return v; }, [](double v) { return 1.0 - v; });
}

double convex(std::span<const double> x, std::size_t m) {
    return shape(x, m, [](double v) { return 1.0 - math::cos(angle(v)); },
                 [](double v) { return 1.0 - math::sin(angle(v)); });
}

double concave(std::span<const double> x, std::size_t m) {
    return shape(x, m, [](double v) { return math::sin(angle(v)); },
                 [](double v) { return math::cos(angle(v)); });
}

double mixed(std::span<const double> x) {
    const double x1 = x[0];
    return correct_to_01((1.0 - x1) -
                         math::cos(x1 * 31.41592653589793 + 1.5707963267948966) / 31.41592653589793);
}

double disc(std::span<const double> x) {
    const double x1 = x[0];
    const double c = math::cos(5.0 * x1 * kPi);
    return correct_to_01(1.0 - c * c * x1);
}

}  // namespace movra::problems::wfg

namespace movra::problems {

void Wfg::wfg1_t1(std::span<double> y, std::size_t k) {
    for (std::size_t i = k; i < y.size(); ++i) y[i] = wfg::s_linear(y[i]);
}

std::size_t Wfg::wfg2_t2(std::span<double> y, std::size_t k) {
    const std::size_t pairs = (y.size() - k) / 2;
    // Each write lands at or below the pair being read, so every pair is read before it can be
    // overwritten; l = 4 puts pair (k, k+1) into y[k] and pair (k+2, k+3) into y[k+1] and returns
    // k + 2, leaving later slots stale.
    for (std::size_t j = 0; j < pairs; ++j) y[k + j] = wfg::r_nonsep(y.subspan(k + 2 * j, 2), 2);
    return k + pairs;
}

void Wfg::wfg2_t3(std::span<const double> y, std::size_t k, std::span<double> t) {
    wfg::grouped(y, k, t, [](std::span<const double> r, std::size_t) { return wfg::r_mean(r); });
}

void Wfg::wfg6_t2(std::span<const double> y, std::size_t k, std::span<double> t) {
    // The degree equals each range's length, so every value is compared with every other value in
    // its range.
    wfg::grouped(y, k, t,
                 [](std::span<const double> r, std::size_t) { return wfg::r_nonsep(r, r.size()); });
}

void Wfg::wfg4_t1(std::span<double> y) {
    elementwise(y, [](double v) { return wfg::s_multi(v, 10.0); });
}

void Wfg::wfg5_t1(std::span<double> y) {
    elementwise(y, [](double v) { return wfg::s_decept(v); });
}

void Wfg::calculate_x(std::span<const double> t, std::span<const std::uint8_t> a, std::span<double> x) {
    wfg::position_x(t, [&](std::size_t i) { return core::at(a, i) != 0 ? 1.0 : 0.0; }, x);
}

std::vector<double> Wfg::s_vec(std::size_t m) {
    std::vector<double> s(m);
    for (std::size_t i = 0; i < m; ++i) s[i] = 2.0 * static_cast<double>(i + 1);
    return s;
}

void Wfg::eval_concave(std::span<const double> t, std::span<double> x, std::span<double> f) {
    // position_x reads t[m - 1], which an empty t does not have.
    if (t.empty()) core::fault("x is never empty (M >= 2)");
    wfg::position_x(t, [](std::size_t) { return 1.0; }, x);
    const std::size_t m = t.size();
    // The factor 2(j + 1) is the S of s_vec; M = 2 with t = (0, 0.5) gives x = (0, 0.5), h = (0,
    // 1) and f = (0.5, 4.5).
    for (std::size_t j = 0; j < m; ++j)
        f[j] = wfg::concave(x, j + 1) * (2.0 * static_cast<double>(j + 1)) + x[m - 1];
}

}  // namespace movra::problems
