// The Python binding layer, over CPython's limited API: owned references,
// the interpreter lock, Python errors as C++ exceptions, and the generic
// argument matcher that every module function and method goes through. A
// function is declared once as an `FnDef` (its docstring, whose first line is
// the text signature, gives the parameter names and defaults) plus a body
// that converts its arguments in order through `Call`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fault.hpp"

namespace movra::python {

// Thrown once a Python exception is set: the body unwinds to its boundary,
// which returns NULL to the interpreter.
struct PyErrAlready {};

[[noreturn]] void throw_current();  // the error indicator is set already
[[noreturn]] void throw_error(PyObject* type, const std::string& message);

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
// faults become the module's internal-fault exception.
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
// The items as a list of new refs (all of them are read).
std::vector<Ref> sequence_items(PyObject* o);
[[noreturn]] void raise_str_as_sequence();

// ---- functions and their arguments ----------------------------------------

class Call;
using Body = PyObject* (*)(Call&);

struct Param {
    std::string name;
    Ref default_value;  // null: required
};

struct FnDef {
    const char* name;
    const char* doc;  // "name(params)\n--\n\nprose"
    Body body;
};

struct Signature {
    std::vector<Param> params;
};

// Parses the text signature of a docstring ("$self" is skipped); literals of
// defaults: None, True, False, integers, floats, double-quoted strings.
Signature parse_signature(const char* doc);

class Call {
public:
    Call(const FnDef& def, const Signature& sig, PyObject* self)
        : def_(def), sig_(sig), self_(self) {}

    PyObject* self() const { return self_; }
    const char* function_name() const { return def_.name; }
    std::size_t count() const { return sig_.params.size(); }
    const std::string& name(std::size_t i) const { return sig_.params[i].name; }

    PyObject* obj(std::size_t i) const { return values_[i]; }  // borrowed
    bool is_none(std::size_t i) const { return values_[i] == Py_None; }

    // Typed accessors: convert argument i; a TypeError becomes
    // "argument '{name}': {message}", other errors pass unchanged.
    double f64(std::size_t i);
    std::int64_t i64(std::size_t i);
    std::uint64_t u64(std::size_t i);
    std::uint32_t u32(std::size_t i);
    std::size_t usize(std::size_t i) { return static_cast<std::size_t>(u64(i)); }
    bool boolean(std::size_t i);
    std::string str(std::size_t i);
    std::optional<std::string> opt_str(std::size_t i);
    std::optional<double> opt_f64(std::size_t i);
    std::vector<double> f64_list(std::size_t i);
    std::vector<std::int64_t> i64_list(std::size_t i);
    // Runs `conv` on argument i under the same error rule.
    template <class F>
    auto convert(std::size_t i, F&& conv) -> decltype(conv(static_cast<PyObject*>(nullptr)));

    void bind(std::vector<PyObject*> v) { values_ = std::move(v); }

private:
    [[noreturn]] void rethrow_named(std::size_t i);
    const FnDef& def_;
    const Signature& sig_;
    PyObject* self_;
    std::vector<PyObject*> values_;
};

template <class F>
auto Call::convert(std::size_t i, F&& conv) -> decltype(conv(static_cast<PyObject*>(nullptr))) {
    try {
        return conv(values_[i]);
    } catch (PyErrAlready&) {
        rethrow_named(i);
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
        return f();
    } catch (...) {
        set_error_from_current_exception();
        return nullptr;
    }
}

// Builds the PyMethodDef of a definition for a trampoline taking
// (self, args, kwargs).
PyMethodDef method_def(const FnDef& def, PyCFunctionWithKeywords tramp);

// A trampoline per definition: `template <const FnDef& D>`.
template <const FnDef& D>
PyObject* trampoline(PyObject* self, PyObject* args, PyObject* kwargs) {
    return dispatch(D, self, args, kwargs);
}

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

// Raises NotImplementedError for a function whose subsystem is not built.
PyObject* not_implemented(Call& c);

}  // namespace movra::python
