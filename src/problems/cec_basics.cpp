/*
 * Supplies the shared numeric pieces of the CEC suites: the shift-scale-rotate transform, the
 * normalised composition weights, and the base functions that turn a transformed vector into a
 * value. Data moves from shift_scale_rotate_into, which fills y, to rotate_into, which writes z,
 * and the base functions then read z. base_value maps a Base tag to its function. The elliptic
 * factors and the Weierstrass terms are built on first use in function-local statics and then only
 * read. Every base function begins with need_entry, so an empty input faults before any index or
 * division by D.
 */
#include "problems/cec_basics.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/fault.hpp"
#include "core/math.hpp"
#include "core/vec4.hpp"

namespace movra::problems::cec {

namespace math = core::math;

namespace {

// Reports index 0 of length 0 as a fault rather than reading z[0] or dividing by a zero length.
void need_entry(std::span<const double> z) {
    if (z.empty()) core::index_fault(0, 0);
}

double len(std::span<const double> z) { return static_cast<double>(z.size()); }

// pow(10, (i * 6) / (D - 1)) for every i < D, worked out once per D up to
// kEllipticTable (the same pow calls, so the same bits).
constexpr std::size_t kEllipticTable = 64;

// Returns the precomputed run for d in 2..=64 and nullptr otherwise, so the caller computes pow
// itself; at d = 1 the exponent would be 0 / 0.
const double* elliptic_factors(std::size_t d) {
    struct Table {
        std::vector<double> factors;  // D = 2 .. kEllipticTable, one run per D
        // start[n] is the offset of the run for D = n in factors; entries 0 and 1 stay 0 and are
        // never read, because d < 2 returns first.
        std::array<std::size_t, kEllipticTable + 1> start{};
        Table() {
            // Runs lie end to end: D = 2 fills offsets 0-1, D = 3 starts at 2, D = 4 starts at 5.
            for (std::size_t n = 2; n <= kEllipticTable; ++n) {
                start[n] = factors.size();
                for (std::size_t i = 0; i < n; ++i)
                    factors.push_back(math::pow(
                        10.0, (static_cast<double>(i) * 6.0) / static_cast<double>(n - 1)));
            }
        }
    };
    // Built once, on the first call, under the language's thread-safe rule for initialising local
    // statics.
    static const Table table;
    if (d < 2 || d > kEllipticTable) return nullptr;
    return table.factors.data() + table.start[d];
}

// Weierstrass: a_k = 0.5^k, b_k = 3^k * 2 pi for k = 0..20, and the constant
// sum of a_k cos(b_k * 0.5).
struct Weierstrass {
    static constexpr int kTerms = 21;
    double a[kTerms];
    double b[kTerms];
    double constant = 0.0;
    Weierstrass() {
        double three = 1.0;
        // 0.5^k comes from ldexp and 3^k from repeated multiplication, both exact for k <= 20
        // (3^20 < 2^53), so b[k] takes only the rounding of the multiply by 2 pi.
        for (int k = 0; k < kTerms; ++k) {
            a[k] = std::ldexp(1.0, -k);
            b[k] = three * kTwoPi;
            three *= 3.0;
        }
        // constant is one coordinate's inner sum at v = 0, because t = v + 0.5.
        for (int k = 0; k < kTerms; ++k) constant += a[k] * math::cos(b[k] * 0.5);
    }
};

const Weierstrass& weierstrass_terms() {
    static const Weierstrass w;
    return w;
}

// One coordinate's share of the Schwefel sum, t already moved by 420.97.
double schwefel_term(double t, double d) {
    // Beyond ±500 the argument is folded back with fmod and a penalty is added: q squared over D.
    // For t = 600, r = 100 and q = 1, giving -400 sin(20) + 1/D.
    if (t > 500.0) {
        const double r = math::fmod(t, 500.0);
        const double q = (t - 500.0) / 100.0;
        return -(500.0 - r) * math::sin(math::sqrt(500.0 - r)) + (q * q) / d;
    }
    if (t < -500.0) {
        // Taking fmod of |t| keeps r in [0, 500) on the negative side as well.
        const double r = math::fmod(std::fabs(t), 500.0);
        const double q = (t + 500.0) / 100.0;
        return -(r - 500.0) * math::sin(math::sqrt(500.0 - r)) + (q * q) / d;
    }
    return -t * math::sin(math::sqrt(std::fabs(t)));
}

// With u = z - 1: r2 = sum of u_i^2 and s = sum of u_i (HappyCat, HGBat).
void sums_at_minus_one(std::span<const double> z, double& r2, double& s) {
    // The sums are added to and not reset, so callers must start r2 and s at 0.
    for (double v : z) {
        const double u = v - 1.0;
        r2 += u * u;
        s += u;
    }
}

// Griewank-Rosenbrock's inner Rosenbrock term of the pair (a, b).
double grie_rosen_t(double a, double b) {
    const double d = a * a - b;
    return (a - 1.0) * (a - 1.0) + (100.0 * d) * d;
}

// Expanded Schaffer F6 of s = z_i^2 + z_j^2.
double schaffer_g(double s) {
    // At s = 0 the result is (0 - 0.5) / 1 + 0.5 = 0.
    const double sn = math::sin(math::sqrt(s));
    const double den = 1.0 + 0.001 * s;
    return (sn * sn - 0.5) / (den * den) + 0.5;
}

#pragma GCC diagnostic ignored "-Wpsabi"  // the vector type never crosses a call boundary
using core::V4;

// z = M y over the column layout, 16 then 4 rows at a time: each row's sum
// still starts from 0 and adds M[r][j] * y[j] in increasing j.
[[gnu::always_inline]] inline void rotate_columns_body(const MatrixView& m, const double* y,
                                                       std::size_t n, double* z) {
    // Each column occupies stride entries, a multiple of 4 padded with zeros, so 4-wide loads past
    // the last row stay inside the column and add only zeros.
    const std::size_t stride = m.column_stride;
    std::size_t r = 0;
    // Full 16-row blocks keep four independent accumulators, each fed from the same broadcast
    // y[j]; rows = 20, for example, runs one block and then one 4-row tail.
    for (; r + 16 <= m.rows; r += 16) {
        V4 a0{}, a1{}, a2{}, a3{};
        for (std::size_t j = 0; j < n; ++j) {
            const V4* c = reinterpret_cast<const V4*>(m.columns + j * stride + r);
            const V4 b = {y[j], y[j], y[j], y[j]};
            a0 += c[0] * b;
            a1 += c[1] * b;
            a2 += c[2] * b;
            a3 += c[3] * b;
        }
        *reinterpret_cast<V4*>(z + r) = a0;
        *reinterpret_cast<V4*>(z + r + 4) = a1;
        *reinterpret_cast<V4*>(z + r + 8) = a2;
        *reinterpret_cast<V4*>(z + r + 12) = a3;
    }
    // Steps by 4 even when rows is not a multiple of 4. With rows = 10 the block loop is skipped
    // and the tail runs at r = 0, 4 and 8.
    for (; r < m.rows; r += 4) {
        V4 a{};
        for (std::size_t j = 0; j < n; ++j) {
            const V4 b = {y[j], y[j], y[j], y[j]};
            a += *reinterpret_cast<const V4*>(m.columns + j * stride + r) * b;
        }
        // Writes only rows that exist, so z needs no room for the padding; at r = 8 with rows = 10
        // only z[8] and z[9] are written.
        for (std::size_t k = 0; k < 4 && r + k < m.rows; ++k) z[r + k] = a[k];
    }
}

// The always_inline body gives this baseline copy and the AVX2 copy below each their own compiled
// instance of the same loop.
void rotate_columns_base(const MatrixView& m, const double* y, std::size_t n, double* z) {
    rotate_columns_body(m, y, n, z);
}

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2"))) void rotate_columns_avx2(const MatrixView& m, const double* y,
                                                         std::size_t n, double* z) {
    rotate_columns_body(m, y, n, z);
}
#endif

}  // namespace

