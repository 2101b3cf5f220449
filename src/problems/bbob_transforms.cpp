/*
 * Builds seeded random rotation matrices and applies the BBOB transformations to whole points:
 * matrix products, shifts, oscillation, asymmetry, conditioning scaling and the boundary penalty.
 * The per-coordinate formulas come from the *_one helpers, and these loops only map them over a
 * point. Every sum starts from -0.0, the exact additive identity, and runs in ascending index
 * order.
 */
#include "problems/bbob_transforms.hpp"

#include <algorithm>

#include "core/dist.hpp"
#include "core/rng.hpp"

namespace movra::problems::bbob {

// The same seed always gives the same matrix: Gaussian rows are drawn from stream {0} of that
// seed, then orthonormalized.
Matrix rotation_matrix(std::size_t dim, std::uint64_t seed) {
    core::RngStream rng = core::RngStream::from_master(seed, {0});
    const core::Distribution normal = core::Distribution::gaussian(0.0, 1.0);
    Matrix m(dim, dim);
    for (std::size_t i = 0; i < dim; ++i) {
        const std::vector<double> row = normal.sample_n(rng, dim);
        std::copy(row.begin(), row.end(), m.row_ptr(i));
    }
    // Modified Gram-Schmidt: each row loses its projection on every earlier, already unit-length
    // row, reusing the updated row, then is scaled to length one.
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
    // If x is shorter than a row, the missing entries act as zeros, and extra entries of x are
    // ignored. The output always has m.rows values.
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
    // The result has the length of the shorter input.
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
    // The denominator depends only on the length, so it is computed once per call and shared by
    // every coordinate.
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
