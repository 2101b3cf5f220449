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

// The elements of a one-dimensional native-endian float64 array in index
// order, whatever its stride; none for any other object.
std::optional<std::vector<double>> read_f64_1d(PyObject* o);

}  // namespace movra::python::np
