#include "components/cma_es/linalg.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>

#include "core/fault.hpp"
#include "core/math.hpp"
#include "core/vec4.hpp"

namespace movra::components::linalg {

namespace {

constexpr int kMaxSweeps = 100;
constexpr double kRotateAbove = 1e-14;
constexpr double kConverged = 1e-12;

[[noreturn]] void not_square() { core::fault("Matrix must be square"); }
[[noreturn]] void dimension_mismatch() { core::fault("Dimension mismatch"); }

// The rotation that zeroes the pivot x between diagonal entries P and Q.
struct Rotation {
    double c, s;
};

inline Rotation rotation(double x, double P, double Q) {
    const double theta = (Q - P) / (x + x);
    const double root = std::sqrt(theta * theta + 1.0);
    const double t = theta >= 0.0 ? 1.0 / (theta + root) : -1.0 / (root - theta);
    const double c = 1.0 / std::sqrt(t * t + 1.0);
    return {c, t * c};
}

// The new diagonal pair after the rotation of pivot x.
inline void rotate_diagonal(double& P, double& Q, double x, Rotation r) {
    const double p = P, q = Q;
    const double g = ((r.s + r.s) * r.c) * x;
    P = r.s * r.s * q + (r.c * r.c * p - g);
    Q = r.c * r.c * q + (g + r.s * r.s * p);
}

// Indices 0..n-1 by ascending value, stable; NaN values last.
std::vector<std::size_t> ascending(const std::vector<double>& v) {
    std::vector<std::size_t> idx(v.size());
    std::iota(idx.begin(), idx.end(), std::size_t{0});
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t i, std::size_t j) {
        const double a = v[i], b = v[j];
        if (std::isnan(a)) return false;
        if (std::isnan(b)) return true;
        return a < b;
    });
    return idx;
}

// Eigenvalues from the diagonal of the rotated n-by-n `a`, sorted, with the
// eigenvector rows `vt` (row i belongs to diagonal entry i) put in the same
// order.
FlatEigen sorted(const std::vector<double>& a, const std::vector<double>& vt, std::size_t n) {
    std::vector<double> diag(n);
    for (std::size_t i = 0; i < n; ++i) diag[i] = a[i * n + i];
    const std::vector<std::size_t> idx = ascending(diag);
    FlatEigen out;
    out.n = n;
    out.values.resize(n);
    out.vectors.resize(n * n);
    for (std::size_t m = 0; m < n; ++m) {
        out.values[m] = diag[idx[m]];
        std::memcpy(&out.vectors[m * n], &vt[idx[m] * n], n * sizeof(double));
    }
    return out;
}

std::vector<double> identity(std::size_t n) {
    std::vector<double> id(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) id[i * n + i] = 1.0;
    return id;
}

bool exactly_symmetric(std::span<const double> a, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (std::bit_cast<std::uint64_t>(a[i * n + j]) != std::bit_cast<std::uint64_t>(a[j * n + i]))
                return false;
    return true;
}

// Wide-vector kernels ------------------------------------------------------
//
// Within one rotation the entries of the two rotated rows are independent of
// each other, so they are updated four at a time; every entry goes through
// exactly the multiplications and additions of the element-by-element loop
// (no contraction, no reassociation), so the bits do not depend on the
// vector width.

#pragma GCC diagnostic ignored "-Wpsabi"  // the vector type never crosses a call boundary
using core::load4;
using core::splat4;
using core::store4;
using core::V4;
typedef long long I4 __attribute__((vector_size(32), aligned(8)));


// a := c*a - s*b and b := c*b + s*a, entry by entry over n entries.
[[gnu::always_inline]] inline void rotate_pair(double* __restrict a, double* __restrict b, std::size_t n,
                                               Rotation r) {
    const V4 c = splat4(r.c), s = splat4(r.s);
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const V4 u = load4(a + k), w = load4(b + k);
        store4(a + k, c * u - s * w);
        store4(b + k, c * w + s * u);
    }
    for (; k < n; ++k) {
        const double u = a[k], w = b[k];
        a[k] = r.c * u - r.s * w;
        b[k] = r.c * w + r.s * u;
    }
}

