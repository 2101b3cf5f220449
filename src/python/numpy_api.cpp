#include "python/numpy_api.hpp"

#include <cstdint>
#include <cstring>

namespace movra::python::np {

namespace {

using npy_intp = std::intptr_t;

// Table slots (stable across NumPy 1.x and 2.x).
constexpr int kSlotArrayType = 2;
constexpr int kSlotComplexFloatingType = 17;
constexpr int kSlotFlexibleType = 18;
constexpr int kSlotNew = 93;
constexpr int kNpyDouble = 12;
// Array flags.
constexpr int kCContiguous = 0x0001;
constexpr int kAligned = 0x0100;

// The leading fields of an array object and of a dtype descriptor; both are
// laid out identically in NumPy 1.x and 2.x up to the members read here.
struct DescrHead {
    PyObject ob_base;
    PyTypeObject* typeobj;
    char kind;
    char type;
    char byteorder;
    char former_flags;
    int type_num;
};

struct ArrayHead {
    PyObject ob_base;
    char* data;
    int nd;
    npy_intp* dimensions;
    npy_intp* strides;
    PyObject* base;
    DescrHead* descr;
    int flags;
};

using NewFn = PyObject* (*)(PyTypeObject*, int, const npy_intp*, int, const npy_intp*, void*, int,
                            int, PyObject*);

void** g_api = nullptr;

PyTypeObject* array_type() { return static_cast<PyTypeObject*>(g_api[kSlotArrayType]); }

Ref new_f64(int nd, const npy_intp* dims) {
    ensure_loaded();
    auto fn = reinterpret_cast<NewFn>(g_api[kSlotNew]);
    return Ref::checked(fn(array_type(), nd, dims, kNpyDouble, nullptr, nullptr, 0, 0, nullptr));
}

bool native_order(char byteorder) {
    if (byteorder == '=' || byteorder == '|') return true;
    const std::uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    const bool little = first == 1;
    return little ? byteorder == '<' : byteorder == '>';
}

}  // namespace

void ensure_loaded() {
    if (g_api) return;
    Ref module = Ref::steal(PyImport_ImportModule("numpy._core.multiarray"));
    if (!module) {
        PyErr_Clear();
        module = Ref::checked(PyImport_ImportModule("numpy.core.multiarray"));
    }
    Ref capsule = Ref::checked(PyObject_GetAttrString(module.get(), "_ARRAY_API"));
    void* table = PyCapsule_GetPointer(capsule.get(), nullptr);
    if (!table) throw_current();
    // The capsule stays alive with the numpy module, which is never unloaded.
    g_api = static_cast<void**>(table);
}

bool try_load() {
    if (g_api) return true;
    try {
        ensure_loaded();
        return true;
    } catch (PyErrAlready&) {
        PyErr_Clear();
        return false;
    }
}

bool loaded_if_imported() {
    if (g_api) return true;
    Ref name = Ref::checked(PyUnicode_FromString("numpy"));
    Ref numpy = Ref::steal(PyImport_GetModule(name.get()));
    if (!numpy) {
        if (PyErr_Occurred()) throw_current();
        return false;
    }
    return try_load();
}

Ref new_f64_1d(const double* data, std::size_t n) {
    npy_intp dims[1] = {static_cast<npy_intp>(n)};
    Ref arr = new_f64(1, dims);
    if (n) std::memcpy(reinterpret_cast<ArrayHead*>(arr.get())->data, data, n * sizeof(double));
    return arr;
}

Ref new_f64_2d(const double* data, std::size_t rows, std::size_t cols) {
    npy_intp dims[2] = {static_cast<npy_intp>(rows), static_cast<npy_intp>(cols)};
    Ref arr = new_f64(2, dims);
    if (rows * cols != 0)
        std::memcpy(reinterpret_cast<ArrayHead*>(arr.get())->data, data,
                    rows * cols * sizeof(double));
    return arr;
}

bool is_array(PyObject* o) { return g_api && PyObject_TypeCheck(o, array_type()); }

char array_kind(PyObject* array) {
    const DescrHead* descr = reinterpret_cast<ArrayHead*>(array)->descr;
    return descr ? descr->kind : 'O';
}

bool is_complex_or_flexible_scalar(PyObject* o) {
    return g_api &&
           (PyObject_TypeCheck(o, static_cast<PyTypeObject*>(g_api[kSlotComplexFloatingType])) ||
            PyObject_TypeCheck(o, static_cast<PyTypeObject*>(g_api[kSlotFlexibleType])));
}

namespace {

// Where the elements of a float64 array of native byte order and `nd`
// dimensions (1 or 2) lie: the first element's address, and per axis its
// extent and its stride in bytes (any layout). None for any other object.
struct F64Layout {
    const char* data = nullptr;
    std::size_t shape[2] = {0, 0};
    std::ptrdiff_t strides[2] = {0, 0};
    bool contiguous_aligned = false;  // C-contiguous and aligned
};

// Whether `o`, an array of a subclass, is a masked array: its memory holds
// the masked entries' hidden values, so it is read element by element, where
// a masked entry is NaN.
bool is_masked(PyObject* o) {
    static PyObject* const masked_type = [] {
        Ref ma = Ref::steal(PyImport_ImportModule("numpy.ma"));
        PyObject* type = ma ? PyObject_GetAttrString(ma.get(), "MaskedArray") : nullptr;
        if (!type) PyErr_Clear();
        return type;  // a strong reference kept for the life of the process
    }();
    if (!masked_type) return false;
    const int masked = PyObject_IsInstance(o, masked_type);
    if (masked < 0) PyErr_Clear();
    return masked == 1;
}

std::optional<F64Layout> f64_layout(PyObject* o, int nd) {
    if (!loaded_if_imported() || !is_array(o)) return std::nullopt;
    if (Py_TYPE(o) != array_type() && is_masked(o)) return std::nullopt;
    auto* a = reinterpret_cast<ArrayHead*>(o);
    if (a->nd != nd || !a->descr || a->descr->type_num != kNpyDouble ||
        !native_order(a->descr->byteorder))
        return std::nullopt;
    F64Layout layout;
    layout.data = a->data;
    for (int d = 0; d < nd; ++d) {
        layout.shape[d] = static_cast<std::size_t>(a->dimensions[d]);
        layout.strides[d] = static_cast<std::ptrdiff_t>(a->strides[d]);
    }
    layout.contiguous_aligned = (a->flags & kCContiguous) != 0 && (a->flags & kAligned) != 0;
    return layout;
}

// Copies `n` elements starting at `data`, `stride` bytes apart, into `out`:
// one block copy when they are adjacent.
void copy_strided(const char* data, std::size_t n, std::ptrdiff_t stride, double* out) {
    if (n == 0) return;
    if (n == 1 || stride == static_cast<std::ptrdiff_t>(sizeof(double))) {
        std::memcpy(out, data, n * sizeof(double));
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        std::memcpy(out + i, data + static_cast<std::ptrdiff_t>(i) * stride, sizeof(double));
}

F64Matrix copy_rows(const F64Layout& layout, std::vector<double>& out) {
    const auto [rows, cols] = layout.shape;
    out.resize(rows * cols);
    for (std::size_t r = 0; r < rows; ++r)
        copy_strided(layout.data + static_cast<std::ptrdiff_t>(r) * layout.strides[0], cols,
                     layout.strides[1], out.data() + r * cols);
    return F64Matrix{out.data(), rows, cols};
}

}  // namespace

std::optional<F64Matrix> view_or_copy_f64_2d(PyObject* o, std::vector<double>& copy) {
    const auto layout = f64_layout(o, 2);
    if (!layout) return std::nullopt;
    if (layout->contiguous_aligned)
        return F64Matrix{reinterpret_cast<const double*>(layout->data), layout->shape[0],
                         layout->shape[1]};
    return copy_rows(*layout, copy);
}

std::optional<F64Matrix> copy_f64_2d(PyObject* o, std::vector<double>& out) {
    const auto layout = f64_layout(o, 2);
    if (!layout) return std::nullopt;
    return copy_rows(*layout, out);
}

std::optional<std::vector<double>> copy_f64_1d(PyObject* o) {
    std::vector<double> out;
    if (!append_f64_1d(o, out)) return std::nullopt;
    return out;
}

bool append_f64_1d(PyObject* o, std::vector<double>& out, bool subclasses) {
    if (!subclasses && !(loaded_if_imported() && Py_TYPE(o) == array_type())) return false;
    const auto layout = f64_layout(o, 1);
    if (!layout) return false;
    const std::size_t at = out.size();
    out.resize(at + layout->shape[0]);
    copy_strided(layout->data, layout->shape[0], layout->strides[0], out.data() + at);
    return true;
}

}  // namespace movra::python::np
