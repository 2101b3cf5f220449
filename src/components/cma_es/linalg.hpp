// The small dense linear algebra CMA-ES needs: the eigen-decomposition of a
// symmetric matrix by cyclic Jacobi rotations, the matrix-vector product and
// the symmetric rank-one update. No state, no randomness, no error values:
// shape violations are internal faults.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/state.hpp"

namespace movra::components::linalg {

// Eigenvalues in ascending order (ties keep their diagonal order; NaNs come
// last) and the eigenvectors as the columns of `vectors`: entry (t, m) of
// `vectors` is component t of the eigenvector of value m.
struct Eigen {
    std::vector<double> values;
    core::F64Matrix vectors;
};

// The same, flat: row m of `vectors` (n values from m * n) is the eigenvector
// of value m, that is column m of the matrix form.
struct FlatEigen {
    std::size_t n = 0;
    std::vector<double> values;
    std::vector<double> vectors;
};

// Cyclic Jacobi: at most 100 sweeps over the upper triangle row by row;
// every entry of magnitude above 1e-14 is rotated away, and the sweeps stop
// once the root of the sum of the squared entries met in a sweep is below
// 1e-12. The input is not changed. A row whose length is not the row count
// is a fault ("Matrix must be square").
Eigen eigh_jacobi(const core::F64Matrix& a);

// The decomposition of the n-by-n row-major matrix `a` (n * n values). An
// exactly symmetric input takes the fast path (whole rows, wide vectors where
// the processor has them); any other input the element-by-element loop. Both
// give the same bits.
FlatEigen eigh_jacobi_flat(std::span<const double> a, std::size_t n);

// The element-by-element loop, for any square input: the reference that the
// fast path of eigh_jacobi_flat matches bit for bit.
FlatEigen eigh_jacobi_reference(std::span<const double> a, std::size_t n);

// m * v, each entry summed over the columns in ascending order from 0. The
// row count must equal v's length ("Dimension mismatch"); a row shorter than
// v is an index fault; entries beyond v's length are ignored.
std::vector<double> mat_vec(const core::F64Matrix& m, std::span<const double> v);

// out = M * v for the n-by-n matrix M given by its columns (`columns`, n * n
// values, column j from j * n): the same bits as mat_vec on M's rows.
void mat_vec_columns(std::span<const double> columns, std::span<const double> v, std::span<double> out);

// m += alpha * v * v^T: entry (i, j) becomes v_j * (v_i * alpha) + m(i, j).
// The row count must equal v's length ("Dimension mismatch") and every row
// hold that many entries ("Matrix must be square").
void rank_one_update(core::F64Matrix& m, double alpha, std::span<const double> v);

}  // namespace movra::components::linalg
