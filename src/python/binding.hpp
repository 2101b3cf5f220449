// The Python binding layer, over CPython's limited API: owned references,
// the interpreter lock, Python errors as C++ exceptions, conversions, and the
// generic argument matcher that every module function and method goes
// through: a function is one definition (text signature, documentation,
// body) and its body reads the arguments by name.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/fault.hpp"
#include "core/interrupt.hpp"
#include "core/result.hpp"

namespace movra::python {

// Thrown once a Python exception is set: the body unwinds to its boundary,
// which returns NULL to the interpreter.
struct PyErrAlready {};

[[noreturn]] void throw_current();  // the error indicator is set already
[[noreturn]] void throw_error(PyObject* type, const std::string& message);

// The value `r` holds; a refusal is a ValueError with the error's display()
// text.
template <class T, class E>
T value_or_raise(core::Result<T, E> r) {
    if (!r) throw_error(PyExc_ValueError, r.error().display());
    return std::move(r).value();
}

// Runs the signal handlers of signals that came since the last look (only
// on the main thread; elsewhere nothing), with the lock held; a handler that
// raises (Ctrl-C: KeyboardInterrupt) leaves as PyErrAlready. For native
// loops over Python objects that may run long with the lock held, where
// Python itself does not look.
inline void raise_pending_signals() {
    if (PyErr_CheckSignals() < 0) throw_current();
}

// Checks a new reference from the C API: NULL means an exception is set.
inline PyObject* check(PyObject* o) {
    if (!o) throw_current();
    return o;
}

// Whether the calling thread holds the interpreter lock, as far as this layer
// knows (the limited API cannot ask). Every entry from Python marks it.
bool gil_held();

class GilHeldScope {
public:
    GilHeldScope();
    ~GilHeldScope();
    GilHeldScope(const GilHeldScope&) = delete;
    GilHeldScope& operator=(const GilHeldScope&) = delete;

private:
    bool prev_;
};

// Takes the lock (re-entrant) for the scope.
class GilAcquire {
public:
    GilAcquire();
    ~GilAcquire();
    GilAcquire(const GilAcquire&) = delete;
    GilAcquire& operator=(const GilAcquire&) = delete;

private:
    PyGILState_STATE state_;
    bool prev_;
};

// Releases the lock for the scope; no Python object may be touched inside.
class GilRelease {
public:
    GilRelease();
    ~GilRelease();
    GilRelease(const GilRelease&) = delete;
    GilRelease& operator=(const GilRelease&) = delete;

private:
    PyThreadState* state_;
    bool prev_;
};

// Drops a reference: at once with the lock held, otherwise queued and dropped
// the next time this layer is entered with the lock.
void release_ref(PyObject* o);
void drain_deferred();

// An owned reference.
class Ref {
public:
    Ref() = default;
    static Ref steal(PyObject* o) { return Ref(o); }
    static Ref borrow(PyObject* o) {
        Py_XINCREF(o);
        return Ref(o);
    }
    // A new reference from the C API; NULL raises.
    static Ref checked(PyObject* o) { return Ref(check(o)); }
    Ref(Ref&& r) noexcept : p_(r.p_) { r.p_ = nullptr; }
    Ref& operator=(Ref&& r) noexcept {
        if (this != &r) {
            reset();
            p_ = r.p_;
            r.p_ = nullptr;
        }
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { reset(); }

    PyObject* get() const { return p_; }
    PyObject* release() {
        PyObject* o = p_;
        p_ = nullptr;
        return o;
    }
    void reset() {
        if (p_) release_ref(p_);
        p_ = nullptr;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    explicit Ref(PyObject* o) : p_(o) {}
    PyObject* p_ = nullptr;
};

// A saved Python exception (type, value, traceback), restorable unchanged.
struct SavedError {
    Ref type, value, traceback;
    static std::shared_ptr<SavedError> fetch();  // takes the current error
    void restore();                              // sets it again; the refs move out
};

// An internal fault whose payload is a Python exception: how an exception
// raised by user Python code travels through the engine, which does not catch
// faults, back to the Python boundary.
class PyFault : public core::Fault {
public:
    explicit PyFault(std::shared_ptr<SavedError> e)
        : core::Fault("Python exception raised inside a run"), error(std::move(e)) {}
    static PyFault fetch() { return PyFault(SavedError::fetch()); }
    std::shared_ptr<SavedError> error;
};

// Turns whatever is caught by the caller's catch(...) into a Python error
// (must be called from inside a catch handler, with the lock held). Internal
// faults become the module's internal-fault exception; std::bad_alloc and
// std::length_error MemoryError; core::Interrupted KeyboardInterrupt.
void set_error_from_current_exception();

// The module's internal-fault type (derived from BaseException).
PyObject* internal_fault_type();
void init_internal_fault_type();
inline constexpr const char* kInternalFaultGeneric = "movra internal fault (no message)";

// ---- text and names ------------------------------------------------------

std::string utf8(PyObject* str);                 // str -> UTF-8 (raises on failure)
std::string type_qualname(PyObject* o);          // qualified name of o's type
std::string str_of(PyObject* o);                 // str(o), "<exception str() failed>" on failure
// "TypeName: text" of the current error, which is cleared.
std::string describe_current_error();

// ---- conversions from Python (raise the interpreter's or this layer's errors)

double to_f64(PyObject* o);
std::int64_t to_i64(PyObject* o);
std::uint64_t to_u64(PyObject* o);
std::uint32_t to_u32(PyObject* o);
bool to_bool_strict(PyObject* o);  // True/False or a NumPy boolean only
std::string to_str(PyObject* o);
// Refuses str and non-sequences (TypeError).
void check_sequence(PyObject* o);
// Hands the items of a sequence to `fn` one by one as iteration yields them,
// after check_sequence: the first item that `fn` refuses ends the reading,
// and later items are not looked at. Returns the number of items.
template <class F>
std::size_t for_each_item(PyObject* o, F&& fn) {
    check_sequence(o);
    Ref iter = Ref::checked(PyObject_GetIter(o));
    std::size_t n = 0;
    while (PyObject* raw = PyIter_Next(iter.get())) {
        Ref item = Ref::steal(raw);
        fn(item.get());
        ++n;
    }
    if (PyErr_Occurred()) throw_current();
    return n;
}
// for_each_item, with lists and tuples read by index (as their iterators
// do, the length is read again at every step): no iterator object for the
// common containers.
template <class F>
void for_each_item_indexed(PyObject* o, F&& fn) {
    const bool list = PyList_CheckExact(o);
    if (!list && !PyTuple_CheckExact(o)) {
        for_each_item(o, fn);
        return;
    }
    for (Py_ssize_t i = 0; i < (list ? PyList_Size(o) : PyTuple_Size(o)); ++i) {
        // Held while `fn` runs: Python code it calls may change the container.
        Ref item = Ref::borrow(list ? PyList_GetItem(o, i) : PyTuple_GetItem(o, i));
        fn(item.get());
    }
}
// The items as a list of new refs (all of them are read).
std::vector<Ref> sequence_items(PyObject* o);
// A path argument's text. A NUL would cut the path short and name another
// file: ValueError "invalid {name}: it holds a NUL character; it must be a
// path".
std::string checked_path(std::string path, const char* name);
[[noreturn]] void raise_str_as_sequence();

// ---- functions and their arguments ----------------------------------------
//
// A Python function is one definition: its text signature, its documentation
// and its body, declared together. The body reads its arguments by the names
// of the signature (`c.get<std::uint32_t>("fid")`), so the signature line is
// the only place where names, order and defaults are written.

class Call;
using Body = PyObject* (*)(Call&);

struct FnDef {
    // `signature` is the text signature, e.g. "bbob(fid, dim, instance)" or
    // "dim($self)"; `prose` the documentation shown below it by help().
    FnDef(std::string_view signature, std::string_view prose, Body body);
    FnDef(const FnDef&) = delete;
    FnDef& operator=(const FnDef&) = delete;

    std::string name;  // the signature's name, before "("
    std::string doc;   // signature "\n--\n\n" prose: CPython reads the first line
                       // as __text_signature__ and shows the rest as __doc__
    Body body;
};

// A function of the module. Defining one (at namespace scope, in the source
// file of its group) registers it; the module adds it under its name at the
// place its name holds in the module's ordered list (module.cpp). Names that
// start with "_" are testing aids, added outside `__all__`.
struct ModuleFunction : FnDef {
    ModuleFunction(std::string_view signature, std::string_view prose, Body body);
};
// Every module function defined, in no particular order.
const std::vector<const ModuleFunction*>& module_functions();

struct Param {
    std::string name;
    std::string default_literal;  // empty: required
    Ref default_value;            // made from the literal on first use
};

struct Signature {
    std::vector<Param> params;
};

// Parses a text signature ("$self", "/" and "*" are skipped); literals of
// defaults: None, True, False, integers, floats, double-quoted strings. Faults
// on a signature it cannot read.
Signature parse_signature(std::string_view signature);
// The definition's parsed signature with its default values, made once (the
// interpreter lock held) and kept for the life of the process.
const Signature& signature_of(const FnDef& def);

// Python-to-native conversion by type, applied by `Call::get`: bool (True,
// False or a NumPy boolean), double, std::int64_t, std::uint64_t (also
// std::size_t), std::uint32_t, std::string (a str), std::optional<T> (None is
// absent), std::vector<T> (any sequence but a str, item by item; the first
// item that fails ends the reading).
template <class T>
T from_py(PyObject* o);

class Call {
public:
    Call(const FnDef& def, const Signature& sig, PyObject* self)
        : def_(def), sig_(sig), self_(self) {}

    PyObject* self() const { return self_; }

    // The argument (or its default) as given, borrowed for the call.
    PyObject* obj(std::string_view name) const { return values_[index(name)]; }
    bool is_none(std::string_view name) const { return obj(name) == Py_None; }

    // Converts an argument with `from_py<T>`. A TypeError becomes
    // "argument '{name}': {message}"; other errors pass unchanged.
    template <class T>
    T get(std::string_view name) {
        return convert(name, from_py<T>);
    }
    // Runs `conv` on an argument under the same error rule.
    template <class F>
    auto convert(std::string_view name, F&& conv) -> decltype(conv(static_cast<PyObject*>(nullptr)));

    void bind(std::vector<PyObject*> v) { values_ = std::move(v); }

private:
    // Position of a parameter of the signature; a name the signature does
    // not hold is a fault of the body.
    std::size_t index(std::string_view name) const;
    [[noreturn]] void rethrow_named(std::string_view name);
    const FnDef& def_;
    const Signature& sig_;
    PyObject* self_;
    std::vector<PyObject*> values_;
};

template <class F>
auto Call::convert(std::string_view name, F&& conv)
    -> decltype(conv(static_cast<PyObject*>(nullptr))) {
    PyObject* o = obj(name);
    try {
        return conv(o);
    } catch (PyErrAlready&) {
        rethrow_named(name);
    }
}

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};
template <class T>
inline constexpr bool kNoConversion = false;
}  // namespace detail

template <class T>
T from_py(PyObject* o) {
    if constexpr (std::is_same_v<T, bool>) {
        return to_bool_strict(o);
    } else if constexpr (std::is_same_v<T, double>) {
        return to_f64(o);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return to_u32(o);
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T> && sizeof(T) == 8) {
        return static_cast<T>(to_u64(o));
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return to_i64(o);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return to_str(o);
    } else if constexpr (detail::IsOptional<T>::value) {
        if (o == Py_None) return std::nullopt;
        return from_py<typename T::value_type>(o);
    } else if constexpr (detail::IsVector<T>::value) {
        T out;
        for_each_item(o, [&](PyObject* item) { out.push_back(from_py<typename T::value_type>(item)); });
        return out;
    } else {
        static_assert(detail::kNoConversion<T>, "no conversion from Python to this type");
    }
}

// Native-to-Python conversion by type, for results: bool, floating point
// (float), integers (int), std::string and std::string_view (str),
// std::optional<T> (None when absent), std::vector<T> (list), std::pair (a
// tuple of two), Ref (passed on).
template <class T>
Ref to_py(const T& value);

// A dict built key by key; Python keeps the insertion order.
class DictBuilder {
public:
    DictBuilder() : dict_(Ref::checked(PyDict_New())) {}
    template <class T>
    DictBuilder& set(const char* key, const T& value) {
        return set_ref(key, to_py(value));
    }
    DictBuilder& set_ref(const char* key, Ref value) {
        if (PyDict_SetItemString(dict_.get(), key, value.get()) < 0) throw_current();
        return *this;
    }
    Ref done() { return std::move(dict_); }

private:
    Ref dict_;
};

template <class T>
Ref to_py(const T& value) {
    if constexpr (std::is_same_v<T, Ref>) {
        return Ref::borrow(value.get());
    } else if constexpr (std::is_same_v<T, bool>) {
        return Ref::borrow(value ? Py_True : Py_False);
    } else if constexpr (std::is_floating_point_v<T>) {
        return Ref::checked(PyFloat_FromDouble(static_cast<double>(value)));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return Ref::checked(PyLong_FromLongLong(static_cast<long long>(value)));
    } else if constexpr (std::is_integral_v<T>) {
        return Ref::checked(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(value)));
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
        return Ref::checked(
            PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size())));
    } else if constexpr (detail::IsOptional<T>::value) {
        if (!value) return Ref::borrow(Py_None);
        return to_py(*value);
    } else if constexpr (detail::IsPair<T>::value) {
        Ref first = to_py(value.first);
        Ref second = to_py(value.second);
        return Ref::checked(PyTuple_Pack(2, first.get(), second.get()));
    } else if constexpr (detail::IsVector<T>::value) {
        Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(value.size())));
        Py_ssize_t i = 0;
        for (const auto& item : value) {
            // PyList_SetItem steals the new reference.
            PyList_SetItem(list.get(), i++, to_py<typename T::value_type>(item).release());
        }
        return list;
    } else {
        static_assert(detail::kNoConversion<T>, "no conversion to Python from this type");
    }
}

