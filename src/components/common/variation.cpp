/*
 * Bounded SBX of two real parents, and polynomial mutation forwarded to the shared template with
 * per-gene bounds and the at-most decision test. Both take every draw from the caller's stream in
 * a fixed order, so adding, dropping or reordering a draw shifts every later result of the run.
 */
#include "components/common/variation.hpp"

#include <cmath>

#include "core/fault.hpp"
#include "core/math.hpp"

namespace movra::components {

namespace {

// Only a second parent shorter than the first is refused. Values of a longer one past the first's
// length are ignored.
void require_len(std::size_t have, std::size_t need) {
    if (have < need) core::index_fault(have, have);
}

}  // namespace

std::pair<std::vector<double>, std::vector<double>> sbx_pair(std::span<const double> x1,
                                                             std::span<const double> x2,
                                                             std::span<const double> lower,
                                                             std::span<const double> upper,
                                                             double eta_c, double p_c,
                                                             core::RngStream& rng) {
    // When the pair draw exceeds p_c, the children are plain copies, and the length check and the
    // bounds are never reached.
    if (rng.next_f64() > p_c)
        return {std::vector<double>(x1.begin(), x1.end()), std::vector<double>(x2.begin(), x2.end())};
    const std::size_t n = x1.size();
    require_len(x2.size(), n);
    std::vector<double> c1(n), c2(n);
    // The spread exponent, for example eta_c = 20 gives e = 1/21. A larger eta_c keeps children
    // closer to their parents.
    const double e = 1.0 / (eta_c + 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double y1 = x1[i], y2 = x2[i];
        // A copied coordinate never reads its bounds, so the bound lists only need to reach the
        // coordinates actually crossed.
        if (rng.next_f64() > 0.5 || std::fabs(y1 - y2) <= 1e-14) {
            c1[i] = y1;
            c2[i] = y2;
            continue;
        }
        const double lo = core::at(lower, i), hi = core::at(upper, i);
        check_clamp_bounds(lo, hi);
        const double ymin = std::fmin(y1, y2), ymax = std::fmax(y1, y2);
        const double span = ymax - ymin;
        const double u = rng.next_f64();
        // beta measures the room between a parent and its bound in units of the spread. With ymin
        // = lo, beta1 = 1 and alpha1 = 1, so u <= 1/alpha1 holds and bq1 = u^e <= 1. That gives z1
        // >= midpoint - span/2 = lo.
        const double beta1 = 1.0 + 2.0 * (ymin - lo) / span;
        const double alpha1 = 2.0 - core::math::pow(beta1, -(eta_c + 1.0));
        const double beta2 = 1.0 + 2.0 * (hi - ymax) / span;
        const double alpha2 = 2.0 - core::math::pow(beta2, -(eta_c + 1.0));
        const double bq1 = u <= 1.0 / alpha1 ? core::math::pow(u * alpha1, e)
                                              : core::math::pow(1.0 / (2.0 - u * alpha1), e);
        const double bq2 = u <= 1.0 / alpha2 ? core::math::pow(u * alpha2, e)
                                              : core::math::pow(1.0 / (2.0 - u * alpha2), e);
        // The clamp catches results that rounding pushes just past a bound.
        const double z1 = clamp_bounded(0.5 * ((y1 + y2) - bq1 * span), lo, hi);
        const double z2 = clamp_bounded(0.5 * ((y1 + y2) + bq2 * span), lo, hi);
        // A third draw swaps the children half the time, so c1 is not always the lower one.
        if (rng.next_f64() <= 0.5) {
            c1[i] = z2;
            c2[i] = z1;
        } else {
            c1[i] = z1;
            c2[i] = z2;
        }
    }
    return {std::move(c1), std::move(c2)};
}

void polynomial_mutation(std::span<double> x, std::span<const double> lower,
                         std::span<const double> upper, double eta_m, double p_m,
                         core::RngStream& rng) {
    bounded_polynomial_mutation(x, GeneBounds{lower, upper}, eta_m, p_m, GeneTest::AtMost, rng);
}

}  // namespace movra::components
