/*
 * Evaluates the ZDT problems and samples their Pareto fronts. Zdt::make checks which and dim and
 * builds the search space, splitting ZDT4 into a [0, 1] block and a [-5, 5] block. evaluate_batch
 * checks each genotype's blocks, hands the float values (joined across ZDT4's two blocks) to
 * eval_one, and writes (+inf, +inf) for genotypes that do not fit. pareto_front samples each front
 * along f1, with a ternary search for the lower end of ZDT6's front and a segment scan for ZDT3's.
 * Zdt5 works on counts of ones: one 30-bit block for f1 and ten 5-bit blocks for f2.
 */
#include "problems/zdt.hpp"

#include <cmath>
#include <limits>

#include "core/fault.hpp"
#include "core/math.hpp"

namespace movra::problems {

namespace math = core::math;
using core::BlockKind;
using core::BlockValues;
using core::Genotype;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMinusTenPi = -31.41592653589793;
constexpr double kFourPi = 12.566370614359172;
constexpr double kSixPi = 18.84955592153876;
constexpr const char* kBadWhich =
    "internal error: entered unreachable code: Zdt::new rejects which outside {1,2,3,4,6}";

// The left-to-right sum of x[1..], from -0.
double tail_sum(std::span<const double> x) {
    // For a one-value x the sum stays -0.0.
    double s = -0.0;
    for (std::size_t i = 1; i < x.size(); ++i) s += x[i];
    return s;
}

// g of ZDT1 to ZDT3: 9 applies to the sum only when there is one.
double g_linear(std::span<const double> x) {
    const double s = tail_sum(x);
    const double n1 = static_cast<double>(x.size() - 1);
    // Example: x = (0.5, 0.2, 0.4) gives s = 0.6 and g = 0.6 * 9 / 2 + 1 = 3.7.
    return (x.size() > 1 ? s * 9.0 : s) / n1 + 1.0;
}

// ZDT6's t(x1), with f1 = 1 - t.
double zdt6_t(double x1) {
    const double s = math::sin(kSixPi * x1);
    const double s2 = s * s;
    // x1 = 0 gives t = 0, so f1 = 1.
    return (s2 * s2 * s2) * math::exp(-4.0 * x1);
}

// This is f2 at g = 1, where r equals f1.
double zdt3_value(double f1) { return math::sin(f1 * kMinusTenPi) * f1 + (1.0 - math::sqrt(f1)); }

// Smallest f1 on ZDT6's front: a ternary search on x1 in [0, 1/6].
double zdt6_f1_min() {
    double lo = 0.0, hi = 0.16666666666666666;
    for (int it = 0; it < 100; ++it) {
        const double d = (hi - lo) / 3.0;
        const double m1 = lo + d, m2 = hi - d;
        // The search moves toward the larger t, because the smallest f1 = 1 - t needs the largest
        // t; each round keeps two thirds of the interval, so 100 rounds shrink it by (2/3)^100,
        // about 2.5e-18.
        if (zdt6_t(m2) > zdt6_t(m1))
            lo = m1;
        else
            hi = m2;
    }
    return 1.0 - zdt6_t((lo + hi) * 0.5);
}

bool holds(const Genotype& g, std::size_t block, BlockKind kind) {
    // The size test comes first, so a genotype with too few blocks yields false before any
    // indexing.
    return g.size() > block && g[block].kind() == kind;
}

}  // namespace

std::string ZdtError::display() const {
    if (const auto* e = get_if<zdt_error::InvalidWhich>())
        return "which must be one of {1,2,3,4,6} (ZDT5 is a binary-coded deceptive problem, out of "
               "scope for this real-coded suite -- use `Zdt5::new()` instead), got " +
               std::to_string(e->which);
    return "dim must be >= 2";
}

