#include "problems/bbob.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/fault.hpp"
#include "core/math.hpp"
#include "core/rng.hpp"
#include "core/vec4.hpp"

namespace movra::problems {

using bbob::apply;
using bbob::exponent_denominator;
using bbob::lambda_factor;
using bbob::Matrix;
using bbob::penalty_term;
using bbob::rotation_matrix;
using bbob::shift;
using bbob::t_asy_one;
using bbob::t_osz_one;
using core::math::cos1;
using core::math::cos_n;
using core::math::sin_n;
using core::math::wide_vectors;
namespace math = core::math;

namespace {

using core::math::kTwoPi;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Points evaluated together: every per-point operation keeps its own order,
// the lanes only interleave independent points so that their dependency
// chains (the ascending sums) overlap.
constexpr int kLanes = 8;

constexpr std::string_view kNames[24] = {
    "Sphere",           "Ellipsoidal",       "Rastrigin",          "BucheRastrigin",
    "LinearSlope",      "AttractiveSector",  "StepEllipsoidal",    "Rosenbrock",
    "RosenbrockRotated", "EllipsoidalRotated", "Discus",            "BentCigar",
    "SharpRidge",       "DifferentPowers",   "RastriginRotated",   "Weierstrass",
    "SchaffersF7",      "SchaffersF7Ill",    "GriewankRosenbrock", "Schwefel",
    "Gallagher101",     "Gallagher21",       "Katsuura",           "LunacekBiRastrigin"};

bool has_r(std::uint32_t fid) { return fid != 1 && fid != 4 && fid != 5 && fid != 20; }

bool has_q(std::uint32_t fid) {
    switch (fid) {
        case 6: case 7: case 13: case 15: case 16: case 17: case 18: case 23: case 24:
            return true;
        default:
            return false;
    }
}

double sign_of(double v) { return std::copysign(1.0, v); }

const Matrix& need(const std::optional<Matrix>& m) {
    if (!m) core::fault("internal error: a rotation the function uses is missing");
    return *m;
}

// ---------------------------------------------------------------------------
// Lane kernels. A "lane buffer" holds dim entries for P points, entry j of
// point p at [j * P + p]. P is kLanes (a block of points, the vectors across
// the points) or 1 (one point, the vectors across its coordinates, the rows
// of a product, or the Gallagher peaks). Either way every value is the same
// IEEE sequence of one point's arithmetic.

template <int P>
struct Lanes {
    double v[P];
    static Lanes fill(double x) {
        Lanes l;
        for (int p = 0; p < P; ++p) l.v[p] = x;
        return l;
    }
};

// The full-width kernels below work on 8 lanes as two 4-wide vectors. They are
// compiled twice on x86-64: for the baseline instruction set and for AVX2,
// chosen once at run time. Each lane's arithmetic is the same IEEE sequence in
// both (no fused multiply-add: contraction is off), so the values are the same.
static_assert(kLanes == 8, "the full-width kernels assume 8 lanes");
#pragma GCC diagnostic ignored "-Wpsabi"  // V4 never crosses a call boundary: all inlined
using core::load4;
using core::splat4;
using core::store4;
using core::V4;

// Where the rows of an 8-lane product go as they are done, in ascending row
// order: stored, or (the Gallagher peaks) folded into each lane's sum of
// (lam_i r_i) r_i, in that order, without being stored.
struct StoreRows {
    double* out;
    template <int R>
    [[gnu::always_inline]] void take(std::size_t i, const V4 (&a)[R][2]) {
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            store4(out + (i + r) * 8, a[r][0]);
            store4(out + (i + r) * 8 + 4, a[r][1]);
        }
    }
};

struct WeightedSquares {
    const double* lam8;
    V4 e0, e1;
    template <int R>
    [[gnu::always_inline]] void take(std::size_t i, const V4 (&a)[R][2]) {
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            e0 = e0 + (load4(lam8 + (i + r) * 8) * a[r][0]) * a[r][0];
            e1 = e1 + (load4(lam8 + (i + r) * 8 + 4) * a[r][1]) * a[r][1];
        }
    }
};

// R rows of the product, rows i .. i+R-1, for 8 lanes. `mat4` is the matrix
// with every entry four times over (see spread_entries): a vector to load,
// not to broadcast.
template <int R, class Sink>
[[gnu::always_inline]] inline void matvec8_rows(const double* mat4, std::size_t i, std::size_t cols,
                                                const double* in, Sink& sink) {
    V4 a[R][2];
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) a[r][0] = a[r][1] = splat4(-0.0);
    const double* row4 = mat4 + i * cols * 4;
    for (std::size_t j = 0; j < cols; ++j) {
        const V4 x0 = load4(in + j * 8), x1 = load4(in + j * 8 + 4);
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            const V4 m = load4(row4 + (r * cols + j) * 4);
            a[r][0] = a[r][0] + m * x0;
            a[r][1] = a[r][1] + m * x1;
        }
    }
    sink.template take<R>(i, a);
}

// The rows in passes of at most Widest rows, as even as they come (10 rows
// with 4: 4, 3 and 3): a pass of one row waits on its sums' additions.
template <int Widest, class Sink>
[[gnu::always_inline]] inline void matvec8_body(const double* mat4, std::size_t rows,
                                                std::size_t cols, const double* in, Sink& sink) {
    const std::size_t passes = (rows + Widest - 1) / Widest;
    std::size_t i = 0;
    for (std::size_t left = passes; left > 0; --left) {
        const std::size_t take = (rows - i + left - 1) / left;
        switch (take) {
            case 1: matvec8_rows<1>(mat4, i, cols, in, sink); break;
            case 2: matvec8_rows<2>(mat4, i, cols, in, sink); break;
            case 3: if constexpr (Widest >= 3) matvec8_rows<3>(mat4, i, cols, in, sink); break;
            case 4: if constexpr (Widest >= 4) matvec8_rows<4>(mat4, i, cols, in, sink); break;
            default: break;
        }
        i += take;
    }
}

// Katsuura's inner sum for 4 H lanes (H = 1 or 2): a = sum over j = 1..32 of
// |2^j z - round(2^j z)| 2^-j. The distance to the nearest integer does not
// depend on how halves are rounded, so it is taken from the round-to-even
// trick (|v| + 2^52) - 2^52, exact below 2^52; at and above it every double
// is an integer (distance 0) and inf or NaN give NaN, as round would.
template <int H>
[[gnu::always_inline]] inline void katsuura_body(const double* z, double* out) {
    const V4 big = splat4(4503599627370496.0);
    const V4 sign_mask = splat4(-0.0);
    V4 zs[H], s[H];
    for (int h = 0; h < H; ++h) {
        zs[h] = load4(z + 4 * h);
        s[h] = splat4(-0.0);
    }
    double two_j = 1.0;
    for (int k = 1; k <= 32; ++k) {
        two_j *= 2.0;
        const V4 t = splat4(two_j), inv = splat4(1.0 / two_j);
        for (int h = 0; h < H; ++h) {
            const V4 v = t * zs[h];
            const V4 a = (V4)((__int64_t __attribute__((vector_size(32))))v &
                              ~(__int64_t __attribute__((vector_size(32))))sign_mask);
            const V4 n = (a + big) - big;
            const V4 d = a - n;
            const V4 dist = (V4)((__int64_t __attribute__((vector_size(32))))d &
                                 ~(__int64_t __attribute__((vector_size(32))))sign_mask);
            // a >= 2^52 (finite): 0; inf or NaN: a - a = NaN.
            const auto small = a < big;
            const V4 r = small ? dist : (a - a);
            s[h] = s[h] + r * inv;
        }
    }
    for (int h = 0; h < H; ++h) store4(out + 4 * h, s[h]);
}