// Matches (args, kwargs) against the definition's signature and runs its
// body; every C++ exception is turned into a Python error here.
PyObject* dispatch(const FnDef& def, PyObject* self, PyObject* args, PyObject* kwargs);

// Runs `f` with the boundary rules of `dispatch` (for slots such as tp_new).
template <class F>
PyObject* guarded(F&& f) {
    GilHeldScope held;
    drain_deferred();
    try {
        core::reserve_thread_storage();
        return f();
    } catch (...) {
        set_error_from_current_exception();
        return nullptr;
    }
}

// Builds the PyMethodDef of a definition for a trampoline taking
// (self, args, kwargs).
PyMethodDef method_def(const FnDef& def, PyCFunctionWithKeywords tramp);
// The same, as a static method of a class.
PyMethodDef static_method_def(const FnDef& def, PyCFunctionWithKeywords tramp);

// A trampoline per definition (methods and constructors of classes):
// `method_def(kDim, trampoline<kDim>)`.
template <const FnDef& D>
PyObject* trampoline(PyObject* self, PyObject* args, PyObject* kwargs) {
    return dispatch(D, self, args, kwargs);
}

// The PyMethodDef of a module function, kept for the life of the process
// (function objects point into it). Faults when more functions are defined
// than the binding layer has trampolines for.
PyMethodDef* module_method_def(const ModuleFunction& fn);

// ---- classes ---------------------------------------------------------------

// Creates a final class (no base-type flag, no __dict__, no weakrefs) named
// "movra._movra.{name}". Without `init`, calling the class raises TypeError
// "No constructor defined for {name}".
// With `traverse` the class takes part in cyclic garbage collection; its
// dealloc must then untrack the object first (free_instance frees it).
PyObject* make_class(const char* name, const char* doc, int basicsize, destructor dealloc,
                     PyMethodDef* methods, PyGetSetDef* getset, newfunc tp_new,
                     traverseproc traverse = nullptr, inquiry clear = nullptr);

// Allocates an instance of a class made by make_class (zeroed memory).
PyObject* alloc_instance(PyObject* type);
// The standard deallocation of such an instance (after the caller's cleanup).
void free_instance(PyObject* self);

}  // namespace movra::python