core::Result<Zdt, ZdtError> Zdt::make(std::uint32_t which, std::size_t dim) {
    if (which != 1 && which != 2 && which != 3 && which != 4 && which != 6)
        return core::unexpected(ZdtError(zdt_error::InvalidWhich{which}));
    if (dim < 2) return core::unexpected(ZdtError(zdt_error::DimTooSmall{}));
    std::vector<core::Block> blocks;
    if (which == 4) {
        blocks.push_back(core::Block::float_block(0.0, 1.0, 1));
        blocks.push_back(core::Block::float_block(-5.0, 5.0, dim - 1));
    } else {
        blocks.push_back(core::Block::float_block(0.0, 1.0, dim));
    }
    auto space = core::SearchSpace::make(std::move(blocks));
    if (!space) core::fault("ZDT bounds (0<1, -5<5) are always valid");
    Zdt z;
    z.space_ = std::move(space).value();
    z.dim_ = dim;
    z.which_ = which;
    return z;
}

std::array<double, 2> Zdt::eval_one(std::span<const double> x) const {
    const double f1 = core::at(x, 0);
    switch (which_) {
        case 1: case 2: case 3: {
            const double g = g_linear(x);
            const double r = f1 / g;
            // ZDT1 with x = (0.25, 0, 0): g = 1, r = 0.25, f2 = 1 - 0.5 = 0.5.
            if (which_ == 1) return {f1, g * (1.0 - math::sqrt(r))};
            if (which_ == 2) return {f1, g * (1.0 - r * r)};
            return {f1, g * (math::sin(f1 * kMinusTenPi) * r + (1.0 - math::sqrt(r)))};
        }
        case 4: {
            double t = -0.0;
            for (std::size_t i = 1; i < x.size(); ++i)
                t += x[i] * x[i] - 10.0 * math::cos(kFourPi * x[i]);
            // With every later x at 0, each term is -10, so g = 10(n - 1) + 1 - 10(n - 1) = 1 and
            // f2 = 1 - sqrt(f1).
            const double g = (10.0 * static_cast<double>(x.size() - 1) + 1.0) + t;
            return {f1, (1.0 - math::sqrt(f1 / g)) * g};
        }
        case 6: {
            const double f = 1.0 - zdt6_t(f1);
            // f1 is replaced by 1 - t(x1) before g is formed; an all-zero tail gives g = 1 and f2
            // = 1 - f^2.
            const double g = math::pow(tail_sum(x) / static_cast<double>(x.size() - 1), 0.25) * 9.0 + 1.0;
            return {f, (1.0 - (f / g) * (f / g)) * g};
        }
        default:
            core::fault(kBadWhich);
    }
}

core::Rows Zdt::evaluate_batch(std::span<const Genotype> batch) const {
    core::Rows rows;
    rows.reserve(batch.size());
    // Kept outside the loop so that assign reuses its storage from one genotype to the next.
    std::vector<double> joined;
    for (const Genotype& g : batch) {
        if (which_ == 4) {
            // Only block kinds are checked; eval_one uses however many values the blocks hold.
            if (!holds(g, 0, BlockKind::Float) || !holds(g, 1, BlockKind::Float)) {
                rows.push_back({kInf, kInf});
                continue;
            }
            const auto& a = g[0].as_float();
            const auto& b = g[1].as_float();
            joined.assign(a.begin(), a.end());
            joined.insert(joined.end(), b.begin(), b.end());
            const auto f = eval_one(joined);
            rows.push_back({f[0], f[1]});
        } else {
            if (!holds(g, 0, BlockKind::Float)) {
                rows.push_back({kInf, kInf});
                continue;
            }
            const auto f = eval_one(g[0].as_float());
            rows.push_back({f[0], f[1]});
        }
    }
    return rows;
}

std::vector<front_lattice::Segment> zdt3_segments() {
    return front_lattice::scan_segments(&zdt3_value, front_lattice::Better::Lower);
}

core::Rows sample_zdt3(std::size_t n) {
    core::Rows out;
    out.reserve(n);
    for (double f1 : front_lattice::sample_segments(zdt3_segments(), n))
        out.push_back({f1, (1.0 - math::sqrt(f1)) + math::sin(f1 * kMinusTenPi) * f1});
    return out;
}