// Pads each column to column_stride(rows) entries with zeros; a 10x10 matrix becomes 10 columns of
// 12 entries, with rows 10 and 11 zero.
std::vector<double> column_major(const double* row_major, std::size_t rows, std::size_t cols) {
    const std::size_t stride = column_stride(rows);
    std::vector<double> out(stride * cols, 0.0);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t j = 0; j < cols; ++j) out[j * stride + r] = row_major[r * cols + j];
    return out;
}

void rotate_into(MatrixView m, const double* y, std::size_t n, double* z) {
    // Only the first min(cols, n) entries of y are used, whichever of the two is shorter.
    const std::size_t cols = std::min(m.cols, n);
    if (m.columns != nullptr) {
#if defined(__GNUC__) && defined(__x86_64__)
        // wide_vectors() chooses the AVX2 copy at run time; both copies run the same body.
        if (core::math::wide_vectors()) return rotate_columns_avx2(m, y, cols, z);
#endif
        return rotate_columns_base(m, y, cols, z);
    }
    // Row-major path, taken when no column layout has been set.
    for (std::size_t r = 0; r < m.rows; ++r) {
        const double* mr = m.row(r);
        double s = 0.0;
        for (std::size_t j = 0; j < cols; ++j) s += mr[j] * y[j];
        z[r] = s;
    }
}