// One point: out = M x across output rows, four rows a vector, from the
// row-grouped copy of M (see group_rows): `grouped` holds, for each group of
// four rows and each column j, the group's four entries of column j. Each
// row is still its own sum in ascending column order from -0.0; a group
// beyond the last row (zero padding) writes up to three entries past `rows`.
template <int G>
[[gnu::always_inline]] inline std::size_t rows_pass(const double* grouped, std::size_t g,
                                                    std::size_t groups, std::size_t cols,
                                                    const double* x, double* out) {
    for (; g + G <= groups; g += G) {
        V4 a[G];
#pragma GCC unroll 8
        for (int r = 0; r < G; ++r) a[r] = splat4(-0.0);
        const double* base = grouped + g * cols * 4;
        for (std::size_t j = 0; j < cols; ++j) {
            const V4 xj = splat4(x[j]);
#pragma GCC unroll 8
            for (int r = 0; r < G; ++r) a[r] = a[r] + load4(base + (r * cols + j) * 4) * xj;
        }
#pragma GCC unroll 8
        for (int r = 0; r < G; ++r) store4(out + (g + r) * 4, a[r]);
    }
    return g;
}

// The groups in passes of at most Widest, as even as they come (10 groups:
// 5 and 5, not 8 and 2): a narrow pass waits on its few sums' additions.
template <int Widest>
[[gnu::always_inline]] inline void matvec_rows_body(const double* grouped, std::size_t rows,
                                                    std::size_t cols, const double* x,
                                                    double* out) {
    const std::size_t groups = (rows + 3) / 4;
    const std::size_t passes = (groups + Widest - 1) / Widest;
    std::size_t g = 0;
    for (std::size_t left = passes; left > 0; --left) {
        const std::size_t take = (groups - g + left - 1) / left;
        const std::size_t end = g + take;
        switch (take) {
#define MOVRA_ROWS_PASS(k) \
    case k:                \
        if constexpr (k <= Widest) g = rows_pass<k>(grouped, g, end, cols, x, out); \
        break;
            MOVRA_ROWS_PASS(1) MOVRA_ROWS_PASS(2) MOVRA_ROWS_PASS(3) MOVRA_ROWS_PASS(4)
            MOVRA_ROWS_PASS(5) MOVRA_ROWS_PASS(6) MOVRA_ROWS_PASS(7) MOVRA_ROWS_PASS(8)
#undef MOVRA_ROWS_PASS
            default:
                break;
        }
    }
}

// Eight Gallagher peaks against one point, the peaks in the lanes: with
// y8 and lam8 the peaks' coordinates and conditioning diagonals in lane
// layout (entry j of peak p at [j * 8 + p]) and c8 their conditioning^0.25,
// d8 := x - y (lanes), r := R d8, e := sum over j of (lam_j r_j) r_j, in
// ascending j from -0.0 (r never stored), and a[p] := (-e / c) / two_d, the
// exponent of the peak's value: per peak the arithmetic of one point and one
// peak.
template <int R>
[[gnu::always_inline]] inline void peaks8_body(const double* mat4, std::size_t d, const double* x,
                                               const double* y8, const double* lam8,
                                               const double* c8, double two_d, double* d8,
                                               double* a) {
    for (std::size_t j = 0; j < d; ++j) {
        const V4 xj = splat4(x[j]);
        store4(d8 + j * 8, xj - load4(y8 + j * 8));
        store4(d8 + j * 8 + 4, xj - load4(y8 + j * 8 + 4));
    }
    WeightedSquares e{lam8, splat4(-0.0), splat4(-0.0)};
    matvec8_body<R>(mat4, d, d, d8, e);
    const V4 t = splat4(two_d);
    store4(a, (-e.e0 / load4(c8)) / t);
    store4(a + 4, (-e.e1 / load4(c8 + 4)) / t);
}

void matvec8_base(const double* mat4, std::size_t rows, std::size_t cols, const double* in,
                  double* out) {
    StoreRows sink{out};
    matvec8_body<2>(mat4, rows, cols, in, sink);
}
void matvec_rows_base(const double* grouped, std::size_t rows, std::size_t cols, const double* x,
                      double* out) {
    matvec_rows_body<4>(grouped, rows, cols, x, out);
}
void peaks8_base(const double* mat4, std::size_t d, const double* x, const double* y8,
                 const double* lam8, const double* c8, double two_d, double* d8, double* a) {
    peaks8_body<2>(mat4, d, x, y8, lam8, c8, two_d, d8, a);
}
void katsuura8_base(const double* z, double* out) { katsuura_body<2>(z, out); }
void katsuura4_base(const double* z, double* out) { katsuura_body<1>(z, out); }

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2"))) void matvec8_avx2(const double* mat4, std::size_t rows,
                                                  std::size_t cols, const double* in, double* out) {
    StoreRows sink{out};
    matvec8_body<4>(mat4, rows, cols, in, sink);
}
__attribute__((target("avx2"))) void katsuura8_avx2(const double* z, double* out) {
    katsuura_body<2>(z, out);
}
__attribute__((target("avx2"))) void katsuura4_avx2(const double* z, double* out) {
    katsuura_body<1>(z, out);
}
__attribute__((target("avx2"))) void matvec_rows_avx2(const double* grouped, std::size_t rows,
                                                      std::size_t cols, const double* x,
                                                      double* out) {
    matvec_rows_body<8>(grouped, rows, cols, x, out);
}
__attribute__((target("avx2"))) void peaks8_avx2(const double* mat4, std::size_t d, const double* x,
                                                 const double* y8, const double* lam8,
                                                 const double* c8, double two_d, double* d8,
                                                 double* a) {
    peaks8_body<4>(mat4, d, x, y8, lam8, c8, two_d, d8, a);
}
#endif

void matvec8(const double* mat4, std::size_t rows, std::size_t cols, const double* in, double* out) {
#if defined(__GNUC__) && defined(__x86_64__)
    if (wide_vectors()) return matvec8_avx2(mat4, rows, cols, in, out);
#endif
    matvec8_base(mat4, rows, cols, in, out);
}

void katsuura8(const double* z, double* out) {
#if defined(__GNUC__) && defined(__x86_64__)
    if (wide_vectors()) return katsuura8_avx2(z, out);
#endif
    katsuura8_base(z, out);
}

void katsuura4(const double* z, double* out) {
#if defined(__GNUC__) && defined(__x86_64__)
    if (wide_vectors()) return katsuura4_avx2(z, out);
#endif
    katsuura4_base(z, out);
}

void matvec_rows(const double* grouped, std::size_t rows, std::size_t cols, const double* x,
                 double* out) {
#if defined(__GNUC__) && defined(__x86_64__)
    if (wide_vectors()) return matvec_rows_avx2(grouped, rows, cols, x, out);
#endif
    matvec_rows_base(grouped, rows, cols, x, out);
}

void peaks8(const double* mat4, std::size_t d, const double* x, const double* y8, const double* lam8,
            const double* c8, double two_d, double* d8, double* a) {
#if defined(__GNUC__) && defined(__x86_64__)
    if (wide_vectors()) return peaks8_avx2(mat4, d, x, y8, lam8, c8, two_d, d8, a);
#endif
    peaks8_base(mat4, d, x, y8, lam8, c8, two_d, d8, a);
}

