/*
 * Implements the DTLZ1 to DTLZ9 problems over a single float block on [0, 1]. make checks which, m
 * and dim and builds the space. evaluate_batch sends each genotype's first float block to
 * eval_one. For DTLZ1 to DTLZ7, eval_one splits x into m - 1 positions and a tail scored by
 * g_value, then builds objectives with dtlz1_f, cosine_cascade or dtlz7_f. For DTLZ8 and DTLZ9 it
 * works on blocks of x, and their constraints come from those objectives. pareto_front reuses the
 * same objective builders at the lowest g, on lattices from front_lattice.
 */
#include "problems/dtlz.hpp"

#include <cmath>
#include <limits>

#include "core/fault.hpp"
#include "core/math.hpp"

namespace movra::problems {

namespace math = core::math;
using core::BlockKind;
using core::Genotype;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
using core::math::kPi;
constexpr double kTwentyPi = 62.83185307179586;
constexpr double kThreePi = 9.42477796076938;

// Null when the genotype is empty or its first block is not Float; callers then fill the row with
// +inf objectives or -inf constraints.
const std::vector<double>* real_first_block(const Genotype& g) {
    if (g.empty() || g[0].kind() != BlockKind::Float) return nullptr;
    return &g[0].as_float();
}

// Computes (sin(3pi u) + 1) u, the axis term of h in dtlz7_f without its 1/(1 + g) factor; with
// Better::Higher the scan keeps the stretches of u where it beats every earlier value.
double dtlz7_axis_value(double u) { return (math::sin(u * kThreePi) + 1.0) * u; }

}  // namespace

std::string DtlzError::display() const {
    using namespace dtlz_error;
    // The cases are tested in order with get_if; the error holds one of four cases, so after three
    // misses std::get on the fourth cannot fail.
    if (const auto* e = get_if<InvalidWhich>())
        return "which must be one of 1..=9 (DTLZ1-DTLZ9; DTLZ8/DTLZ9 use the constraint-surface "
               "construction, see this module's doc), got " + std::to_string(e->which);
    if (const auto* e = get_if<TooFewObjectives>())
        return "m (number of objectives) must be >= 2, got " + std::to_string(e->m);
    if (const auto* e = get_if<DimBelowObjectives>())
        return "dim must be >= m so that k = dim - m + 1 >= 1 (dim=" + std::to_string(e->dim) +
               ", m=" + std::to_string(e->m) + ")";
    const auto& e = std::get<DimNotAboveObjectives>(value());
    return "dim must be > m for DTLZ8/DTLZ9 (the constraint-surface construction requires n > M "
           "per the chapter's own Eq. 6.26/6.27; dim=" + std::to_string(e.dim) +
           ", m=" + std::to_string(e.m) + ")";
}

core::Result<Dtlz, DtlzError> Dtlz::make(std::uint32_t which, std::size_t m, std::size_t dim) {
    using namespace dtlz_error;
    if (which < 1 || which > 9) return core::unexpected(DtlzError(InvalidWhich{which}));
    if (m < 2) return core::unexpected(DtlzError(TooFewObjectives{m}));
    if (dim < m) return core::unexpected(DtlzError(DimBelowObjectives{dim, m}));
    // Example: which = 8, m = 3, dim = 3 is refused here, while dim = 4 passes.
    if ((which == 8 || which == 9) && dim == m)
        return core::unexpected(DtlzError(DimNotAboveObjectives{dim, m}));
    auto space = core::SearchSpace::make({core::Block::float_block(0.0, 1.0, dim)});
    if (!space) core::fault("DTLZ bounds (0<1) are always valid");
    Dtlz d;
    d.space_ = std::move(space).value();
    d.m_ = m;
    d.dim_ = dim;
    d.which_ = which;
    return d;
}

double Dtlz::g_value(std::span<const double> xm) const {
    double s = -0.0;
    switch (which_) {
        case 1: case 3:
            for (double x : xm) {
                const double e = x - 0.5;
                s += e * e - math::cos(e * kTwentyPi);
            }
            // With every x = 0.5, each term is 0 - cos(0) = -1, so s = -k and g = (k - k) * 100 =
            // 0, the optimum.
            return (static_cast<double>(xm.size()) + s) * 100.0;
        case 2: case 4: case 5:
            for (double x : xm) s += (x - 0.5) * (x - 0.5);
            return s;
        case 6:
            for (double x : xm) s += math::pow(x, 0.1);
            return s;
        case 7:
            for (double x : xm) s += x;
            // Divides by k = xm.size(); an all-zero tail gives g = 1, its lowest value, which is
            // why pareto_front passes 1.0 to dtlz7_f.
            return (9.0 / static_cast<double>(xm.size())) * s + 1.0;
        default:
            core::fault("internal error: entered unreachable code: g_value is only called from "
                        "eval_one's which-in-1..=7 branch (DTLZ8/DTLZ9 use dtlz89_blocks instead, "
                        "no shared g)");
    }
}