// Without rotation the scaled differences go straight into z and y is untouched; with rotation
// they go into y and rotate_into fills z. For x and o of length 10 and a 10x10 matrix, both paths
// return 10.
std::size_t shift_scale_rotate_into(std::span<const double> x, std::span<const double> o,
                                    double scale, MatrixView m, bool rotate, double* y,
                                    double* z) {
    const std::size_t n = std::min(x.size(), o.size());
    double* shifted = rotate ? y : z;
    for (std::size_t i = 0; i < n; ++i) shifted[i] = (x[i] - o[i]) * scale;
    if (!rotate) return n;
    rotate_into(m, y, n, z);
    return m.rows;
}

std::vector<double> shift_scale_rotate(std::span<const double> x, std::span<const double> o,
                                       double scale, MatrixView m, bool rotate) {
    const std::size_t n = std::min(x.size(), o.size());
    std::vector<double> y(n);
    std::vector<double> z(rotate ? m.rows : n);
    shift_scale_rotate_into(x, o, scale, m, rotate, y.data(), z.data());
    return z;
}

void composition_weights_into(std::span<const double> x, MatrixView shifts,
                              std::span<const double> sigma, double* w) {
    const std::size_t k_count = shifts.rows;
    // A sigma array shorter than the component count faults before any weight is written.
    if (sigma.size() < k_count) core::index_fault(sigma.size(), sigma.size());
    const double d = len(x);
    // Distances use the first min(cols, len x) coordinates, while the D in the exponent is always
    // len x.
    const std::size_t n = std::min(shifts.cols, x.size());
    for (std::size_t k = 0; k < k_count; ++k) {
        const double* o = shifts.row(k);
        double d2 = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const double t = x[j] - o[j];
            d2 += t * t;
        }
        // A point exactly on a shift gets 1e99, which after normalisation gives that component a
        // weight of effectively 1.
        if (d2 == 0.0) {
            w[k] = 1e99;
        } else {
            // With d2 = 100, D = 10 and sigma = 10: exp(-50 / 10 / 100) = exp(-0.05) ≈ 0.951,
            // times 1 / sqrt(100) = 0.1, gives about 0.0951 before normalisation.
            w[k] = math::exp(((d2 * -0.5) / d) / (sigma[k] * sigma[k])) *
                   math::sqrt(1.0 / d2);
        }
    }
    double w_max = 0.0;
    for (std::size_t k = 0; k < k_count; ++k)
        if (w[k] > w_max) w_max = w[k];
    // Weights are never negative, so a maximum of 0 means every weight underflowed; each then gets
    // 1 / k_count instead of a 0 / 0 division.
    if (w_max == 0.0) {
        for (std::size_t k = 0; k < k_count; ++k) w[k] = 1.0 / static_cast<double>(k_count);
        return;
    }
    double sum = 0.0;
    for (std::size_t k = 0; k < k_count; ++k) sum += w[k];
    for (std::size_t k = 0; k < k_count; ++k) w[k] = w[k] / sum;
}

