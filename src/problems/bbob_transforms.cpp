#include "problems/bbob_transforms.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/dist.hpp"
#include "core/rng.hpp"

namespace movra::problems::bbob {

namespace {

#pragma GCC diagnostic ignored "-Wpsabi"  // the vector types never cross a call boundary
typedef double V4 __attribute__((vector_size(32), aligned(8)));
typedef long long I4 __attribute__((vector_size(32), aligned(8)));

[[gnu::always_inline]] inline V4 splat(double x) { return V4{x, x, x, x}; }

// pi/2 = A + B + C + D to about 140 bits; A, B and C have 27 significant bits
// so that n * A, n * B and n * C are exact for |n| < 2^26.
constexpr double kPio2A = 0x1.921fb54p+0;
constexpr double kPio2B = 0x1.10b461p-30;
constexpr double kPio2C = 0x1.a626330p-58;
constexpr double kPio2D = 0x1.45c06e0e68948p-86;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kRoundMagic = 0x1.8p+52;  // 1.5 * 2^52
constexpr double kReduceLimit = 1.0e8;     // |n| stays below 2^26

constexpr double kS1 = -1.66666666666666324348e-01, kS2 = 8.33333333332248946124e-03,
                 kS3 = -1.98412698298579493134e-04, kS4 = 2.75573137070700676789e-06,
                 kS5 = -2.50507602534068634195e-08, kS6 = 1.58969099521155010221e-10;
constexpr double kC1 = 4.16666666666666019037e-02, kC2 = -1.38888888888741095749e-03,
                 kC3 = 2.48015872894767294178e-05, kC4 = -2.75573143513906633035e-07,
                 kC5 = 2.08757232129817482790e-09, kC6 = -1.13596475577881948265e-11;

// x = n pi/2 + (hi + lo), |hi + lo| <= about pi/4; q = n mod 4.
[[gnu::always_inline]] inline void reduce(V4 x, V4& hi, V4& lo, I4& q) {
    const V4 t = x * splat(kTwoOverPi) + splat(kRoundMagic);
    const V4 n = t - splat(kRoundMagic);
    q = (I4)t & 3;
    const V4 d1 = x - n * splat(kPio2A);  // exact
    const V4 nb = n * splat(kPio2B);
    V4 s2 = d1 - nb;
    V4 bb = s2 - d1;
    const V4 e2 = (d1 - (s2 - bb)) + (-nb - bb);
    const V4 nc = n * splat(kPio2C);
    const V4 s3 = s2 - nc;
    bb = s3 - s2;
    const V4 e3 = (s2 - (s3 - bb)) + (-nc - bb);
    const V4 tail = (e2 + e3) - n * splat(kPio2D);
    hi = s3 + tail;
    lo = tail - (hi - s3);
}

[[gnu::always_inline]] inline V4 sin_kernel(V4 x, V4 y) {
    const V4 z = x * x;
    const V4 v = z * x;
    const V4 r = splat(kS2) + z * (splat(kS3) + z * (splat(kS4) + z * (splat(kS5) + z * splat(kS6))));
    return x - ((z * (splat(0.5) * y - v * r) - y) - v * splat(kS1));
}

[[gnu::always_inline]] inline V4 cos_kernel(V4 x, V4 y) {
    const V4 z = x * x;
    const V4 w2 = z * z;
    const V4 r = z * (splat(kC1) + z * (splat(kC2) + z * splat(kC3))) +
                 w2 * w2 * (splat(kC4) + z * (splat(kC5) + z * splat(kC6)));
    const V4 hz = splat(0.5) * z;
    const V4 w = splat(1.0) - hz;
    return w + (((splat(1.0) - w) - hz) + (z * r - x * y));
}

// cos: quadrant q gives cos, -sin, -cos, sin of the remainder; sin: sin, cos,
// -sin, -cos. `shift` is 1 for cos, 0 for sin.
template <int Shift>
[[gnu::always_inline]] inline V4 sincos4(V4 x) {
    V4 hi, lo;
    I4 q;
    reduce(x, hi, lo, q);
    const V4 s = sin_kernel(hi, lo);
    const V4 c = cos_kernel(hi, lo);
    const I4 qq = q + Shift;
    const I4 use_cos = (qq & 1) != 0;
    const I4 negate = (qq & 2) != 0;
    const I4 bits = ((I4)c & use_cos) | ((I4)s & ~use_cos);
    const I4 sign = negate & (I4)splat(-0.0);
    return (V4)(bits ^ sign);
}

template <int Shift>
[[gnu::always_inline]] inline void sincos_block(const double* src, double* dst) {
    V4 v;
    std::memcpy(&v, src, sizeof v);
    V4 r = sincos4<Shift>(v);
    if constexpr (Shift == 0) {
        // sin(+-0) = +-0 exactly.
        const I4 zero = v == splat(0.0);
        r = (V4)(((I4)v & zero) | ((I4)r & ~zero));
    }
    double rv[4], vv[4];
    std::memcpy(rv, &r, sizeof r);
    std::memcpy(vv, &v, sizeof v);
    // Out of the reduction's range (or inf, NaN): the library function.
    for (int l = 0; l < 4; ++l)
        if (!(std::fabs(vv[l]) < kReduceLimit)) rv[l] = Shift ? std::cos(vv[l]) : std::sin(vv[l]);
    std::memcpy(dst, rv, sizeof rv);
}

template <int Shift>
[[gnu::always_inline]] inline void sincos_n_body(const double* x, double* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) sincos_block<Shift>(x + i, out + i);
    if (i < n) {
        double in4[4] = {0.0, 0.0, 0.0, 0.0}, out4[4];
        for (std::size_t k = i; k < n; ++k) in4[k - i] = x[k];
        sincos_block<Shift>(in4, out4);
        for (std::size_t k = i; k < n; ++k) out[k] = out4[k - i];
    }
}

void sin_n_base(const double* x, double* out, std::size_t n) { sincos_n_body<0>(x, out, n); }
void cos_n_base(const double* x, double* out, std::size_t n) { sincos_n_body<1>(x, out, n); }

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2"))) void sin_n_avx2(const double* x, double* out, std::size_t n) {
    sincos_n_body<0>(x, out, n);
}
__attribute__((target("avx2"))) void cos_n_avx2(const double* x, double* out, std::size_t n) {
    sincos_n_body<1>(x, out, n);
}
#endif

}  // namespace