void Dtlz::cosine_cascade(double g, std::span<const double> y, std::span<double> f) {
    const std::size_t m = f.size();
    for (std::size_t i = 0; i < m; ++i) {
        double v = g + 1.0;
        // For m = 3, with a_j = y[j] pi/2: f0 = (1+g)cos(a0)cos(a1), f1 = (1+g)cos(a0)sin(a1), f2
        // = (1+g)sin(a0); at g = 0 the squares of f sum to 1.
        for (std::size_t j = 0; j + i + 1 < m; ++j) v *= math::cos(core::at(y, j) * kPi * 0.5);
        if (i > 0) v *= math::sin(core::at(y, m - i - 1) * kPi * 0.5);
        f[i] = v;
    }
}

void Dtlz::dtlz1_f(double g, std::span<const double> y, std::span<double> f) {
    const std::size_t m = f.size();
    for (std::size_t i = 0; i < m; ++i) {
        double v = (g + 1.0) * 0.5;
        for (std::size_t j = 0; j + i + 1 < m; ++j) v *= core::at(y, j);
        // At g = 0 the objectives sum to 0.5; for m = 2, f0 = 0.5 y0 and f1 = 0.5 (1 - y0).
        if (i > 0) v *= 1.0 - core::at(y, m - i - 1);
        f[i] = v;
    }
}

void Dtlz::dtlz7_f(std::span<const double> y, double g, std::span<double> f) {
    const std::size_t m = f.size();
    double h = -0.0;
    for (std::size_t i = 0; i + 1 < m; ++i) {
        const double yi = core::at(y, i);
        f[i] = yi;
        h += (yi / (1.0 + g)) * (math::sin(yi * kThreePi) + 1.0);
    }
    // With h summed over the first m - 1 axes, the last objective is (m - h)(1 + g).
    f[m - 1] = (static_cast<double>(m) - h) * (1.0 + g);
}

void Dtlz::dtlz89_blocks(std::span<const double> x, std::span<double> f) const {
    const std::size_t n = x.size(), m = f.size();
    // d uses the floored block length, while the bounds j*n/m spread the remainder; for example, n
    // = 10, m = 3 gives blocks [0,3), [3,6), [6,10) with d = 3, so the last block's 4 values are
    // divided by 3.
    const double d = static_cast<double>(n / m);
    for (std::size_t j = 0; j < m; ++j) {
        double s = -0.0;
        for (std::size_t i = j * n / m; i < (j + 1) * n / m; ++i)
            s += which_ == 8 ? x[i] : math::pow(x[i], 0.1);
        f[j] = which_ == 8 ? s / d : s;
    }
}

std::vector<double> Dtlz::eval_one(std::span<const double> x) const {
    std::vector<double> f(m_);
    const std::size_t n = x.size();
    if (which_ == 8 || which_ == 9) {
        dtlz89_blocks(x, f);
        return f;
    }
    // Guards x.first below; DTLZ8 and DTLZ9 have already returned, since they read x only through
    // blocks.
    if (n < m_ - 1) core::index_fault(m_ - 1, n);
    const std::span<const double> pos = x.first(m_ - 1);
    // g reads the k = n - m + 1 tail values after the m - 1 positions.
    const double g = g_value(x.subspan(m_ - 1));
    switch (which_) {
        case 1:
            dtlz1_f(g, pos, f);
            break;
        case 2: case 3:
            cosine_cascade(g, pos, f);
            break;
        case 4: case 5: case 6: {
            std::vector<double> y(pos.begin(), pos.end());
            if (which_ == 4) {
                // DTLZ4 raises each position to the 100th power before the cascade, which pushes
                // all but values near 1 toward 0.
                for (double& v : y) v = math::pow(v, 100.0);
            } else {
                // Positions after the first map into (0, 1), to the angle
                // pi/4 when g = 0; the cascade multiplies by pi/2.
                for (std::size_t i = 1; i < y.size(); ++i)
                    y[i] = (y[i] * (g + g) + 1.0) / ((1.0 + g) * 2.0);
            }
            cosine_cascade(g, y, f);
            break;
        }
        default:
            dtlz7_f(pos, g, f);
    }
    return f;
}