std::vector<double> composition_weights(std::span<const double> x, MatrixView shifts,
                                        std::span<const double> sigma) {
    std::vector<double> w(shifts.rows);
    composition_weights_into(x, shifts, sigma, w.data());
    return w;
}

double elliptic_base(std::span<const double> z) {
    need_entry(z);
    const std::size_t d = z.size();
    const double* f = elliptic_factors(d);
    double s = 0.0;
    for (std::size_t i = 0; i < d; ++i) {
        // Lengths 2..=64 read the table; other lengths evaluate the same pow expression the table
        // was built from.
        const double p = f != nullptr ? f[i]
                                      : math::pow(10.0, (static_cast<double>(i) * 6.0) /
                                                            static_cast<double>(d - 1));
        s += (p * z[i]) * z[i];
    }
    return s;
}

double bent_cigar_base(std::span<const double> z) {
    need_entry(z);
    double s = 0.0;
    for (std::size_t i = 1; i < z.size(); ++i) s += (z[i] * 1e6) * z[i];
    return z[0] * z[0] + s;
}

double discus_base(std::span<const double> z) {
    need_entry(z);
    double s = 0.0;
    for (std::size_t i = 1; i < z.size(); ++i) s += z[i] * z[i];
    return (1e6 * z[0]) * z[0] + s;
}

double rosenbrock_base(std::span<const double> z) {
    need_entry(z);
    double s = 0.0;
    for (std::size_t i = 0; i + 1 < z.size(); ++i) {
        // Taking u = z + 1 and then a = u - 1 puts the minimum at z = 0: there u = next = 1, so a
        // = 0 and b = 0.
        const double u = z[i] + 1.0;
        const double next = z[i + 1] + 1.0;
        const double a = u - 1.0;
        const double b = u * u - next;
        s += a * a + (b * b) * 100.0;
    }
    return s;
}

double ackley_base(std::span<const double> z) {
    need_entry(z);
    double sq = 0.0, cs = 0.0;
    for (double v : z) {
        sq += v * v;
        cs += math::cos(kTwoPi * v);
    }
    const double d = len(z);
    // At z = 0: sq = 0 and cs / d = 1, so the result is e - 20 - e + 20, which is 0 up to
    // rounding.
    return ((kE - 20.0 * math::exp(math::sqrt(sq / d) * -0.2)) - math::exp(cs / d)) + 20.0;
}

double weierstrass_base(std::span<const double> z) {
    need_entry(z);
    const Weierstrass& w = weierstrass_terms();
    double s = 0.0;
    for (double v : z) {
        const double t = v + 0.5;
        double inner = 0.0;
        for (int k = 0; k < Weierstrass::kTerms; ++k) inner += w.a[k] * math::cos(t * w.b[k]);
        s += inner;
    }
    // Subtracting D times the constant makes z = 0 give 0, since each coordinate's inner sum then
    // equals the constant.
    return s - len(z) * w.constant;
}

double griewank_base(std::span<const double> z) {
    need_entry(z);
    double s = 0.0, p = 1.0;
    for (double v : z) s += v * v;
    for (std::size_t i = 0; i < z.size(); ++i)
        p *= math::cos(z[i] / math::sqrt(static_cast<double>(i + 1)));
    return (s / 4000.0 + 1.0) - p;
}

double rastrigin_base(std::span<const double> z) {
    need_entry(z);
    double s = 0.0;
    for (double v : z) s += (v * v - 10.0 * math::cos(kTwoPi * v)) + 10.0;
    return s;
}

double schwefel_base(std::span<const double> z) {
    need_entry(z);
    const double d = len(z);
    double s = 0.0;
    // Each coordinate is moved by the fixed offset before schwefel_term; the term that scales with
    // D is added once, after the sum.
    for (double v : z) s += schwefel_term(v + 420.9687462275036, d);
    return 418.9828872724338 * d + s;
}

