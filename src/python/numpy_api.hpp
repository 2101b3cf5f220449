// NumPy, reached at run time through the C API table of its `_ARRAY_API`
// capsule (numpy._core.multiarray, or numpy.core.multiarray before NumPy 2).
// Only the few table slots and array fields used here are declared, so no
// NumPy header is needed to build. The table is fetched on first use.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "python/binding.hpp"

namespace movra::python::np {

// Fetches the table (once); raises ImportError when NumPy is unavailable.
void ensure_loaded();
// Like ensure_loaded, but answers false (error cleared) without NumPy.
bool try_load();
// Like try_load, but answers false without importing NumPy when Python has
// not imported it (then no object can be a NumPy array).
bool loaded_if_imported();

// New C-contiguous float64 arrays holding a copy of `data`.
Ref new_f64_1d(const double* data, std::size_t n);
Ref new_f64_2d(const double* data, std::size_t rows, std::size_t cols);

bool is_array(PyObject* o);  // only meaningful once loaded
// The kind character of an array's dtype: 'b', 'i', 'u', 'f' for real
// numbers, 'c' complex, 'S' bytes, 'U' str, 'V' void, 'O' objects, 'M'/'m'
// dates and times. Only for arrays (is_array).
char array_kind(PyObject* array);
// Whether `o` is a NumPy scalar of a complex, bytes, str or void type (only
// meaningful once loaded).
bool is_complex_or_flexible_scalar(PyObject* o);

// ---- float64 arrays read from their memory
//
// Only arrays of float64 elements in native byte order, of the number of
// dimensions asked for, are read here (NumPy subclasses included). For any
// other object, and when Python has not imported NumPy, these answer none
// and the caller reads the object item by item, refusing what is not a real
// number as it does for any sequence.

// A two-dimensional array's elements, row-major in index order.
struct F64Matrix {
    const double* data = nullptr;
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::span<const double> values() const { return {data, rows * cols}; }
};

// In place when the array is C-contiguous and aligned: then valid while the
// array lives and no Python code runs. Otherwise copied into `copy` (any
// strides: a transposed, sliced or reversed array gives the rows Python
// indexing shows), which the result then points into.
std::optional<F64Matrix> view_or_copy_f64_2d(PyObject* o, std::vector<double>& copy);

// Always copied into `out` (any strides), which the result points into: for
// work that goes on after Python code may have run.
std::optional<F64Matrix> copy_f64_2d(PyObject* o, std::vector<double>& out);

// The elements of a one-dimensional array in index order, copied whatever
// its stride.
std::optional<std::vector<double>> copy_f64_1d(PyObject* o);
// The same elements appended to `out`; false (and `out` unchanged) for any
// other object, and, unless `subclasses`, for arrays of a NumPy subclass
// (telling a masked array apart may run Python code). For rows given one by
// one, each a NumPy vector.
bool append_f64_1d(PyObject* o, std::vector<double>& out, bool subclasses = true);

}  // namespace movra::python::np