// rotate_pair, with b's entry k taken from col[k * stride] wherever stamp[k]
// is above s (that copy is the current one), else from b itself. `col` may
// point into a or b: its entries there lie in the group of four being read or
// a later one, and each group is read whole before it is written.
[[gnu::always_inline]] inline void rotate_pair_fetching(double* a, double* b,
                                                        const double* col, std::size_t stride,
                                                        const std::uint64_t* stamp, std::uint64_t s,
                                                        std::size_t n, Rotation r) {
    const V4 c = splat4(r.c), sn = splat4(r.s);
    const auto s4 = static_cast<long long>(s);
    const I4 since = {s4, s4, s4, s4};
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        I4 st;
        std::memcpy(&st, stamp + k, sizeof st);
        const I4 later = st > since;
        const V4 fresh = {col[k * stride], col[(k + 1) * stride], col[(k + 2) * stride], col[(k + 3) * stride]};
        const V4 w = (V4)(((I4)fresh & later) | ((I4)load4(b + k) & ~later));
        const V4 u = load4(a + k);
        store4(a + k, c * u - sn * w);
        store4(b + k, c * w + sn * u);
    }
    for (; k < n; ++k) {
        const double u = a[k];
        const double w = stamp[k] > s ? col[k * stride] : b[k];
        a[k] = r.c * u - r.s * w;
        b[k] = r.c * w + r.s * u;
    }
}

// The sweeps on an exactly symmetric matrix. A rotation of (p, q) changes
// rows p and q and columns p and q; only the rows are written, as whole
// rows. Each row carries the stamp of the last rotation that wrote it, and
// entry (i, k) is current in whichever of rows i and k was written later (in
// both when neither was written, or both by the same rotation). Before a
// rotation, rows p and q fetch their entries whose current copy sits in a
// later row; the column writes are never made. The eigenvector matrix is
// kept transposed (`vt`, row k is column k of V), so its rotations are whole
// rows too.
[[gnu::always_inline]] inline void fetch_row(const double* M, double* row, std::size_t i,
                                             const std::uint64_t* stamp, std::uint64_t clock, std::size_t n) {
    const std::uint64_t s = stamp[i];
    if (s == clock) return;  // written by the last rotation: nothing is later
    for (std::size_t k = 0; k < n; ++k)
        if (stamp[k] > s) row[k] = M[k * n + i];
}

[[gnu::always_inline]] inline void sweeps_symmetric_body(double* M, double* vt, std::uint64_t* stamp,
                                                         std::size_t n) {
    std::uint64_t clock = 0;
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
        double off = 0.0;
        for (std::size_t p = 0; p + 1 < n; ++p) {
            double* rp = M + p * n;
            for (std::size_t q = p + 1; q < n; ++q) {
                double* rq = M + q * n;
                const double x = stamp[p] >= stamp[q] ? rp[q] : rq[p];
                if (std::fabs(x) > kRotateAbove) {
                    fetch_row(M, rp, p, stamp, clock, n);
                    double P = rp[p], Q = rq[q];
                    const Rotation r = rotation(x, P, Q);
                    // Entries p and q of the two rows come out wrong here and
                    // are set below.
                    if (stamp[q] == clock) rotate_pair(rp, rq, n, r);
                    else rotate_pair_fetching(rp, rq, M + q, n, stamp, stamp[q], n, r);
                    rotate_diagonal(P, Q, x, r);
                    rp[p] = P;
                    rq[q] = Q;
                    rp[q] = 0.0;
                    rq[p] = 0.0;
                    rotate_pair(vt + p * n, vt + q * n, n, r);
                    ++clock;
                    stamp[p] = stamp[q] = clock;
                }
                off = off + x * x;
            }
        }
        if (std::sqrt(off) < kConverged) break;
    }
}

void sweeps_symmetric_base(double* A, double* vt, std::uint64_t* stamp, std::size_t n) {
    sweeps_symmetric_body(A, vt, stamp, n);
}

[[gnu::always_inline]] inline void mat_vec_columns_body(const double* cols, const double* v, double* out,
                                                        std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        const double* col = cols + j * n;
        const double vj = v[j];
        const V4 vv = splat4(vj);
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) store4(out + i, load4(col + i) * vv + load4(out + i));
        for (; i < n; ++i) out[i] = col[i] * vj + out[i];
    }
}

void mat_vec_columns_base(const double* cols, const double* v, double* out, std::size_t n) {
    mat_vec_columns_body(cols, v, out, n);
}

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2"))) void sweeps_symmetric_avx2(double* A, double* vt, std::uint64_t* stamp,
                                                            std::size_t n) {
    sweeps_symmetric_body(A, vt, stamp, n);
}
__attribute__((target("avx2"))) void mat_vec_columns_avx2(const double* cols, const double* v, double* out,
                                                         std::size_t n) {
    mat_vec_columns_body(cols, v, out, n);
}
#endif

// The diagonal of `A` is current when this returns; the rest is not.
void sweeps_symmetric(double* A, double* vt, std::size_t n) {
    std::vector<std::uint64_t> stamp(n, 0);
#if defined(__GNUC__) && defined(__x86_64__)
    if (core::math::wide_vectors()) return sweeps_symmetric_avx2(A, vt, stamp.data(), n);
#endif
    sweeps_symmetric_base(A, vt, stamp.data(), n);
}