std::optional<core::Rows> Zdt::pareto_front(std::size_t n) const {
    core::Rows out;
    if (n == 0) return out;
    out.reserve(n);
    // n is at least 1 here, so n - 1 does not wrap.
    const double last = static_cast<double>(n - 1);
    switch (which_) {
        case 1: case 2: case 4:
            for (double f1 : front_lattice::axis_grid(n))
                out.push_back({f1, which_ == 2 ? 1.0 - f1 * f1 : 1.0 - math::sqrt(f1)});
            return out;
        case 3:
            return sample_zdt3(n);
        case 6: {
            const double f1min = zdt6_f1_min();
            for (std::size_t i = 0; i < n; ++i) {
                // n = 1 avoids dividing by last = 0; n = 3 gives f1 = f1min, (f1min + 1) / 2 and
                // 1.
                const double f1 = n == 1 ? f1min : f1min + ((1.0 - f1min) * static_cast<double>(i)) / last;
                out.push_back({f1, 1.0 - f1 * f1});
            }
            return out;
        }
        default:
            core::fault(kBadWhich);
    }
}

// ---- ZDT5

namespace {

std::size_t ones(std::span<const std::uint8_t> bits) {
    std::size_t u = 0;
    for (std::uint8_t b : bits) u += b != 0 ? 1 : 0;
    return u;
}

}  // namespace

Zdt5::Zdt5() {
    std::vector<core::Block> blocks{core::Block::binary(30)};
    for (int i = 0; i < 10; ++i) blocks.push_back(core::Block::binary(5));
    auto space = core::SearchSpace::make(std::move(blocks));
    if (!space) core::fault("ZDT5's fixed Binary blocks carry no bounds to violate");
    space_ = std::move(space).value();
}

std::array<double, 2> Zdt5::eval_one(std::span<const std::uint8_t> first,
                                     std::span<const BlockValues> rest) {
    const double f1 = static_cast<double>(ones(first)) + 1.0;
    double sum = -0.0;
    for (const BlockValues& block : rest) {
        if (block.kind() != BlockKind::Binary)
            core::fault("internal error: entered unreachable code: checked by the outer guard");
        const std::size_t u = ones(block.as_binary());
        // A block with u ones adds 2 + u, or 1 when u is above 4; ten all-zero blocks give 20, ten
        // all-one blocks give 10.
        sum += u <= 4 ? static_cast<double>(2 + u) : 1.0;
    }
    // f1 is at least 1, so the division is never by zero.
    return {f1, sum / f1};
}

core::Rows Zdt5::evaluate_batch(std::span<const Genotype> batch) const {
    core::Rows rows;
    rows.reserve(batch.size());
    for (const Genotype& g : batch) {
        // Requires exactly eleven blocks, all Binary; the bit count of each block is not checked.
        bool fits = g.size() == 11;
        for (const BlockValues& block : g) fits = fits && block.kind() == BlockKind::Binary;
        if (!fits) {
            rows.push_back({kInf, kInf});
            continue;
        }
        const auto f = eval_one(g[0].as_binary(), std::span<const BlockValues>(g).subspan(1));
        rows.push_back({f[0], f[1]});
    }
    return rows;
}

std::optional<core::Rows> Zdt5::pareto_front(std::size_t n) const {
    core::Rows out;
    if (n == 0) return out;
    // (1, 10) is f1 = 1 with every 5-bit block all ones.
    if (n == 1) return core::Rows{{1.0, 10.0}};
    const std::size_t c = n < 31 ? n : 31;
    for (std::size_t i = 0; i < c; ++i) {
        // Spreads c counts of ones over 0..30 and rounds them; n = 3 gives u = 0, 15, 30 and the
        // points (1, 10), (16, 0.625) and (31, 10/31). n >= 2 here, so c - 1 is at least 1.
        const double u = std::round(static_cast<double>(30 * i) / static_cast<double>(c - 1));
        out.push_back({u + 1.0, 10.0 / (u + 1.0)});
    }
    return out;
}

}  // namespace movra::problems