std::vector<double> Dtlz::dtlz8_constraints(std::span<const double> f) {
    const std::size_t m = f.size();
    const double last = core::at(f, m - 1);
    std::vector<double> c;
    c.reserve(m);
    for (std::size_t j = 0; j + 1 < m; ++j) c.push_back((f[j] * 4.0 + last) - 1.0);
    double mu = kInf;
    for (std::size_t i = 0; i + 1 < m; ++i)
        for (std::size_t j = 0; j + 1 < m; ++j)
            if (i != j && f[i] + f[j] < mu) mu = f[i] + f[j];
    c.push_back((mu + (last + last)) - 1.0);
    return c;
}

std::vector<double> Dtlz::dtlz9_constraints(std::span<const double> f) {
    const std::size_t m = f.size();
    const double last = core::at(f, m - 1);
    std::vector<double> c;
    c.reserve(m);
    // Each of the m - 1 values is >= 0 only when (f[j], f[m-1]) lies on or outside the unit
    // circle.
    for (std::size_t j = 0; j + 1 < m; ++j) c.push_back((f[j] * f[j] + last * last) - 1.0);
    return c;
}

core::Rows Dtlz::evaluate_batch(std::span<const Genotype> batch) const {
    core::Rows rows;
    rows.reserve(batch.size());
    for (const Genotype& g : batch) {
        const auto* x = real_first_block(g);
        rows.push_back(x ? eval_one(*x) : std::vector<double>(m_, kInf));
    }
    return rows;
}

std::optional<core::Rows> Dtlz::evaluate_constraints_batch(std::span<const Genotype> batch) const {
    // Returning nullopt tells callers that DTLZ1 to DTLZ7 have no constraints.
    if (which_ != 8 && which_ != 9) return std::nullopt;
    core::Rows rows;
    rows.reserve(batch.size());
    for (const Genotype& g : batch) {
        const auto* x = real_first_block(g);
        if (!x) {
            // The row length matches the normal constraint count, m for DTLZ8 and m - 1 for DTLZ9.
            rows.emplace_back(which_ == 8 ? m_ : m_ - 1, -kInf);
            continue;
        }
        const std::vector<double> f = eval_one(*x);
        rows.push_back(which_ == 8 ? dtlz8_constraints(f) : dtlz9_constraints(f));
    }
    return rows;
}

std::vector<front_lattice::Segment> dtlz7_axis_segments() {
    return front_lattice::scan_segments(&dtlz7_axis_value, front_lattice::Better::Higher);
}

std::vector<double> sample_dtlz7_axis(std::size_t q) {
    return front_lattice::sample_segments(dtlz7_axis_segments(), q);
}

std::optional<core::Rows> Dtlz::pareto_front(std::size_t n) const {
    core::Rows out;
    if (n == 0) return out;
    const std::size_t m = m_;
    // Curves along one parameter t: DTLZ5, DTLZ6 and DTLZ9 for m <= 3.
    if (which_ == 5 || which_ == 6 || which_ == 9) {
        // These one-parameter curves are produced only for m <= 3; any larger m gives no front.
        if (m > 3) return std::nullopt;
        for (double t : front_lattice::axis_grid(n)) {
            auto& row = out.emplace_back(m);
            if (which_ == 9) {
                for (std::size_t j = 0; j + 1 < m; ++j) row[j] = t;
                // DTLZ9's front puts the first m - 1 objectives at t and the last at sqrt(1 -
                // t^2), clamped at 0 before the root.
                row[m - 1] = math::sqrt(std::fmax(1.0 - t * t, 0.0));
            } else {
                std::vector<double> y(m - 1, 0.5);
                y[0] = t;
                // At g = 0 the DTLZ5/DTLZ6 mapping sends every position after the first to 0.5, so
                // y = (t, 0.5, ...) traces the curve.
                cosine_cascade(0.0, y, row);
            }
        }
        return out;
    }
    if (which_ == 8) return std::nullopt;
    // Example: n = 10, m = 3 gives q = ceil(sqrt(10)) = 4 and a lattice of 16 points, at least n.
    const std::size_t q = front_lattice::points_per_axis(n, m);
    const std::vector<double> axis =
        which_ == 7 ? sample_dtlz7_axis(q) : front_lattice::axis_grid(q);
    // Each tuple holds m - 1 positions; cartesian_product throws bad_alloc when the lattice would
    // exceed physical memory.
    core::Rows tuples = front_lattice::cartesian_product(axis, m - 1);
    out.reserve(tuples.size());
    for (const auto& y : tuples) {
        auto& row = out.emplace_back(m);
        if (which_ == 1)
            dtlz1_f(0.0, y, row);
        else if (which_ == 7)
            dtlz7_f(y, 1.0, row);
        else if (which_ >= 2 && which_ <= 4)
            cosine_cascade(0.0, y, row);
        else
            core::fault("internal error: entered unreachable code: Dtlz::new rejects which outside 1..=9");
    }
    return out;
}

}  // namespace movra::problems
