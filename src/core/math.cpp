/*
 * Vectorised sine and cosine over arrays of doubles, four lanes at a time, with the same
 * arithmetic for every lane. `sin_n` and `cos_n` choose between the baseline and AVX2 builds of
 * one shared template body at each call; that choice depends on a runtime flag and on CPU
 * detection that runs once. Each block of four is reduced by pi/2, both polynomial kernels are
 * evaluated, and the quadrant picks and signs one result. Lanes beyond the reduction limit fall
 * back to the library functions in `math.hpp`.
 */
#include "core/math.hpp"

#include <atomic>
#include <cstring>

namespace movra::core::math {

namespace {

#pragma GCC diagnostic ignored "-Wpsabi"  // the vector types never cross a call boundary
// Unaligned four-double vector; aligned(8) lets memcpy fill it from any double array.
typedef double V4 __attribute__((vector_size(32), aligned(8)));
// Lane-matching integer vector for bit masks; a vector comparison yields all ones (-1) per true
// lane and 0 per false lane.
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
    // Adding 1.5 * 2^52 rounds x * 2/pi to the nearest integer and leaves that integer in the low
    // mantissa bits. Reinterpreting `t` as integers and masking with 3 therefore gives n mod 4,
    // and subtracting the magic back gives n as a double.
    const V4 t = x * splat(kTwoOverPi) + splat(kRoundMagic);
    const V4 n = t - splat(kRoundMagic);
    q = (I4)t & 3;
    const V4 d1 = x - n * splat(kPio2A);  // exact
    const V4 nb = n * splat(kPio2B);
    // Two error-free subtractions follow: each `e` recovers exactly what rounding lost in `s2` or
    // `s3`, so the remainder stays exact beyond double precision.
    V4 s2 = d1 - nb;
    V4 bb = s2 - d1;
    const V4 e2 = (d1 - (s2 - bb)) + (-nb - bb);
    const V4 nc = n * splat(kPio2C);
    const V4 s3 = s2 - nc;
    bb = s3 - s2;
    const V4 e3 = (s2 - (s3 - bb)) + (-nc - bb);
    const V4 tail = (e2 + e3) - n * splat(kPio2D);
    // `hi` is the rounded remainder and `lo` is what that rounding dropped; the kernels take both
    // as x + y.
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
    // Example: cos with q = 1 gives qq = 2, so use_cos is false and negate is true, giving -sin of
    // the remainder.
    const I4 use_cos = (qq & 1) != 0;
    const I4 negate = (qq & 2) != 0;
    const I4 bits = ((I4)c & use_cos) | ((I4)s & ~use_cos);
    // Only the sign bit of -0.0 is set, so the XOR below flips the sign of negated lanes and
    // leaves their other bits untouched.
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
        // The input's own bits pass through for zero lanes, which keeps the sign of a negative
        // zero.
        r = (V4)(((I4)v & zero) | ((I4)r & ~zero));
    }
    double rv[4], vv[4];
    std::memcpy(rv, &r, sizeof r);
    std::memcpy(vv, &v, sizeof v);
    // Out of the reduction's range (or inf, NaN): the library function.
    for (int l = 0; l < 4; ++l)
        if (!(std::fabs(vv[l]) < kReduceLimit)) rv[l] = Shift ? math::cos(vv[l]) : math::sin(vv[l]);
    std::memcpy(dst, rv, sizeof rv);
}

template <int Shift>
[[gnu::always_inline]] inline void sincos_n_body(const double* x, double* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) sincos_block<Shift>(x + i, out + i);
    if (i < n) {
        // Zero padding fills the unused lanes; lanes do not affect each other, and only the first
        // n - i results are copied out, so nothing past `out[n-1]` is written. The input is copied
        // before any output is written, so `out` may equal `x`.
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
    // A function-local static is initialised once, even when several threads make the first call
    // together.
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

// Relaxed ordering suffices because the flag publishes no other data.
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
    // A single value takes the padded tail path of a four-lane block.
    sin_n(&x, &r, 1);
    return r;
}
double cos1(double x) {
    double r;
    cos_n(&x, &r, 1);
    return r;
}

}  // namespace movra::core::math