// A rotation as the kernels read it: the matrix and its two copies laid out
// for the kernels.
struct Rotation {
    const Matrix& m;
    const std::vector<double>& grouped;  // one point's products
    const std::vector<double>& spread;   // the products of blocks
};

Rotation rotation(const std::optional<Matrix>& m, const std::vector<double>& grouped,
                  const std::vector<double>& spread) {
    return Rotation{need(m), grouped, spread};
}

// One point: lane buffers of one lane are plain vectors, and a product runs
// across output rows. Several points: across the points' lanes.
template <int P>
void matvec(const Rotation& r, const double* in, double* out) {
    if constexpr (P == kLanes)
        matvec8(r.spread.data(), r.m.rows, r.m.cols, in, out);
    else
        matvec_rows(r.grouped.data(), r.m.rows, r.m.cols, in, out);
}

template <int P>
void scale_rows(const std::vector<double>& f, double* buf, std::size_t d) {
    for (std::size_t j = 0; j < d; ++j)
        for (int p = 0; p < P; ++p) buf[j * P + p] = f[j] * buf[j * P + p];
}

// The sines and cosines of n entries cost a whole vector of four for any
// part of one: the count rounded up to whole vectors, the added entries set to
// zero (their results are never read; a value never depends on its
// neighbours). The buffer must have room for them; every lane buffer does.
std::size_t whole_vectors(double* buf, std::size_t n) {
    const std::size_t m = (n + 3) / 4 * 4;
    std::fill(buf + n, buf + m, 0.0);
    return m;
}

// T_osz of every entry, the sines taken together; t1 and t2 are scratch (one
// point: t1 alone, both sines in one call). The same arithmetic as
// t_osz_one, entry by entry.
template <int P>
void osz_all(const double* in, double* out, std::size_t d, double* t1, double* t2) {
    const std::size_t n = d * P;
    if constexpr (P == 1) t2 = t1 + n;
    for (std::size_t k = 0; k < n; ++k) {
        const double x = in[k];
        const double h = math::log(std::fabs(x));
        const bool pos = x > 0.0;
        t1[k] = (pos ? 10.0 : 5.5) * h;
        t2[k] = (pos ? 7.9 : 3.1) * h;
        out[k] = h;
    }
    if constexpr (P == 1) {
        sin_n(t1, t1, whole_vectors(t1, 2 * n));
    } else {
        sin_n(t1, t1, n);
        sin_n(t2, t2, n);
    }
    for (std::size_t k = 0; k < n; ++k) {
        const double x = in[k];
        out[k] = x == 0.0 ? 0.0
                          : std::copysign(1.0, x) * math::exp((t1[k] + t2[k]) * 0.049 + out[k]);
    }
}

template <int P>
void asy_all(const double* in, double* out, std::size_t d, double beta) {
    const double denom = exponent_denominator(d);
    for (std::size_t j = 0; j < d; ++j)
        for (int p = 0; p < P; ++p) out[j * P + p] = t_asy_one(in[j * P + p], j, beta, denom);
}

template <int P>
Lanes<P> penalty(const double* x, std::size_t d) {
    Lanes<P> acc = Lanes<P>::fill(-0.0);
    for (std::size_t j = 0; j < d; ++j)
        for (int p = 0; p < P; ++p) acc.v[p] += penalty_term(x[j * P + p]);
    return acc;
}

template <int P>
Lanes<P> sum_sq(const double* z, std::size_t d) {
    Lanes<P> acc = Lanes<P>::fill(-0.0);
    for (std::size_t j = 0; j < d; ++j)
        for (int p = 0; p < P; ++p) acc.v[p] += z[j * P + p] * z[j * P + p];
    return acc;
}

template <int P>
Lanes<P> weighted_sq(const std::vector<double>& w, const double* z, std::size_t d) {
    Lanes<P> acc = Lanes<P>::fill(-0.0);
    for (std::size_t j = 0; j < d; ++j)
        for (int p = 0; p < P; ++p) acc.v[p] += w[j] * (z[j * P + p] * z[j * P + p]);
    return acc;
}

// cos(2 pi z_k) for every entry, into c.
template <int P>
void cos_two_pi(const double* z, double* c, std::size_t d) {
    for (std::size_t k = 0; k < d * P; ++k) c[k] = kTwoPi * z[k];
    cos_n(c, c, whole_vectors(c, d * P));
}

// 10 (n - sum cos(2 pi z_i)) + sum z_i^2, in the stated order; tmp is scratch.
template <int P>
Lanes<P> rastrigin(const double* z, std::size_t d, double* tmp) {
    cos_two_pi<P>(z, tmp, d);
    Lanes<P> cs = Lanes<P>::fill(-0.0), sq = Lanes<P>::fill(-0.0);
    for (std::size_t j = 0; j < d; ++j)
        for (int p = 0; p < P; ++p) {
            const double v = z[j * P + p];
            cs.v[p] += tmp[j * P + p];
            sq.v[p] += v * v;
        }
    Lanes<P> r;
    for (int p = 0; p < P; ++p) {
        double a = static_cast<double>(d);
        a = a - cs.v[p];
        a = a * 10.0;
        r.v[p] = a + sq.v[p];
    }
    return r;
}

template <int P>
Lanes<P> rosenbrock(const double* w, std::size_t d) {
    Lanes<P> acc = Lanes<P>::fill(-0.0);
    for (std::size_t j = 0; j + 1 < d; ++j)
        for (int p = 0; p < P; ++p) {
            const double wi = w[j * P + p];
            const double a = wi - 1.0;
            const double b = wi * wi - w[(j + 1) * P + p];
            acc.v[p] += a * a + 100.0 * (b * b);
        }
    return acc;
}

// Sum over i >= 1 of z_i^2.
template <int P>
Lanes<P> tail_sq(const double* z, std::size_t d) {
    Lanes<P> acc = Lanes<P>::fill(-0.0);
    for (std::size_t j = 1; j < d; ++j)
        for (int p = 0; p < P; ++p) acc.v[p] += z[j * P + p] * z[j * P + p];
    return acc;
}

template <int P>
Lanes<P> weierstrass(const double* z, std::size_t d) {
    static const double kC[12] = {
        kTwoPi * 1.0,       kTwoPi * 3.0,       kTwoPi * 9.0,      kTwoPi * 27.0,
        kTwoPi * 81.0,      kTwoPi * 243.0,     kTwoPi * 729.0,    kTwoPi * 2187.0,
        kTwoPi * 6561.0,    kTwoPi * 19683.0,   kTwoPi * 59049.0,  kTwoPi * 177147.0};
    // The cosines of kLanes / P coordinates a call: 96 values, whether the
    // lanes are eight points or one point's coordinates.
    constexpr std::size_t kSpan = kLanes / P;
    Lanes<P> outer = Lanes<P>::fill(-0.0);
    double c[12 * kLanes];
    for (std::size_t j0 = 0; j0 < d; j0 += kSpan) {
        const std::size_t span = std::min(kSpan, d - j0);
        for (std::size_t t = 0; t < span; ++t)
            for (int p = 0; p < P; ++p) {
                const double a = z[(j0 + t) * P + p] + 0.5;
                for (int k = 0; k < 12; ++k) c[(t * 12 + k) * P + p] = kC[k] * a;
            }
        cos_n(c, c, whole_vectors(c, span * 12 * P));
        for (std::size_t t = 0; t < span; ++t)
            for (int p = 0; p < P; ++p) {
                double inner = -0.0;
                double w = 1.0;
                for (int k = 0; k < 12; ++k) {
                    inner += w * c[(t * 12 + k) * P + p];
                    w *= 0.5;
                }
                outer.v[p] += inner;
            }
    }
    Lanes<P> r;
    const double n = static_cast<double>(d);
    for (int p = 0; p < P; ++p) {
        const double b = outer.v[p] / n + 1.99951171875;
        r.v[p] = 10.0 * (b * b * b);
    }
    return r;
}

