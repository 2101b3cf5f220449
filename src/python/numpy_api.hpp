// NumPy, reached at run time through the C API table of its `_ARRAY_API`
// capsule (numpy._core.multiarray, or numpy.core.multiarray before NumPy 2).
// Only the few table slots and array fields used here are declared, so no
// NumPy header is needed to build. The table is fetched on first use.
#pragma once

#include <cstddef>
#include <optional>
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

// Where the elements of a native-endian float64 array of `nd` dimensions
// (1 or 2) lie: the first element's address, and per axis its extent and its
// stride in bytes (any layout: transposed, sliced, negative strides). Valid
// while the array lives and no Python code runs. None for any other object
// (not an array, another element type, byte order or number of dimensions).
struct F64Layout {
    const char* data = nullptr;
    std::size_t shape[2] = {0, 0};
    std::ptrdiff_t strides[2] = {0, 0};
};
std::optional<F64Layout> f64_layout(PyObject* o, int nd);

// Copies `n` elements starting at `data`, `stride` bytes apart, into `out`:
// one block copy when they are adjacent.
void copy_strided(const char* data, std::size_t n, std::ptrdiff_t stride, double* out);

// The elements of a one-dimensional native-endian float64 array in index
// order, whatever its stride; none for any other object.
std::optional<std::vector<double>> read_f64_1d(PyObject* o);

// The buffer of a C-contiguous, aligned, native-endian two-dimensional
// float64 array, read in place; none for any other object. Valid while the
// array lives and no Python code runs.
struct F64Matrix {
    const double* data = nullptr;
    std::size_t rows = 0;
    std::size_t cols = 0;
};
std::optional<F64Matrix> view_f64_2d(PyObject* o);

}  // namespace movra::python::np