double katsuura_base(std::span<const double> z) {
    need_entry(z);
    const double d = len(z);
    // The exponent 10 / D^1.2 and the factor 10 / D^2 are computed once. The result is c times
    // (product - 1), which is 0 when every inner sum is 0, as at z = 0.
    const double e = 10.0 / math::pow(d, 1.2);
    const double c = 10.0 / (d * d);
    double p = 1.0;
    for (std::size_t i = 0; i < z.size(); ++i) {
        double s = 0.0;
        // 32 terms, each the distance from z times 2^j to its nearest integer, divided by 2^j.
        for (int j = 1; j <= 32; ++j) {
            const double two_j = std::ldexp(1.0, j);
            const double t = z[i] * two_j;
            s += std::fabs(t - std::floor(t + 0.5)) / two_j;
        }
        p *= math::pow(1.0 + static_cast<double>(i + 1) * s, e);
    }
    return p * c - c;
}

double happycat_base(std::span<const double> z) {
    need_entry(z);
    double r2 = 0.0, s = 0.0;
    sums_at_minus_one(z, r2, s);
    const double d = len(z);
    // At z = 0: u = -1 everywhere, so r2 = D and s = -D. That gives 0 + (0.5 D - D) / D + 0.5 = 0.
    return math::pow(std::fabs(r2 - d), 0.25) + (0.5 * r2 + s) / d + 0.5;
}

double hgbat_base(std::span<const double> z) {
    need_entry(z);
    double r2 = 0.0, s = 0.0;
    sums_at_minus_one(z, r2, s);
    const double d = len(z);
    // At z = 0: r2 = D and s = -D, so sqrt(|D^2 - D^2|) = 0 and the rest is 0 as in happycat_base.
    return math::sqrt(std::fabs(r2 * r2 - s * s)) + (0.5 * r2 + s) / d + 0.5;
}

double grie_rosen_base(std::span<const double> z) {
    need_entry(z);
    const std::size_t d = z.size();
    double s = 0.0;
    for (std::size_t i = 0; i + 1 < d; ++i) {
        const double t = grie_rosen_t(z[i] + 1.0, z[i + 1] + 1.0);
        s += ((t * t) / 4000.0 - math::cos(t)) + 1.0;
    }
    // The last pair wraps from the final entry to the first, closing the ring; for D = 1 that pair
    // is (z[0], z[0]) and the loop adds nothing.
    const double t = grie_rosen_t(z[d - 1] + 1.0, z[0] + 1.0);
    return ((s + (t * t) / 4000.0) - math::cos(t)) + 1.0;
}

double escaffer6_base(std::span<const double> z) {
    need_entry(z);
    const std::size_t d = z.size();
    double s = 0.0;
    for (std::size_t i = 1; i < d; ++i) s += schaffer_g(z[i] * z[i] + z[i - 1] * z[i - 1]);
    // The wrap-around pair (z[0], z[D-1]) is evaluated separately; for D = 1 it is the only term.
    return schaffer_g(z[0] * z[0] + z[d - 1] * z[d - 1]) + s;
}

double zakharov_base(std::span<const double> z) {
    need_entry(z);
    double s2 = 0.0, p = 0.0;
    for (double v : z) s2 += v * v;
    for (std::size_t i = 0; i < z.size(); ++i) p += (static_cast<double>(i + 1) * 0.5) * z[i];
    const double q = p * p;
    // q is p^2, so q * q is p^4; the result is sum z^2 + p^2 + p^4.
    return q * q + (s2 + q);
}

double f5_base(std::span<const double> z) {
    need_entry(z);
    const std::size_t d = z.size();
    const auto w = [&](std::size_t i) { return z[i] * 0.25 + 1.0; };
    double s = 0.0;
    for (std::size_t i = 0; i + 1 < d; ++i) {
        const double wi = w(i);
        const double a = wi - 1.0;
        const double sn = math::sin(kPi * wi + 1.0);
        s += (a * a) * (10.0 * (sn * sn) + 1.0);
    }
    // The first-entry term uses sin^2(pi w_0) and the last-entry term uses sin^2(2 pi w_{D-1});
    // both are added outside the middle loop.
    const double s0 = math::sin(kPi * w(0));
    const double inner = s + s0 * s0;
    const double wl = w(d - 1);
    const double a = wl - 1.0;
    const double sl = math::sin(kTwoPi * wl);
    return (a * a) * (1.0 + sl * sl) + inner;
}