template <int P>
Lanes<P> schaffers(const double* z, std::size_t d, double* qs, double* ss) {
    const std::size_t m = (d - 1) * P;
    for (std::size_t j = 0; j + 1 < d; ++j)
        for (int p = 0; p < P; ++p) {
            const double zi = z[j * P + p], zn = z[(j + 1) * P + p];
            const double q = std::sqrt(zn * zn + zi * zi);
            qs[j * P + p] = q;
            ss[j * P + p] = 50.0 * math::pow(q, 0.2);
        }
    sin_n(ss, ss, whole_vectors(ss, m));
    Lanes<P> acc = Lanes<P>::fill(-0.0);
    for (std::size_t j = 0; j + 1 < d; ++j)
        for (int p = 0; p < P; ++p) {
            const double r = std::sqrt(qs[j * P + p]);
            const double s = ss[j * P + p];
            acc.v[p] += s * s * r + r;
        }
    Lanes<P> out;
    const double m1 = static_cast<double>(d - 1);
    for (int p = 0; p < P; ++p) {
        const double a = acc.v[p] / m1;
        out.v[p] = a * a;
    }
    return out;
}

template <int P>
Lanes<P> griewank_rosenbrock(const double* w, std::size_t d, double* ts, double* cs) {
    const std::size_t m = (d - 1) * P;
    for (std::size_t j = 0; j + 1 < d; ++j)
        for (int p = 0; p < P; ++p) {
            const double wi = w[j * P + p];
            const double a = wi - 1.0;
            const double b = wi * wi - w[(j + 1) * P + p];
            ts[j * P + p] = a * a + 100.0 * (b * b);
        }
    cos_n(ts, cs, whole_vectors(ts, m));
    Lanes<P> acc = Lanes<P>::fill(-0.0);
    for (std::size_t j = 0; j + 1 < d; ++j)
        for (int p = 0; p < P; ++p) acc.v[p] += ts[j * P + p] / 4000.0 - cs[j * P + p];
    Lanes<P> out;
    const double f = 10.0 / static_cast<double>(d - 1);
    for (int p = 0; p < P; ++p) out.v[p] = f * acc.v[p] + 10.0;
    return out;
}

// a1: scratch of d entries (one point: the inner sums of all coordinates,
// eight coordinates at a time through the lane kernels, the rest in four
// lanes when it fits).
template <int P>
Lanes<P> katsuura(const double* z, std::size_t d, double* a1) {
    const double n = static_cast<double>(d);
    const double e = 10.0 / math::pow(n, 1.2);
    if constexpr (P == 1) {
        std::size_t j = 0;
        for (; j + kLanes <= d; j += kLanes) katsuura8(z + j, a1 + j);
        if (j < d) {
            // The rest: four lanes when they hold it (one chain of sums),
            // otherwise eight (two chains side by side cost about as much).
            const std::size_t m = d - j;
            double in[kLanes] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, out[kLanes];
            std::copy(z + j, z + d, in);
            if (m <= 4) katsuura4(in, out);
            else katsuura8(in, out);
            std::copy(out, out + m, a1 + j);
        }
    }
    Lanes<P> prod = Lanes<P>::fill(1.0);
    for (std::size_t j = 0; j < d; ++j) {
        double a[P];
        if constexpr (P == kLanes) {
            katsuura8(z + j * P, a);
        } else {
            a[0] = a1[j];
        }
        const double w = static_cast<double>(j + 1);
        for (int p = 0; p < P; ++p) prod.v[p] *= math::pow(1.0 + w * a[p], e);
    }
    Lanes<P> out;
    const double k = 10.0 / (n * n);
    for (int p = 0; p < P; ++p) out.v[p] = prod.v[p] * k - k;
    return out;
}

// Scratch for the evaluation of one block of points: eight lane buffers of
// dim entries of eight lanes each (one point uses them as it likes: the
// Gallagher peaks take eight lanes), on the stack up to a size that covers
// the common dimensions, so that a call allocates nothing more.
class Work {
public:
    explicit Work(std::size_t d) : stride_(d * kLanes) {
        if (8 * stride_ > kOnStack) heap_.resize(8 * stride_);
    }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    double* buf(int k) {
        double* base = heap_.empty() ? stack_ : heap_.data();
        return base + static_cast<std::size_t>(k) * stride_;
    }

private:
    static constexpr std::size_t kOnStack = 8 * 64 * kLanes;  // up to dim 64
    double stack_[kOnStack];
    std::vector<double> heap_;
    std::size_t stride_;
};

