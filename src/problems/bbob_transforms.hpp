// Building blocks of the BBOB functions: the seeded random rotation, matrix
// products, and the oscillation, asymmetry, conditioning and boundary-penalty
// transformations. Pure functions; the vector forms allocate their result and
// the scalar forms are what the batched evaluation kernels call per entry.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/math.hpp"

// Kept in their own namespace: other suites have shifts and rotations too.
namespace movra::problems::bbob {

// A dense matrix in contiguous row-major storage.
struct Matrix {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> data;

    Matrix() = default;
    Matrix(std::size_t r, std::size_t c) : rows(r), cols(c), data(r * c, 0.0) {}

    const double* row_ptr(std::size_t i) const { return data.data() + i * cols; }
    double* row_ptr(std::size_t i) { return data.data() + i * cols; }
    std::span<const double> row(std::size_t i) const { return {row_ptr(i), cols}; }
    double operator()(std::size_t i, std::size_t j) const { return data[i * cols + j]; }
    bool operator==(const Matrix&) const = default;
};

// The exponent denominator max(n - 1, 1), as a float.
inline double exponent_denominator(std::size_t n) {
    return n >= 2 ? static_cast<double>(n - 1) : 1.0;
}

// Scalar forms ----------------------------------------------------------------

// Oscillation of one entry: 0 stays 0 (either sign), NaN stays NaN.
inline double t_osz_one(double x) {
    if (x == 0.0) return 0.0;
    const double h = core::math::log(std::fabs(x));
    const bool pos = x > 0.0;
    const double c1 = pos ? 10.0 : 5.5;
    const double c2 = pos ? 7.9 : 3.1;
    return std::copysign(1.0, x) *
           core::math::exp((core::math::sin1(c1 * h) + core::math::sin1(c2 * h)) * 0.049 + h);
}

// Asymmetry of entry i of a vector of length n.
inline double t_asy_one(double x, std::size_t i, double beta, double denom) {
    if (!(x > 0.0)) return x;
    return core::math::pow(x, std::sqrt(x) * ((static_cast<double>(i) * beta) / denom) + 1.0);
}

// Diagonal entry i of the conditioning matrix Lambda^alpha for length n.
inline double lambda_factor(double alpha, std::size_t i, double denom) {
    return core::math::pow(alpha, (static_cast<double>(i) * 0.5) / denom);
}

// One term of the boundary penalty: max(|x| - 5, 0)^2, 0 for NaN.
inline double penalty_term(double x) {
    const double t = std::fabs(x) - 5.0;
    const double m = t > 0.0 ? t : 0.0;
    return m * m;
}

// Vector forms ----------------------------------------------------------------

// A dim x dim orthogonal matrix: Gaussian rows from the stream (seed, [0]),
// orthonormalised by modified Gram-Schmidt in row order.
Matrix rotation_matrix(std::size_t dim, std::uint64_t seed);

// Entry i is the sum over the common prefix of row i and x of row[j] * x[j].
std::vector<double> apply(const Matrix& m, std::span<const double> x);

// x - x_opt over the common prefix.
std::vector<double> shift(std::span<const double> x, std::span<const double> x_opt);

std::vector<double> t_osz(std::span<const double> x);
std::vector<double> t_asy(std::span<const double> x, double beta);
std::vector<double> lambda_alpha(std::span<const double> x, double alpha);

// Sum of max(|x_i| - 5, 0)^2 over the raw point.
double boundary_penalty(std::span<const double> x);

}  // namespace movra::problems::bbob