namespace {
std::atomic<bool> g_wide_allowed{true};

bool wide_detected() {
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
#else
    return false;
#endif
}
}  // namespace

bool wide_vectors() { return g_wide_allowed.load(std::memory_order_relaxed) && wide_detected(); }

void allow_wide_vectors(bool allowed) { g_wide_allowed.store(allowed, std::memory_order_relaxed); }

void sin_n(const double* x, double* out, std::size_t n) {
#if defined(__GNUC__) && defined(__x86_64__)
    if (wide_vectors()) return sin_n_avx2(x, out, n);
#endif
    sin_n_base(x, out, n);
}

void cos_n(const double* x, double* out, std::size_t n) {
#if defined(__GNUC__) && defined(__x86_64__)
    if (wide_vectors()) return cos_n_avx2(x, out, n);
#endif
    cos_n_base(x, out, n);
}

double sin1(double x) {
    double r;
    sin_n(&x, &r, 1);
    return r;
}
double cos1(double x) {
    double r;
    cos_n(&x, &r, 1);
    return r;
}

Matrix rotation_matrix(std::size_t dim, std::uint64_t seed) {
    core::RngStream rng = core::RngStream::from_master(seed, {0});
    const core::Distribution normal = core::Distribution::gaussian(0.0, 1.0);
    Matrix m(dim, dim);
    for (std::size_t i = 0; i < dim; ++i) {
        const std::vector<double> row = normal.sample_n(rng, dim);
        std::copy(row.begin(), row.end(), m.row_ptr(i));
    }
    for (std::size_t i = 0; i < dim; ++i) {
        double* ri = m.row_ptr(i);
        for (std::size_t j = 0; j < i; ++j) {
            const double* rj = m.row_ptr(j);
            double d = -0.0;
            for (std::size_t c = 0; c < dim; ++c) d += ri[c] * rj[c];
            for (std::size_t c = 0; c < dim; ++c) ri[c] = ri[c] - rj[c] * d;
        }
        double ss = -0.0;
        for (std::size_t c = 0; c < dim; ++c) ss += ri[c] * ri[c];
        const double norm = std::sqrt(ss);
        for (std::size_t c = 0; c < dim; ++c) ri[c] = ri[c] / norm;
    }
    return m;
}

std::vector<double> apply(const Matrix& m, std::span<const double> x) {
    const std::size_t n = std::min(m.cols, x.size());
    std::vector<double> out(m.rows);
    for (std::size_t i = 0; i < m.rows; ++i) {
        const double* row = m.row_ptr(i);
        double acc = -0.0;
        for (std::size_t j = 0; j < n; ++j) acc += row[j] * x[j];
        out[i] = acc;
    }
    return out;
}

std::vector<double> shift(std::span<const double> x, std::span<const double> x_opt) {
    const std::size_t n = std::min(x.size(), x_opt.size());
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = x[i] - x_opt[i];
    return out;
}

std::vector<double> t_osz(std::span<const double> x) {
    std::vector<double> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = t_osz_one(x[i]);
    return out;
}

std::vector<double> t_asy(std::span<const double> x, double beta) {
    const double denom = exponent_denominator(x.size());
    std::vector<double> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = t_asy_one(x[i], i, beta, denom);
    return out;
}

std::vector<double> lambda_alpha(std::span<const double> x, double alpha) {
    const double denom = exponent_denominator(x.size());
    std::vector<double> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = lambda_factor(alpha, i, denom) * x[i];
    return out;
}

double boundary_penalty(std::span<const double> x) {
    double acc = -0.0;
    for (double v : x) acc += penalty_term(v);
    return acc;
}

}  // namespace movra::problems::bbob