// P points, P = 1 or kLanes, from pts[0 .. P-1] into out[0 .. P-1].
template <int P>
void eval_block(const BbobProblem& pb, const double* const* pts, double* out, Work& w) {
    static_assert(P == 1 || P == kLanes, "one point, or a full block");
    const std::size_t d = pb.dim();
    const auto& tb = pb.tables();
    const double* xo = pb.x_opt.data();
    // The points in lanes; one point is read where it is.
    const double* X = pts[0];
    if constexpr (P != 1) {
        double* lanes = w.buf(0);
        for (std::size_t j = 0; j < d; ++j)
            for (int p = 0; p < P; ++p) lanes[j * P + p] = pts[p][j];
        X = lanes;
    }
    double* S = w.buf(1);
    double* A = w.buf(2);
    double* B = w.buf(3);
    double* C = w.buf(4);
    double* T = w.buf(5);
    double* U = w.buf(6);
    auto shift_x = [&] {
        for (std::size_t j = 0; j < d; ++j)
            for (int p = 0; p < P; ++p) S[j * P + p] = X[j * P + p] - xo[j];
    };
    const double dd = static_cast<double>(d);
    Lanes<P> v;
    switch (pb.fid) {
        case 1:
            shift_x();
            v = sum_sq<P>(S, d);
            break;
        case 2:
            shift_x();
            matvec<P>(rotation(pb.r_matrix, tb.r_grouped, tb.r_spread), S, A);
            v = weighted_sq<P>(tb.weight, A, d);
            break;
        case 3:
            shift_x();
            matvec<P>(rotation(pb.r_matrix, tb.r_grouped, tb.r_spread), S, A);
            v = rastrigin<P>(A, d, T);
            break;
        case 4: {
            shift_x();
            osz_all<P>(S, A, d, T, U);
            for (std::size_t j = 0; j < d; ++j)
                for (int p = 0; p < P; ++p) {
                    const double z = A[j * P + p];
                    const double f = (z > 0.0 && j % 2 == 0) ? 10.0 : 1.0;
                    B[j * P + p] = z * tb.lam[j] * f;
                }
            cos_two_pi<P>(B, T, d);
            Lanes<P> cs = Lanes<P>::fill(-0.0), sq = Lanes<P>::fill(-0.0);
            for (std::size_t j = 0; j < d; ++j)
                for (int p = 0; p < P; ++p) {
                    const double q = B[j * P + p];
                    cs.v[p] += T[j * P + p];
                    sq.v[p] += q * q;
                }
            const Lanes<P> pen = penalty<P>(X, d);
            for (int p = 0; p < P; ++p)
                v.v[p] = (dd - cs.v[p]) * 10.0 + sq.v[p] + 100.0 * pen.v[p];
            break;
        }
        case 5: {
            v = Lanes<P>::fill(-0.0);
            for (std::size_t j = 0; j < d; ++j) {
                const double sg = tb.weight[j];
                const double a = 5.0 * std::fabs(sg);
                for (int p = 0; p < P; ++p) {
                    const double x = X[j * P + p];
                    const double wv = x * xo[j] < 25.0 ? x : xo[j];
                    v.v[p] += a - sg * wv;
                }
            }
            break;
        }
        case 6: {
            shift_x();
            matvec<P>(rotation(pb.r_matrix, tb.r_grouped, tb.r_spread), S, A);
            scale_rows<P>(tb.lam, A, d);
            matvec<P>(rotation(pb.q_matrix, tb.q_grouped, tb.q_spread), A, B);
            Lanes<P> acc = Lanes<P>::fill(-0.0);
            for (std::size_t j = 0; j < d; ++j)
                for (int p = 0; p < P; ++p) {
                    const double z = B[j * P + p];
                    const double s = z * xo[j] > 0.0 ? 100.0 : 1.0;
                    const double t = s * z;
                    acc.v[p] += t * t;
                }
            Lanes<P> o;
            osz_all<P>(acc.v, o.v, 1, T, U);
            for (int p = 0; p < P; ++p) v.v[p] = math::pow(o.v[p], 0.9);
            break;
        }
        case 7: {
            shift_x();
            matvec<P>(rotation(pb.r_matrix, tb.r_grouped, tb.r_spread), S, A);
            scale_rows<P>(tb.lam, A, d);
            for (std::size_t k = 0; k < d * P; ++k) {
                const double h = A[k];
                B[k] = std::fabs(h) > 0.5 ? std::floor(h + 0.5) : std::floor(h * 10.0 + 0.5) / 10.0;
            }
            matvec<P>(rotation(pb.q_matrix, tb.q_grouped, tb.q_spread), B, C);
            const Lanes<P> s = weighted_sq<P>(tb.weight, C, d);
            const Lanes<P> pen = penalty<P>(X, d);
            for (int p = 0; p < P; ++p)
                v.v[p] = 0.1 * std::fmax(std::fabs(A[p]) / 1.0e4, s.v[p]) + pen.v[p];
            break;
        }
        case 8:
            shift_x();
            matvec<P>(rotation(pb.r_matrix, tb.r_grouped, tb.r_spread), S, A);
            for (std::size_t k = 0; k < d * P; ++k) A[k] = A[k] + 1.0;
            v = rosenbrock<P>(A, d);
            break;
        case 9:
        case 19: {
            shift_x();
            matvec<P>(rotation(pb.r_matrix, tb.r_grouped, tb.r_spread), S, A);
            const double c = std::max(std::sqrt(dd) * 0.125, 1.0);
            for (std::size_t k = 0; k < d * P; ++k) A[k] = A[k] * c + 1.0;
            v = pb.fid == 9 ? rosenbrock<P>(A, d) : griewank_rosenbrock<P>(A, d, T, U);
            break;
        }
        case 10:
        case 11:
            shift_x();
            matvec<P>(rotation(pb.r_matrix, tb.r_grouped, tb.r_spread), S, A);
            osz_all<P>(A, B, d, T, U);
            if (pb.fid == 10) {
                v = weighted_sq<P>(tb.weight, B, d);
            } else {
                const Lanes<P> t = tail_sq<P>(B, d);
                for (int p = 0; p < P; ++p) v.v[p] = 1.0e6 * (B[p] * B[p]) + t.v[p];
            }
            break;
        case 12: {
            shift_x();
            const Rotation r = rotation(pb.r_matrix, tb.r_grouped, tb.r_spread);
            matvec<P>(r, S, A);
            asy_all<P>(A, B, d, 0.5);
            matvec<P>(r, B, C);
            const Lanes<P> t = tail_sq<P>(C, d);
            for (int p = 0; p < P; ++p) v.v[p] = C[p] * C[p] + 1.0e6 * t.v[p];
            break;
        }
        case 13: {
            shift_x();
            matvec<P>(rotation(pb.r_matrix, tb.r_grouped, tb.r_spread), S, A);
            scale_rows<P>(tb.lam, A, d);
            matvec<P>(rotation(pb.q_matrix, tb.q_grouped, tb.q_spread), A, B);
            const Lanes<P> t = tail_sq<P>(B, d);
            for (int p = 0; p < P; ++p) v.v[p] = B[p] * B[p] + 100.0 * std::sqrt(t.v[p]);
            break;
        }
        case 14: {
            shift_x();
            matvec<P>(rotation(pb.r_matrix, tb.r_grouped, tb.r_spread), S, A);
            Lanes<P> acc = Lanes<P>::fill(-0.0);
            for (std::size_t j = 0; j < d; ++j)
                for (int p = 0; p < P; ++p)
                    acc.v[p] += math::pow(std::fabs(A[j * P + p]), tb.weight[j]);
            for (int p = 0; p < P; ++p) v.v[p] = std::sqrt(acc.v[p]);
            break;
        }
        case 15: {
            shift_x();
            const Rotation r = rotation(pb.r_matrix, tb.r_grouped, tb.r_spread);
            matvec<P>(r, S, A);
            osz_all<P>(A, B, d, T, U);
            asy_all<P>(B, C, d, 0.2);
            matvec<P>(rotation(pb.q_matrix, tb.q_grouped, tb.q_spread), C, A);
            scale_rows<P>(tb.lam, A, d);
            matvec<P>(r, A, B);
            v = rastrigin<P>(B, d, T);
            break;
        }
        case 16: {
            shift_x();
            const Rotation r = rotation(pb.r_matrix, tb.r_grouped, tb.r_spread);
            matvec<P>(r, S, A);
            osz_all<P>(A, B, d, T, U);
            matvec<P>(rotation(pb.q_matrix, tb.q_grouped, tb.q_spread), B, C);
            scale_rows<P>(tb.lam, C, d);
            matvec<P>(r, C, A);
            const Lanes<P> wv = weierstrass<P>(A, d);
            const Lanes<P> pen = penalty<P>(X, d);
            const double f = 10.0 / dd;
            for (int p = 0; p < P; ++p) v.v[p] = wv.v[p] + f * pen.v[p];
            break;
        }
        case 17:
        case 18: {
            shift_x();
            matvec<P>(rotation(pb.r_matrix, tb.r_grouped, tb.r_spread), S, A);
            asy_all<P>(A, B, d, 0.5);
            matvec<P>(rotation(pb.q_matrix, tb.q_grouped, tb.q_spread), B, C);
            scale_rows<P>(tb.lam, C, d);
            const Lanes<P> s = schaffers<P>(C, d, T, U);
            const Lanes<P> pen = penalty<P>(X, d);
            for (int p = 0; p < P; ++p) v.v[p] = s.v[p] + 10.0 * pen.v[p];
            break;
        }
        case 20: {
            // X -> x_hat (S), t = 2|x_opt| (weight table), z_hat (A).
            const double* t = tb.weight.data();
            for (std::size_t j = 0; j < d; ++j) {
                const double sg = 2.0 * sign_of(xo[j]);
                for (int p = 0; p < P; ++p) S[j * P + p] = sg * X[j * P + p];
            }
            for (int p = 0; p < P; ++p) A[p] = S[p];
            for (std::size_t j = 0; j + 1 < d; ++j)
                for (int p = 0; p < P; ++p)
                    A[(j + 1) * P + p] = (S[j * P + p] - t[j]) * 0.25 + S[(j + 1) * P + p];
            for (std::size_t j = 0; j < d; ++j)
                for (int p = 0; p < P; ++p) {
                    const double u = A[j * P + p] - t[j];
                    const double y = tb.lam[j] * u;
                    const double z = (y + t[j]) * 100.0;
                    B[j * P + p] = z;
                    T[j * P + p] = std::sqrt(std::fabs(z));
                }
            sin_n(T, T, whole_vectors(T, d * P));
            Lanes<P> acc = Lanes<P>::fill(-0.0), pen = Lanes<P>::fill(-0.0);
            for (std::size_t j = 0; j < d; ++j)
                for (int p = 0; p < P; ++p) {
                    const double z = B[j * P + p];
                    acc.v[p] += z * T[j * P + p];
                    pen.v[p] += penalty_term(z / 100.0);
                }
            const double den = dd * -100.0;
            for (int p = 0; p < P; ++p)
                v.v[p] = acc.v[p] / den + 4.189828872724339 + 100.0 * pen.v[p];
            break;
        }
        case 21:
        case 22: {
            if constexpr (P != 1) core::fault("internal error: the Gallagher functions take one point at a time");
            if (!pb.gallagher) core::fault("internal error: the Gallagher peaks are missing");
            const GallagherData& g = *pb.gallagher;
            const Rotation r = rotation(pb.r_matrix, tb.r_grouped, tb.r_spread);
            const std::size_t np = std::min({g.peaks.rows, g.weights.size(), g.conditioning.size()});
            double best = -kInf;
            const double two_d = dd + dd;
            // A peak's value w exp(a) is not computed when a + log w is below
            // log best by far more than the two logarithms' and the
            // exponential's rounding (all within an ulp): it could not beat
            // the best. Only once the best is a normal number, so that the
            // margin, relative, covers every rounding.
            double floor = -kInf;
            double a[kLanes];
            for (std::size_t k0 = 0; k0 < np; k0 += kLanes) {
                const std::size_t block = k0 / kLanes;
                peaks8(r.spread.data(), d, X, tb.peaks8.data() + block * d * kLanes,
                       tb.peak_lam8.data() + block * d * kLanes, tb.peak_c4.data() + k0, two_d,
                       S, a);
                const std::size_t m = std::min<std::size_t>(kLanes, np - k0);
                bool improved = false;
                for (std::size_t p = 0; p < m; ++p) {
                    const std::size_t k = k0 + p;
                    if (a[p] + tb.peak_log_w[k] < floor) continue;
                    const double cand = g.weights[k] * math::exp(a[p]);
                    if (cand > best) {
                        best = cand;
                        improved = true;
                    }
                }
                if (improved && best >= 1e-300) floor = math::log(best) - 1e-9;
            }
            const Lanes<P> pen = penalty<P>(X, d);
            Lanes<P> h, o;
            h.v[0] = 10.0 - best;
            osz_all<P>(h.v, o.v, 1, T, U);
            v.v[0] = o.v[0] * o.v[0] + pen.v[0];
            break;
        }
        case 23: {
            shift_x();
            matvec<P>(rotation(pb.r_matrix, tb.r_grouped, tb.r_spread), S, A);
            scale_rows<P>(tb.lam, A, d);
            matvec<P>(rotation(pb.q_matrix, tb.q_grouped, tb.q_spread), A, B);
            const Lanes<P> kv = katsuura<P>(B, d, T);
            const Lanes<P> pen = penalty<P>(X, d);
            for (int p = 0; p < P; ++p) v.v[p] = kv.v[p] + pen.v[p];
            break;
        }
        case 24: {
            // x_hat in S, u = x_hat - 2.5 in A.
            for (std::size_t j = 0; j < d; ++j) {
                const double sg = 2.0 * sign_of(xo[j]);
                for (int p = 0; p < P; ++p) {
                    S[j * P + p] = sg * X[j * P + p];
                    A[j * P + p] = S[j * P + p] - 2.5;
                }
            }
            matvec<P>(rotation(pb.r_matrix, tb.r_grouped, tb.r_spread), A, B);
            scale_rows<P>(tb.lam, B, d);
            matvec<P>(rotation(pb.q_matrix, tb.q_grouped, tb.q_spread), B, C);
            const double sigma = 1.0 - 1.0 / (std::sqrt(dd + 20.0) * 2.0 - 8.2);
            const double mu1 = -std::sqrt(5.25 / sigma);
            Lanes<P> sa = Lanes<P>::fill(-0.0), sb = Lanes<P>::fill(-0.0);
            for (std::size_t j = 0; j < d; ++j)
                for (int p = 0; p < P; ++p) {
                    const double u = A[j * P + p];
                    const double m = S[j * P + p] - mu1;
                    sa.v[p] += u * u;
                    sb.v[p] += m * m;
                }
            cos_two_pi<P>(C, T, d);
            Lanes<P> cs = Lanes<P>::fill(-0.0);
            for (std::size_t j = 0; j < d; ++j)
                for (int p = 0; p < P; ++p) cs.v[p] += T[j * P + p];
            const Lanes<P> pen = penalty<P>(X, d);
            for (int p = 0; p < P; ++p) {
                const double bb = sigma * sb.v[p] + dd;
                v.v[p] = std::fmin(sa.v[p], bb) + (dd - cs.v[p]) * 10.0 + 1.0e4 * pen.v[p];
            }
            break;
        }
        default:
            core::fault("internal error: entered unreachable code");
    }
    for (int p = 0; p < P; ++p) out[p] = v.v[p] + pb.f_opt;
}