double schaffer_f7_base(std::span<const double> y) {
    need_entry(y);
    double g = 0.0;
    for (std::size_t i = 1; i < y.size(); ++i) {
        const double s = math::sqrt(y[i] * y[i] + y[i - 1] * y[i - 1]);
        const double r = math::sqrt(s);
        const double u = math::sin(math::pow(s, 0.2) * 50.0);
        g += (u * u) * r + r;
    }
    // l1 is the number of consecutive pairs, D - 1.
    const double l1 = static_cast<double>(y.size() - 1);
    return (g * g) / (l1 * l1);
}

double lunacek_bi_rastrigin(std::span<const double> y, std::span<const double> o,
                            const MatrixView* rotation) {
    need_entry(y);
    const std::size_t n = y.size();
    if (o.size() < n) core::index_fault(o.size(), o.size());
    const double l = len(y);
    // s and mu depend only on L; for L = 10, sqrt(30) * 2 - 8.2 ≈ 2.754, so s ≈ 0.637.
    const double s = 1.0 - 1.0 / (math::sqrt(l + 20.0) * 2.0 - 8.2);
    const double mu = math::sqrt(5.25 / s);
    // t = 2y with the signs of o; kept for the rotated cosine sum.
    double small[32];
    // Up to 32 entries live on the stack, and longer inputs move to a heap vector; u below follows
    // the same rule using the matrix's row count.
    std::vector<double> large;
    double* t = small;
    if (n > 32) {
        large.resize(n);
        t = large.data();
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double v = y[i] + y[i];
        t[i] = o[i] < 0.0 ? -v : v;
    }
    double a = 0.0, b = 0.0, c = 0.0;
    for (std::size_t i = 0; i < n; ++i) a += t[i] * t[i];
    for (std::size_t i = 0; i < n; ++i) {
        const double v = (t[i] + 2.5) + mu;
        b += v * v;
    }
    // bb is s * b + L, and the result keeps the smaller of a and bb.
    const double bb = s * b + l;
    if (rotation != nullptr) {
        double small_u[32];
        std::vector<double> large_u;
        double* u = small_u;
        if (rotation->rows > 32) {
            large_u.resize(rotation->rows);
            u = large_u.data();
        }
        // u receives rotation->rows entries, which may differ from n.
        rotate_into(*rotation, t, n, u);
        for (std::size_t r = 0; r < rotation->rows; ++r) c += math::cos(u[r] * kTwoPi);
    } else {
        for (std::size_t i = 0; i < n; ++i) c += math::cos(t[i] * kTwoPi);
    }
    return (l - c) * 10.0 + std::fmin(a, bb);
}

double base_value(Base base, std::span<const double> z) {
    switch (base) {
        case Base::Elliptic: return elliptic_base(z);
        case Base::BentCigar: return bent_cigar_base(z);
        case Base::Discus: return discus_base(z);
        case Base::Rosenbrock: return rosenbrock_base(z);
        case Base::Ackley: return ackley_base(z);
        case Base::Weierstrass: return weierstrass_base(z);
        case Base::Griewank: return griewank_base(z);
        case Base::Rastrigin: return rastrigin_base(z);
        case Base::Schwefel: return schwefel_base(z);
        case Base::Katsuura: return katsuura_base(z);
        case Base::HappyCat: return happycat_base(z);
        case Base::HGBat: return hgbat_base(z);
        case Base::GrieRosen: return grie_rosen_base(z);
        case Base::EScaffer6: return escaffer6_base(z);
        case Base::Zakharov: return zakharov_base(z);
    }
    // Reached only for a value outside the listed Base cases, since every listed case returns
    // above.
    core::fault("internal error: unknown CEC base function " +
                std::to_string(static_cast<int>(base)));
}

}  // namespace movra::problems::cec