// The element-by-element sweeps on any square matrix: the column entries are
// read from the columns, written there and then mirrored into the rows.
void sweeps_plain(std::vector<double>& A, std::vector<double>& V, std::size_t n) {
    auto a = [&](std::size_t i, std::size_t j) -> double& { return A[i * n + j]; };
    auto v = [&](std::size_t i, std::size_t j) -> double& { return V[i * n + j]; };
    for (int sweep = 0; sweep < kMaxSweeps && n > 1; ++sweep) {
        double off = 0.0;
        for (std::size_t p = 0; p + 1 < n; ++p) {
            for (std::size_t q = p + 1; q < n; ++q) {
                const double x = a(p, q);
                if (std::fabs(x) > kRotateAbove) {
                    const Rotation r = rotation(x, a(p, p), a(q, q));
                    for (std::size_t k = 0; k < n; ++k) {
                        if (k == p || k == q) continue;
                        const double u = a(k, p), w = a(k, q);
                        a(k, p) = r.c * u - r.s * w;
                        a(k, q) = r.c * w + r.s * u;
                        a(p, k) = a(k, p);
                        a(q, k) = a(k, q);
                    }
                    rotate_diagonal(a(p, p), a(q, q), x, r);
                    a(p, q) = 0.0;
                    a(q, p) = 0.0;
                    for (std::size_t k = 0; k < n; ++k) {
                        const double u = v(k, p), w = v(k, q);
                        v(k, p) = r.c * u - r.s * w;
                        v(k, q) = r.s * u + r.c * w;
                    }
                }
                off = off + x * x;
            }
        }
        if (std::sqrt(off) < kConverged) break;
    }
}

void check_flat(std::span<const double> a, std::size_t n) {
    if (a.size() != n * n) not_square();
}

}  // namespace

FlatEigen eigh_jacobi_reference(std::span<const double> a, std::size_t n) {
    check_flat(a, n);
    std::vector<double> A(a.begin(), a.end());
    std::vector<double> V = identity(n);
    sweeps_plain(A, V, n);
    // Rows of the transpose: row k holds column k of V.
    std::vector<double> vt(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) vt[j * n + i] = V[i * n + j];
    return sorted(A, vt, n);
}

FlatEigen eigh_jacobi_flat(std::span<const double> a, std::size_t n) {
    check_flat(a, n);
    if (!exactly_symmetric(a, n)) return eigh_jacobi_reference(a, n);
    std::vector<double> A(a.begin(), a.end());
    std::vector<double> vt = identity(n);
    if (n > 1) sweeps_symmetric(A.data(), vt.data(), n);
    return sorted(A, vt, n);
}

Eigen eigh_jacobi(const core::F64Matrix& a) {
    const std::size_t n = a.size();
    std::vector<double> flat(n * n);
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i].size() != n) not_square();
        std::copy(a[i].begin(), a[i].end(), flat.begin() + static_cast<std::ptrdiff_t>(i * n));
    }
    FlatEigen e = eigh_jacobi_flat(flat, n);
    Eigen out;
    out.values = std::move(e.values);
    out.vectors.assign(n, std::vector<double>(n, 0.0));
    for (std::size_t t = 0; t < n; ++t)
        for (std::size_t m = 0; m < n; ++m) out.vectors[t][m] = e.vectors[m * n + t];
    return out;
}

std::vector<double> mat_vec(const core::F64Matrix& m, std::span<const double> v) {
    const std::size_t n = v.size();
    if (m.size() != n) dimension_mismatch();
    std::vector<double> out(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::vector<double>& row = m[i];
        if (row.size() < n) core::index_fault(row.size(), row.size());
        double acc = 0.0;
        for (std::size_t j = 0; j < n; ++j) acc = row[j] * v[j] + acc;
        out[i] = acc;
    }
    return out;
}

void mat_vec_columns(std::span<const double> columns, std::span<const double> v, std::span<double> out) {
    const std::size_t n = v.size();
    if (out.size() != n || columns.size() != n * n) dimension_mismatch();
#if defined(__GNUC__) && defined(__x86_64__)
    if (core::math::wide_vectors()) return mat_vec_columns_avx2(columns.data(), v.data(), out.data(), n);
#endif
    mat_vec_columns_base(columns.data(), v.data(), out.data(), n);
}

void rank_one_update(core::F64Matrix& m, double alpha, std::span<const double> v) {
    const std::size_t n = v.size();
    if (m.size() != n) dimension_mismatch();
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<double>& row = m[i];
        if (row.size() != n) not_square();
        const double h = v[i] * alpha;
        for (std::size_t j = 0; j < n; ++j) row[j] = v[j] * h + row[j];
    }
}

}  // namespace movra::components::linalg