// The copy that the products of blocks read: every entry of the row-major
// matrix four times over.
std::vector<double> spread_entries(const Matrix& m) {
    std::vector<double> out(m.data.size() * 4);
    for (std::size_t i = 0; i < m.data.size(); ++i) std::fill_n(out.begin() + i * 4, 4, m.data[i]);
    return out;
}

// The row-grouped copy that one point's products read: for each group of
// four rows (the last one padded with zero rows) and each column j, the
// group's four entries of column j.
std::vector<double> group_rows(const Matrix& m) {
    const std::size_t groups = (m.rows + 3) / 4;
    std::vector<double> out(groups * m.cols * 4, 0.0);
    for (std::size_t i = 0; i < m.rows; ++i)
        for (std::size_t j = 0; j < m.cols; ++j) out[((i / 4) * m.cols + j) * 4 + i % 4] = m(i, j);
    return out;
}

// From which remainder on a partial block is evaluated as a full one (the
// free lanes repeating its last point, their values dropped) rather than
// one point at a time. One point at a time costs about 1.5 to 2 points of a
// block in small dimensions, and 1 to 1.35 in 30 and more, where the products
// across rows fill the vectors nearly as well as the lanes do; the sphere and
// the slope, one chain of dependent sums per point, stay near 1.5 to 2.
std::size_t pad_from(std::uint32_t fid, std::size_t d) {
    if (fid == 1 || fid == 5) return 5;
    if (d <= 12) return 4;
    if (d <= 24) return 6;
    return 7;
}

