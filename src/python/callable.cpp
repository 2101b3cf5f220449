/*
 * Evaluates a batch of genotypes by calling a Python function and reading back real numbers as
 * objective values. Both entry points run their work inside with_python, which takes the
 * interpreter lock and turns a pending Python error into a PyFault. call_callable passes the first
 * Float block of each genotype as float64 NumPy arrays: one rows × cols array per batch when
 * vectorized, else one 1-D array per genotype. call_callable_spaced passes whole genotypes
 * converted by genotype_to_py. Results go through number_of or read_result, which raise TypeError
 * for complex, text, bytes and arrays of non-real dtype.
 */
#include "python/callable.hpp"

#include <string>
#include <string_view>

#include "python/convert.hpp"
#include "python/numpy_api.hpp"

namespace movra::python {

namespace {

// The dtype of an array, as NumPy prints it ("complex128").
std::string dtype_name(PyObject* array) {
    // A failed attribute lookup is cleared and "?" returned, so describing the array cannot raise
    // while a TypeError message is still being built.
    Ref dtype = Ref::steal(PyObject_GetAttrString(array, "dtype"));
    if (!dtype) {
        PyErr_Clear();
        return "?";
    }
    return str_of(dtype.get());
}

// The array path reads only block 0, so both a genotype with no blocks and a non-Float first block
// stop here through core::fault.
const std::vector<double>& float_block0(const core::Genotype& g) {
    if (g.empty()) core::fault("from_callable: a genotype without blocks reached a callable problem");
    if (g[0].kind() != core::BlockKind::Float)
        core::fault("internal error: entered unreachable code: from_callable only builds Float spaces");
    return g[0].as_float();
}

[[noreturn]] void refuse_value(const std::string& what) {
    throw_error(PyExc_TypeError, "objective values must be real numbers, not " + what);
}

bool is_text_or_bytes(PyObject* o) {
    return PyUnicode_Check(o) || PyBytes_Check(o) || PyByteArray_Check(o);
}

// One objective value. Python ints and floats, NumPy real scalars and
// anything else with __float__ or __index__ are read; complex numbers (whose
// imaginary part would be dropped), text and bytes are refused.
double number_of(PyObject* o) {
    // bool passes PyLong_Check as a subclass of int, so True and False are read as 1.0 and 0.0.
    if (PyFloat_Check(o) || PyLong_Check(o)) return to_f64(o);
    if (PyComplex_Check(o) || is_text_or_bytes(o)) refuse_value("'" + type_qualname(o) + "'");
    // The NumPy refusals run only when np::loaded_if_imported is true; otherwise every other
    // object goes straight to to_f64.
    if (np::loaded_if_imported()) {
        if (np::is_complex_or_flexible_scalar(o)) refuse_value("'" + type_qualname(o) + "'");
        // NumPy kind codes b, i, u and f are bool, signed, unsigned and float, so a complex ('c')
        // or string ('U') array is refused here with its dtype named.
        if (np::is_array(o) && std::string_view("biuf").find(np::array_kind(o)) == std::string_view::npos)
            refuse_value("an array of dtype '" + dtype_name(o) + "'");
    }
    return to_f64(o);
}

// The values a vectorised callable returned.
std::vector<double> read_result(PyObject* r) {
    if (np::loaded_if_imported()) {
        // When copy_f64_1d yields values they are returned whole, and no item goes through
        // number_of.
        if (auto fast = np::copy_f64_1d(r)) return std::move(*fast);
        // Arrays of objects are read item by item like any sequence.
        if (np::is_array(r) && std::string_view("biufO").find(np::array_kind(r)) == std::string_view::npos)
            refuse_value("an array of dtype '" + dtype_name(r) + "'");
    }
    // Iterating bytes or bytearray yields one int per byte, which would pass as numbers, so both
    // are refused before the loop.
    if (PyBytes_Check(r) || PyByteArray_Check(r)) refuse_value("'" + type_qualname(r) + "'");
    std::vector<double> out;
    // One value per item of the iterable; the count is not compared with the batch size here.
    for_each_item(r, [&](PyObject* item) { out.push_back(number_of(item)); });
    return out;
}

Ref call1(PyObject* f, PyObject* arg) {
    // The function always receives exactly one positional argument and no keywords.
    Ref args = Ref::checked(PyTuple_Pack(1, arg));
    return Ref::checked(PyObject_Call(f, args.get(), nullptr));
}

// Runs `body` with the lock held; a Python error leaves as a PyFault.
template <class F>
std::vector<double> with_python(F&& body) {
    // The lock is taken before the try, so it is still held when PyFault::fetch reads the pending
    // error.
    GilAcquire gil;
    try {
        return body();
    } catch (PyErrAlready&) {
        throw PyFault::fetch();
    }
}

}  // namespace

std::vector<double> call_callable(PyObject* f, bool vectorized,
                                  std::span<const core::Genotype> genotypes) {
    return with_python([&]() -> std::vector<double> {
        // NumPy must be loaded before new_f64_1d or new_f64_2d build arrays.
        np::ensure_loaded();
        if (vectorized) {
            const std::size_t rows = genotypes.size();
            std::size_t cols = 0;
            std::vector<double> flat;
            for (std::size_t r = 0; r < rows; ++r) {
                const auto& x = float_block0(genotypes[r]);
                // Row 0 fixes the width: three genotypes of 4 floats give cols 4 and a reserve of
                // 12, and a later row of 5 raises ValueError. An empty batch still makes a 0 × 0
                // call.
                if (r == 0) {
                    cols = x.size();
                    flat.reserve(rows * cols);
                } else if (x.size() != cols) {
                    throw_error(PyExc_ValueError,
                                "could not convert population to numpy array: invalid length: " +
                                    std::to_string(x.size()) + ", but expected " +
                                    std::to_string(cols));
                }
                flat.insert(flat.end(), x.begin(), x.end());
            }
            // flat holds the rows end to end, so row r starts at flat[r * cols].
            Ref arr = np::new_f64_2d(flat.data(), rows, cols);
            Ref result = call1(f, arr.get());
            return read_result(result.get());
        }
        // One call per genotype; each result must be a single number.
        std::vector<double> out;
        out.reserve(genotypes.size());
        for (const auto& g : genotypes) {
            const auto& x = float_block0(g);
            Ref arr = np::new_f64_1d(x.data(), x.size());
            Ref result = call1(f, arr.get());
            out.push_back(number_of(result.get()));
        }
        return out;
    });
}

std::vector<double> call_callable_spaced(PyObject* f, bool vectorized,
                                         std::span<const core::Genotype> genotypes) {
    return with_python([&]() -> std::vector<double> {
        if (vectorized) {
            Ref list = Ref::checked(PyList_New(0));
            for (const auto& g : genotypes) {
                raise_pending_signals();
                Ref v = genotype_to_py(g);
                // PyList_Append takes its own reference, and v drops its reference at the end of
                // each iteration.
                if (PyList_Append(list.get(), v.get()) < 0) throw_current();
            }
            Ref result = call1(f, list.get());
            return read_result(result.get());
        }
        std::vector<double> out;
        out.reserve(genotypes.size());
        for (const auto& g : genotypes) {
            Ref v = genotype_to_py(g);
            Ref result = call1(f, v.get());
            out.push_back(number_of(result.get()));
        }
        return out;
    });
}

}  // namespace movra::python
