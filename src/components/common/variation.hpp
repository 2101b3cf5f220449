// Variation operators on real genes that several generators share: bounded
// simulated binary crossover of two real vectors (NSGA-II and the integer
// operators) and bounded polynomial mutation (the real-coded GA, the integer
// operators and NSGA-II run the same formula; they differ only in how the
// decision draw is compared with the probability). Their draw order is fixed;
// callers rely on it. No registry names: these are operators, not components.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "components/common/clamp.hpp"
#include "components/common/local_stream.hpp"
#include "core/fault.hpp"
#include "core/math.hpp"
#include "core/rng.hpp"

namespace movra::components {

// How a gene's decision draw u is compared with the mutation probability p.
enum class GeneTest {
    Below,   // the gene mutates when u < p ("gen/ga-real")
    AtMost,  // the gene mutates unless u > p (NSGA-II and the integer operators)
};

// The same bounds [lo, hi] for every gene.
struct SharedBounds {
    double lo, hi;
    double lower(std::size_t) const { return lo; }
    double upper(std::size_t) const { return hi; }
};

// One bound pair per gene; a list too short for a gene that needs it is an
// index fault.
struct GeneBounds {
    std::span<const double> lo, hi;
    double lower(std::size_t i) const { return core::at(lo, i); }
    double upper(std::size_t i) const { return core::at(hi, i); }
};

// Bounded polynomial mutation in place. Per gene one decision draw and, for a
// gene that mutates, its bounds and then one more draw u. The gene y is first
// brought inside its bounds (so the power never sees a negative base), then
// moved by dq * (hi - lo) with dq from u and the index eta_m, and clamped
// back. Where the bounds' width overflows the arithmetic can break down into
// NaN: the gene then stays at y. Unordered or NaN bounds at a mutated gene are
// a fault.
template <class Bounds>
void bounded_polynomial_mutation(std::span<double> x, const Bounds& bounds, double eta_m, double p_m,
                                 GeneTest test, core::RngStream& stream) {
    const double a = eta_m + 1.0;
    const double e = 1.0 / a;
    LocalStream local(stream);
    core::RngStream& rng = local.rng();
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double decision = rng.next_f64();
        if (test == GeneTest::Below ? !(decision < p_m) : decision > p_m) continue;
        const double lo = bounds.lower(i), hi = bounds.upper(i);
        const double delta = hi - lo;
        const double u = rng.next_f64();
        const double y = clamp_bounded(x[i], lo, hi);
        double dq;
        if (u <= 0.5) {
            const double xy = 1.0 - (y - lo) / delta;
            const double val = (u + u) + (1.0 - (u + u)) * core::math::pow(xy, a);
            dq = core::math::pow(val, e) - 1.0;
        } else {
            const double xy = 1.0 - (hi - y) / delta;
            const double val = ((1.0 - u) + (1.0 - u)) + ((u + u) - 1.0) * core::math::pow(xy, a);
            dq = 1.0 - core::math::pow(val, e);
        }
        const double moved = y + dq * delta;
        x[i] = std::isnan(moved) ? y : clamp_bounded(moved, lo, hi);
    }
}

// Bounded SBX. One pair draw; when it is at most p_c, per coordinate one draw
// (above 0.5, or parents within 1e-14: copied) or three (spread, then order).
// Crossed coordinates lie within their bounds. Both children have x1's length.
std::pair<std::vector<double>, std::vector<double>> sbx_pair(std::span<const double> x1,
                                                             std::span<const double> x2,
                                                             std::span<const double> lower,
                                                             std::span<const double> upper,
                                                             double eta_c, double p_c,
                                                             core::RngStream& rng);

// Bounded polynomial mutation in place (bounded_polynomial_mutation with one
// bound pair per coordinate). Per coordinate one draw, plus one more when it
// is at most p_m; mutated coordinates end within their bounds. A value outside
// its bounds is brought inside before it is mutated; a mutation never makes a
// NaN (bounds whose width overflows leave the value where it was).
void polynomial_mutation(std::span<double> x, std::span<const double> lower,
                         std::span<const double> upper, double eta_m, double p_m,
                         core::RngStream& rng);

}  // namespace movra::components