void eval_pointers(const BbobProblem& pb, const double* const* pts, std::size_t n, double* out,
                   Work& w) {
    std::size_t i = 0;
    // The Gallagher functions always take one point at a time: their lanes
    // are the peaks.
    if (pb.fid != 21 && pb.fid != 22) {
        for (; i + kLanes <= n; i += kLanes) eval_block<kLanes>(pb, pts + i, out + i, w);
        const std::size_t rest = n - i;
        if (rest >= pad_from(pb.fid, pb.dim())) {
            const double* block[kLanes];
            double values[kLanes];
            for (std::size_t p = 0; p < static_cast<std::size_t>(kLanes); ++p)
                block[p] = pts[i + std::min(p, rest - 1)];
            eval_block<kLanes>(pb, block, values, w);
            std::copy(values, values + rest, out + i);
            return;
        }
    }
    for (; i < n; ++i) eval_block<1>(pb, pts + i, out + i, w);
}

}  // namespace

std::string BbobError::display() const {
    switch (kind) {
        case Kind::UnknownFid:
            return "fid " + std::to_string(fid) + " is not implemented yet";
        case Kind::DimTooSmall:
            return "dim must be >= 2";
        case Kind::NotTranslationInvariant:
            return "fid " + std::to_string(fid) +
                   " is not translation-invariant: its formula consumes x_opt directly (beyond a "
                   "coordinate shift), so BbobProblem::recentered cannot move its optimum to the "
                   "domain center without changing the landscape's shape";
    }
    return {};
}

std::string_view BbobProblem::name(std::uint32_t fid) {
    if (fid < 1 || fid > 24) core::fault("internal error: entered unreachable code");
    return kNames[fid - 1];
}

bool BbobProblem::is_translation_invariant(std::uint32_t fid) {
    return fid != 5 && fid != 6 && fid != 20 && fid != 24;
}

core::Result<BbobProblem, BbobError> BbobProblem::make(std::uint32_t fid, std::size_t dim,
                                                       std::uint32_t instance) {
    if (dim < 2) return core::unexpected(BbobError::dim_too_small());
    if (fid < 1 || fid > 24) return core::unexpected(BbobError::unknown_fid(fid));

    BbobProblem pb;
    pb.fid = fid;
    pb.instance = instance;
    core::RngStream rng = core::RngStream::from_master(BBOB_SEED_BASE + fid,
                                                       {static_cast<std::uint64_t>(instance)});
    pb.x_opt.resize(dim);
    for (std::size_t i = 0; i < dim; ++i) {
        const double u = rng.next_f64();
        switch (fid) {
            case 5: pb.x_opt[i] = u < 0.5 ? -5.0 : 5.0; break;
            case 20: pb.x_opt[i] = u < 0.5 ? -2.10484373165 : 2.10484373165; break;
            case 24: pb.x_opt[i] = u < 0.5 ? -1.25 : 1.25; break;
            default: pb.x_opt[i] = u * 8.0 - 4.0; break;
        }
    }
    pb.f_opt = rng.next_f64() * 400.0 - 200.0;
    if (has_r(fid)) pb.r_matrix = rotation_matrix(dim, rng.next_u64());
    if (has_q(fid)) pb.q_matrix = rotation_matrix(dim, rng.next_u64());
    if (fid == 21 || fid == 22) {
        const std::size_t n = fid == 21 ? 101 : 21;
        GallagherData g;
        g.peaks = Matrix(n, dim);
        std::copy(pb.x_opt.begin(), pb.x_opt.end(), g.peaks.row_ptr(0));
        for (std::size_t k = 1; k < n; ++k) {
            double* row = g.peaks.row_ptr(k);
            for (std::size_t i = 0; i < dim; ++i) row[i] = rng.next_f64() * 9.8 - 4.9;
        }
        g.weights.resize(n);
        g.weights[0] = 10.0;
        const double steps = static_cast<double>(n - 2);
        for (std::size_t k = 1; k < n; ++k)
            g.weights[k] = static_cast<double>(k - 1) * 8.0 / steps + 1.1;
        g.conditioning.resize(n);
        g.conditioning[0] = 1000.0;
        for (std::size_t k = 1; k < n; ++k) g.conditioning[k] = math::pow(1000.0, rng.next_f64() * 2.0);
        pb.gallagher = std::move(g);
    }
    auto space = core::SearchSpace::make({core::Block::float_block(-5.0, 5.0, dim)});
    if (!space) core::fault("fixed bounds are valid");
    pb.space_ = std::move(space).value();
    pb.build_tables();
    return pb;
}

void BbobProblem::build_tables() {
    const std::size_t d = dim();
    const double denom = exponent_denominator(d);
    Tables t;
    auto diag = [&](double alpha) {
        std::vector<double> f(d);
        for (std::size_t i = 0; i < d; ++i) f[i] = lambda_factor(alpha, i, denom);
        return f;
    };
    switch (fid) {
        case 2:
        case 10:
            t.weight.resize(d);
            for (std::size_t i = 0; i < d; ++i)
                t.weight[i] = math::pow(1.0e6, static_cast<double>(i) / denom);
            break;
        case 4: case 6: case 13: case 15: case 17: case 20:
            t.lam = diag(10.0);
            break;
        case 5:
            t.weight.resize(d);
            for (std::size_t i = 0; i < d; ++i)
                t.weight[i] = math::pow(10.0, static_cast<double>(i) / denom) * sign_of(x_opt[i]);
            break;
        case 7:
            t.lam = diag(10.0);
            t.weight.resize(d);
            for (std::size_t i = 0; i < d; ++i)
                t.weight[i] = math::pow(10.0, (static_cast<double>(i) * 2.0) / denom);
            break;
        case 14:
            t.weight.resize(d);
            for (std::size_t i = 0; i < d; ++i)
                t.weight[i] = (static_cast<double>(i) * 4.0) / denom + 2.0;
            break;
        case 16: t.lam = diag(0.01); break;
        case 18: t.lam = diag(1000.0); break;
        case 23: case 24: t.lam = diag(100.0); break;
        case 21:
        case 22: {
            if (!gallagher) break;
            const GallagherData& g = *gallagher;
            // Peaks in blocks of eight lanes; the lanes past the last peak
            // repeat peak 0 and their values are never read.
            const std::size_t n = std::min({g.peaks.rows, g.weights.size(), g.conditioning.size()});
            const std::size_t blocks = (n + kLanes - 1) / kLanes;
            t.peaks8.resize(blocks * d * kLanes);
            t.peak_lam8.resize(blocks * d * kLanes);
            t.peak_c4.assign(blocks * kLanes, 1.0);  // whole blocks; the free lanes unread
            for (std::size_t slot = 0; slot < blocks * kLanes; ++slot) {
                const std::size_t k = slot < n ? slot : 0;
                const std::size_t block = slot / kLanes, lane = slot % kLanes;
                for (std::size_t i = 0; i < d; ++i) {
                    const std::size_t at = (block * d + i) * kLanes + lane;
                    t.peaks8[at] = g.peaks(k, i);
                    t.peak_lam8[at] = lambda_factor(g.conditioning[k], i, denom);
                }
            }
            t.peak_log_w.resize(n);
            for (std::size_t k = 0; k < n; ++k) {
                t.peak_c4[k] = math::pow(g.conditioning[k], 0.25);
                t.peak_log_w[k] = math::log(g.weights[k]);
            }
            break;
        }
        default:
            break;
    }
    if (fid == 20) {
        t.weight.resize(d);
        for (std::size_t i = 0; i < d; ++i) t.weight[i] = 2.0 * std::fabs(x_opt[i]);
    }
    if (r_matrix) t.r_grouped = group_rows(*r_matrix);
    if (q_matrix) t.q_grouped = group_rows(*q_matrix);
    if (r_matrix) t.r_spread = spread_entries(*r_matrix);
    if (q_matrix) t.q_spread = spread_entries(*q_matrix);
    tables_ = std::move(t);
}

