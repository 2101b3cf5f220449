// The pieces every CEC function is built from: the shift-scale-rotate
// transformation, the weights of a composition's components, and the base
// functions that turn a transformed vector into a value. Pure functions; each
// sum runs in increasing index order from zero, each product from one, and
// every term is formed completely before it is added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/math.hpp"

namespace movra::problems::cec {

using core::math::kPi;
using core::math::kTwoPi;
inline constexpr double kE = 2.718281828459045;

// A read-only row-major matrix: rows x cols values from `data`. `columns`,
// when set, holds the same matrix column by column (column j starts at
// j * column_stride, column_stride >= rows, zeros past row rows - 1): a
// layout for evaluation speed only, the products and their order are the
// same.
struct MatrixView {
    const double* data = nullptr;
    std::size_t rows = 0;
    std::size_t cols = 0;
    const double* columns = nullptr;
    std::size_t column_stride = 0;

    const double* row(std::size_t i) const { return data + i * cols; }
};

// The row stride of the column layout for `rows` rows (a multiple of 4).
inline std::size_t column_stride(std::size_t rows) { return (rows + 3) / 4 * 4; }
// The column layout of a row-major rows x cols matrix.
std::vector<double> column_major(const double* row_major, std::size_t rows, std::size_t cols);

// z = M y: one entry per row r, the sum over j < min(cols, n) of
// M[r][j] * y[j] in increasing j from 0. `z` may not alias `y`.
void rotate_into(MatrixView m, const double* y, std::size_t n, double* z);

// z = M ((x - o) * scale) over the first m = min(len x, len o) coordinates:
// subtract, then multiply, then (when `rotate`) one entry per row r of M,
// the sum over j < min(cols, m) of M[r][j] * y[j]. Without rotation z has m
// entries.
std::vector<double> shift_scale_rotate(std::span<const double> x, std::span<const double> o,
                                       double scale, MatrixView m, bool rotate);
// The same into `z` (room for m entries, or m.rows when rotating), with `y`
// (room for m entries) as scratch; `z` may not alias `x`. Returns the length
// of z.
std::size_t shift_scale_rotate_into(std::span<const double> x, std::span<const double> o,
                                    double scale, MatrixView m, bool rotate, double* y,
                                    double* z);

// The normalised weight of each component (one per row of `shifts`) at x:
// exp(-d2 / (2 D sigma^2)) / sqrt(d2) with d2 the squared distance to the
// component's shift, 1e99 where d2 is 0; all equal when every weight is 0.
// `sigma` needs one entry per component.
std::vector<double> composition_weights(std::span<const double> x, MatrixView shifts,
                                        std::span<const double> sigma);
void composition_weights_into(std::span<const double> x, MatrixView shifts,
                              std::span<const double> sigma, double* weights);

// Base functions. D is the length of z; an empty z is an internal fault.
double elliptic_base(std::span<const double> z);  // needs D >= 2 (else NaN)
double bent_cigar_base(std::span<const double> z);
double discus_base(std::span<const double> z);
double rosenbrock_base(std::span<const double> z);  // at z + 1
double ackley_base(std::span<const double> z);
double weierstrass_base(std::span<const double> z);  // at z + 0.5
double griewank_base(std::span<const double> z);
double rastrigin_base(std::span<const double> z);
double schwefel_base(std::span<const double> z);  // at z + 420.9687462275036
double katsuura_base(std::span<const double> z);
double happycat_base(std::span<const double> z);       // at z - 1
double hgbat_base(std::span<const double> z);          // at z - 1
double grie_rosen_base(std::span<const double> z);     // at z + 1, closing the ring
double escaffer6_base(std::span<const double> z);      // closing the ring
double zakharov_base(std::span<const double> z);
// Levy with w = 1 + z / 4; sin^2(pi w_i + 1) in the middle sum.
double f5_base(std::span<const double> z);
// Schaffer's F7 over consecutive pairs; NaN for a single entry (0 / 0).
double schaffer_f7_base(std::span<const double> y);
// Lunacek bi-Rastrigin on an already scaled y: t = 2y, negated where the
// sign source o is negative (o needs len y entries); the cosine sum runs over
// M t when a rotation is given, else over t. L = len y.
double lunacek_bi_rastrigin(std::span<const double> y, std::span<const double> o,
                            const MatrixView* rotation);

// The base functions the suites select by id.
enum class Base : std::uint8_t {
    Elliptic,
    BentCigar,
    Discus,
    Rosenbrock,
    Ackley,
    Weierstrass,
    Griewank,
    Rastrigin,
    Schwefel,
    Katsuura,
    HappyCat,
    HGBat,
    GrieRosen,
    EScaffer6,
    Zakharov,
};

double base_value(Base base, std::span<const double> z);

}  // namespace movra::problems::cec