core::Result<BbobProblem, BbobError> BbobProblem::recentered() && {
    if (!is_translation_invariant(fid)) return core::unexpected(BbobError::not_translation_invariant(fid));
    const core::Block& b = core::at(space_.blocks(), 0);
    if (b.kind != core::BlockKind::Float)
        core::fault(
            "internal error: entered unreachable code: BbobProblem's space is always a single "
            "Float block by construction, got " + b.debug());
    const double c = (b.flo + b.fhi) * 0.5;
    std::fill(x_opt.begin(), x_opt.end(), c);
    if (gallagher) std::copy(x_opt.begin(), x_opt.end(), gallagher->peaks.row_ptr(0));
    build_tables();
    return std::move(*this);
}

double BbobProblem::eval_one(std::span<const double> x) const {
    if (x.size() != dim()) return kInf;
    const double* p = x.data();
    double out = 0.0;
    Work w(dim());
    eval_pointers(*this, &p, 1, &out, w);
    return out;
}

// The points are handed to the kernels a chunk of pointers at a time (a whole
// number of blocks), so that no list of them is allocated.
constexpr std::size_t kChunk = 16 * kLanes;

void BbobProblem::eval_points(std::span<const double> points, std::span<double> out) const {
    const std::size_t d = dim();
    const std::size_t n = out.size();
    if (points.size() != n * d) core::fault("eval_points: points and values differ in count");
    Work w(d);
    const double* ptrs[kChunk];
    for (std::size_t at = 0; at < n; at += kChunk) {
        const std::size_t m = std::min(kChunk, n - at);
        for (std::size_t k = 0; k < m; ++k) ptrs[k] = points.data() + (at + k) * d;
        eval_pointers(*this, ptrs, m, out.data() + at, w);
    }
}

std::vector<double> BbobProblem::evaluate_batch(std::span<const core::Genotype> batch) const {
    std::vector<double> out(batch.size(), kInf);
    if (batch.empty()) return out;
    Work w(dim());
    const double* ptrs[kChunk];
    std::size_t where[kChunk];
    double values[kChunk];
    std::size_t m = 0;
    auto flush = [&] {
        eval_pointers(*this, ptrs, m, values, w);
        for (std::size_t k = 0; k < m; ++k) out[where[k]] = values[k];
        m = 0;
    };
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const core::BlockValues& b = core::at(batch[i], 0);
        if (b.kind() != core::BlockKind::Float) continue;
        const std::vector<double>& x = b.as_float();
        if (x.size() != dim()) continue;
        ptrs[m] = x.data();
        where[m] = i;
        if (++m == kChunk) flush();
    }
    if (m > 0) flush();
    return out;
}

// ---------------------------------------------------------------------------
// Base functions, one point at a time

namespace bbob {

namespace {
double sum_cos_two_pi(std::span<const double> z) {
    double cs = -0.0;
    for (double v : z) cs += cos1(kTwoPi * v);
    return cs;
}
}  // namespace

double rastrigin(std::span<const double> z) {
    const double cs = sum_cos_two_pi(z);
    double sq = -0.0;
    for (double v : z) sq += v * v;
    double a = static_cast<double>(z.size());
    a = a - cs;
    a = a * 10.0;
    return a + sq;
}

double buche_rastrigin(std::span<const double> z) {
    const double denom = exponent_denominator(z.size());
    double cs = -0.0, sq = -0.0;
    for (std::size_t i = 0; i < z.size(); ++i) {
        const double f = (z[i] > 0.0 && i % 2 == 0) ? 10.0 : 1.0;
        const double p = z[i] * lambda_factor(10.0, i, denom) * f;
        cs += cos1(kTwoPi * p);
        sq += p * p;
    }
    return (static_cast<double>(z.size()) - cs) * 10.0 + sq;
}

double linear_slope(std::span<const double> x, std::span<const double> x_opt) {
    const double denom = exponent_denominator(x.size());
    const std::size_t n = std::min(x.size(), x_opt.size());
    double acc = -0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double sg = math::pow(10.0, static_cast<double>(i) / denom) * sign_of(x_opt[i]);
        const double w = x[i] * x_opt[i] < 25.0 ? x[i] : x_opt[i];
        acc += 5.0 * std::fabs(sg) - sg * w;
    }
    return acc;
}

double attractive_sector(std::span<const double> z, std::span<const double> x_opt) {
    const std::size_t n = std::min(z.size(), x_opt.size());
    double a = -0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = (z[i] * x_opt[i] > 0.0 ? 100.0 : 1.0) * z[i];
        a += t * t;
    }
    return math::pow(t_osz_one(a), 0.9);
}

double step_ellipsoidal(std::span<const double> z, double zhat0) {
    const double denom = exponent_denominator(z.size());
    double acc = -0.0;
    for (std::size_t i = 0; i < z.size(); ++i)
        acc += math::pow(10.0, (static_cast<double>(i) * 2.0) / denom) * (z[i] * z[i]);
    return 0.1 * std::fmax(std::fabs(zhat0) / 1.0e4, acc);
}

double different_powers(std::span<const double> z) {
    const double denom = exponent_denominator(z.size());
    double acc = -0.0;
    for (std::size_t i = 0; i < z.size(); ++i)
        acc += math::pow(std::fabs(z[i]), (static_cast<double>(i) * 4.0) / denom + 2.0);
    return z.empty() ? -0.0 : std::sqrt(acc);
}

namespace {
double tail_sum_sq(std::span<const double> z) {
    double acc = -0.0;
    for (std::size_t i = 1; i < z.size(); ++i) acc += z[i] * z[i];
    return acc;
}
}  // namespace

double discus(std::span<const double> z) {
    const double z0 = core::at(z, 0);
    return 1.0e6 * (z0 * z0) + tail_sum_sq(z);
}

double bent_cigar(std::span<const double> z) {
    const double z0 = core::at(z, 0);
    return z0 * z0 + 1.0e6 * tail_sum_sq(z);
}

double sharp_ridge(std::span<const double> z) {
    const double z0 = core::at(z, 0);
    return z0 * z0 + 100.0 * std::sqrt(tail_sum_sq(z));
}

double weierstrass(std::span<const double> z) {
    double outer = -0.0;
    for (double v : z) {
        const double a = v + 0.5;
        double inner = -0.0, w = 1.0, three_k = 1.0;
        for (int k = 0; k < 12; ++k) {
            inner += w * cos1((kTwoPi * three_k) * a);
            w *= 0.5;
            three_k *= 3.0;
        }
        outer += inner;
    }
    const double b = outer / static_cast<double>(z.size()) + 1.99951171875;
    return 10.0 * (b * b * b);
}

double griewank_rosenbrock(std::span<const double> w) {
    double acc = -0.0;
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        const double a = w[i] - 1.0;
        const double b = w[i] * w[i] - w[i + 1];
        const double t = a * a + 100.0 * (b * b);
        acc += t / 4000.0 - cos1(t);
    }
    return (10.0 / static_cast<double>(w.size() - 1)) * acc + 10.0;
}

std::vector<double> apply2(const BbobProblem& problem, std::span<const double> x) {
    const std::vector<double> a = bbob::apply(need(problem.r_matrix), shift(x, problem.x_opt));
    const double denom = exponent_denominator(a.size());
    std::vector<double> b(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) b[i] = lambda_factor(10.0, i, denom) * a[i];
    return bbob::apply(need(problem.q_matrix), b);
}

}  // namespace bbob

}  // namespace movra::problems
