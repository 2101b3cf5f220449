/*
 * Implements the binding layer: a per-thread flag records whether this layer holds the interpreter
 * lock, and references dropped without the lock are queued and released the next time the lock is
 * taken or an entry from Python is guarded. C++ exceptions unwind to a boundary (guarded, used by
 * dispatch), where set_error_from_current_exception turns them into Python errors. Each
 * definition's text signature is parsed once into parameters with default objects, and match binds
 * positional and keyword arguments to them before the body runs. Module functions get trampolines
 * from a fixed compile-time pool, and make_class builds heap types from slot lists.
 */
#include "python/binding.hpp"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "core/numfmt.hpp"

namespace movra::python {

namespace {

// In the initial-exec model, like the interrupt polls of the core: the
// storage comes with the thread and is never allocated on first use.
[[gnu::tls_model("initial-exec")]] constinit thread_local bool t_gil_held = false;

// Guards g_deferred: release_ref pushes under it from threads without the lock, and drain_deferred
// swaps the whole vector out under it.
std::mutex g_deferred_mutex;
std::vector<PyObject*> g_deferred;
// Whether g_deferred may hold anything: lets every re-take of the lock skip
// the mutex when nothing was released without it (the common case).
std::atomic<bool> g_any_deferred{false};

// Created once by init_internal_fault_type and never released; until then set_internal_fault falls
// back to SystemError.
PyObject* g_internal_fault = nullptr;

}  // namespace

// Makes sure the indicator is set whenever PyErrAlready unwinds, so the boundary never returns
// NULL with no exception pending.
[[noreturn]] void throw_current() {
    if (!PyErr_Occurred())
        PyErr_SetString(PyExc_SystemError, "error return without exception set");
    throw PyErrAlready{};
}

[[noreturn]] void throw_error(PyObject* type, const std::string& message) {
    // Made from the whole string: a message quoting user text keeps any NUL
    // character that text holds.
    PyObject* text =
        PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
    // With the "replace" handler, invalid bytes become U+FFFD rather than failing. If the string
    // still cannot be made, the decoder's own error stays set, and that is what the boundary
    // reports.
    if (text) {
        PyErr_SetObject(type, text);
        Py_DECREF(text);
    }
    throw PyErrAlready{};
}

bool gil_held() { return t_gil_held; }

// Only marks the flag and takes no lock, so it is for code already entered from Python with the
// lock held. Saving prev_ lets scopes nest.
GilHeldScope::GilHeldScope() : prev_(t_gil_held) { t_gil_held = true; }
GilHeldScope::~GilHeldScope() { t_gil_held = prev_; }

// state_ is declared before prev_, so PyGILState_Ensure runs before the flag is read. Once the
// lock is held, queued references can be dropped at once.
GilAcquire::GilAcquire() : state_(PyGILState_Ensure()), prev_(t_gil_held) {
    t_gil_held = true;
    drain_deferred();
}
GilAcquire::~GilAcquire() {
    t_gil_held = prev_;
    PyGILState_Release(state_);
}

// The flag is cleared before the lock goes, so any Ref destroyed from here on queues its object
// instead of decrementing without the lock.
GilRelease::GilRelease() : prev_(t_gil_held) {
    t_gil_held = false;
    state_ = PyEval_SaveThread();
}
// The thread state is restored before the flag is set back, and the queue is drained last because
// the lock is held again by then.
GilRelease::~GilRelease() {
    PyEval_RestoreThread(state_);
    t_gil_held = prev_;
    drain_deferred();
}

void release_ref(PyObject* o) {
    // A null pointer is ignored, as Py_XDECREF would ignore it.
    if (!o) return;
    if (t_gil_held) {
        Py_DECREF(o);
        return;
    }
    std::lock_guard<std::mutex> lock(g_deferred_mutex);
    try {
        g_deferred.push_back(o);
        // Set under the mutex after the push; drain_deferred's acquire load pairs with this
        // release store.
        g_any_deferred.store(true, std::memory_order_release);
    } catch (std::bad_alloc&) {
        // Out of memory while unwinding without the lock: the object leaks
        // rather than the process aborting.
    }
}

// Callers must hold the lock: GilAcquire, GilRelease's destructor and guarded call it only after
// the lock is taken.
void drain_deferred() {
    if (!g_any_deferred.load(std::memory_order_acquire)) return;
    std::vector<PyObject*> pending;
    {
        std::lock_guard<std::mutex> lock(g_deferred_mutex);
        // Cleared under the mutex before the swap. A push that comes later sets it again under the
        // same mutex, so no queued object is missed.
        g_any_deferred.store(false, std::memory_order_relaxed);
        if (g_deferred.empty()) return;
        // The decrefs below run after the mutex is dropped. A decref can run arbitrary code that
        // may reach release_ref and lock the mutex again.
        pending.swap(g_deferred);
    }
    for (PyObject* o : pending) Py_DECREF(o);
}

// Takes and clears the indicator. With nothing set, a SystemError is made and fetched in its
// place, so the result always has a type.
std::shared_ptr<SavedError> SavedError::fetch() {
    PyObject *t = nullptr, *v = nullptr, *tb = nullptr;
    PyErr_Fetch(&t, &v, &tb);
    if (!t) {
        PyErr_SetString(PyExc_SystemError, "error return without exception set");
        PyErr_Fetch(&t, &v, &tb);
    }
    // Normalizing makes value an exception instance. Attaching the traceback to it keeps the
    // traceback for readers that look only at value, as describe_current_error does.
    PyErr_NormalizeException(&t, &v, &tb);
    if (tb && v) PyException_SetTraceback(v, tb);
    auto e = std::make_shared<SavedError>();
    e->type = Ref::steal(t);
    e->value = Ref::steal(v);
    e->traceback = Ref::steal(tb);
    return e;
}

void SavedError::restore() {
    // PyErr_Restore takes ownership of all three references, so each Ref gives its pointer up
    // instead of dropping it.
    PyErr_Restore(type.release(), value.release(), traceback.release());
}

PyObject* internal_fault_type() { return g_internal_fault; }

void init_internal_fault_type() {
    // Repeated calls keep the first type. Deriving it from BaseException means a user's "except
    // Exception" does not swallow it.
    if (g_internal_fault) return;
    g_internal_fault = check(PyErr_NewExceptionWithDoc(
        "movra._movra.InternalFault",
        "A broken internal invariant of movra (a bug, not a usage error).", PyExc_BaseException,
        nullptr));
}

namespace {

void set_internal_fault(const std::string& message) {
    // Before init_internal_fault_type the fault is raised as SystemError, and an empty message
    // becomes kInternalFaultGeneric.
    PyObject* type = g_internal_fault ? g_internal_fault : PyExc_SystemError;
    PyErr_SetString(type, message.empty() ? kInternalFaultGeneric : message.c_str());
}

}  // namespace

void set_error_from_current_exception() {
    try {
        // Rethrows the exception in flight so it can be sorted by type. PyFault is caught before
        // core::Fault, its base, and the std types before std::exception.
        throw;
    } catch (PyErrAlready&) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_SystemError, "error return without exception set");
    } catch (PyFault& f) {
        // A user exception saved in a PyFault comes back unchanged, traceback included; a PyFault
        // without one becomes an internal fault.
        if (f.error) f.error->restore();
        else set_internal_fault(f.message());
    } catch (core::Fault& f) {
        set_internal_fault(f.message());
    } catch (std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (std::length_error&) {
        // A size beyond what any container can hold.
        PyErr_NoMemory();
    } catch (core::Interrupted&) {
        // Keeps an error a signal handler already set, such as the KeyboardInterrupt from
        // raise_pending_signals, instead of replacing it.
        if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    } catch (std::exception& e) {
        set_internal_fault(e.what());
    } catch (...) {
        set_internal_fault(kInternalFaultGeneric);
    }
}

// ---- text ----------------------------------------------------------------

std::string utf8(PyObject* str) {
    // The strict UTF-8 encoder raises on lone surrogates. The copy below uses the length, so
    // embedded NUL characters survive.
    Ref bytes = Ref::checked(PyUnicode_AsUTF8String(str));
    char* data = nullptr;
    Py_ssize_t len = 0;
    if (PyBytes_AsStringAndSize(bytes.get(), &data, &len) < 0) throw_current();
    return std::string(data, static_cast<std::size_t>(len));
}

namespace {

// The UTF-8 text of `text` when it is a str that encodes; `fallback`
// otherwise (a missing object included), with the error cleared.
std::string utf8_or(const Ref& text, const char* fallback) {
    // Also covers a failed getattr or str() upstream, whose pending error is cleared here.
    if (!text || !PyUnicode_Check(text.get())) {
        PyErr_Clear();
        return fallback;
    }
    try {
        return utf8(text.get());
    } catch (PyErrAlready&) {
        PyErr_Clear();
        return fallback;
    }
}

}  // namespace

std::string type_qualname(PyObject* o) {
    // Reads __qualname__ of the type, not of the object; any failure gives "object".
    return utf8_or(Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(o)),
                                                     "__qualname__")),
                   "object");
}

std::string str_of(PyObject* o) {
    return utf8_or(Ref::steal(PyObject_Str(o)), "<exception str() failed>");
}

// For example, a pending ValueError("bad") gives "ValueError: bad", and the indicator is left
// clear.
std::string describe_current_error() {
    auto e = SavedError::fetch();
    if (!e->value) return "unknown error";
    return type_qualname(e->value.get()) + ": " + str_of(e->value.get());
}

// ---- conversions -----------------------------------------------------------

double to_f64(PyObject* o) {
    double v = PyFloat_AsDouble(o);
    // -1.0 is also a valid result, so only a pending error marks failure. Anything with __float__
    // or __index__ converts.
    if (v == -1.0 && PyErr_Occurred()) throw_current();
    return v;
}

std::int64_t to_i64(PyObject* o) {
    // Floats are refused with this message before PyNumber_Index, which accepts any object with
    // __index__ (bool included).
    if (PyFloat_Check(o))
        throw_error(PyExc_TypeError, "'float' object cannot be interpreted as an integer");
    Ref idx = Ref::checked(PyNumber_Index(o));
    // Values outside int64 leave an OverflowError set. Since -1 is a valid value, the pending
    // error decides.
    long long v = PyLong_AsLongLong(idx.get());
    if (v == -1 && PyErr_Occurred()) throw_current();
    return static_cast<std::int64_t>(v);
}

std::uint64_t to_u64(PyObject* o) {
    if (PyFloat_Check(o))
        throw_error(PyExc_TypeError, "'float' object cannot be interpreted as an integer");
    Ref idx = Ref::checked(PyNumber_Index(o));
    unsigned long long v = PyLong_AsUnsignedLongLong(idx.get());
    // Negative values and values above 2^64-1 raise OverflowError. The all-ones result is valid,
    // so the pending error decides.
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw_current();
    return static_cast<std::uint64_t>(v);
}

std::uint32_t to_u32(PyObject* o) {
    std::uint64_t v = to_u64(o);
    // For example, 4294967295 passes and 4294967296 raises OverflowError.
    if (v > 0xFFFFFFFFull)
        throw_error(PyExc_OverflowError, "int too large to convert to a 32-bit unsigned integer");
    return static_cast<std::uint32_t>(v);
}

namespace {

// Recognizes the NumPy boolean by its type's __module__ and __name__ without importing NumPy,
// accepting both "bool_" and "bool".
bool is_numpy_bool(PyObject* o) {
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(o));
    Ref module = Ref::steal(PyObject_GetAttrString(type, "__module__"));
    Ref name = Ref::steal(PyObject_GetAttrString(type, "__name__"));
    if (!module || !name || !PyUnicode_Check(module.get()) || !PyUnicode_Check(name.get())) {
        PyErr_Clear();
        return false;
    }
    if (PyUnicode_CompareWithASCIIString(module.get(), "numpy") != 0) return false;
    return PyUnicode_CompareWithASCIIString(name.get(), "bool_") == 0 ||
           PyUnicode_CompareWithASCIIString(name.get(), "bool") == 0;
}

}  // namespace

bool to_bool_strict(PyObject* o) {
    // Only identity with the two singletons counts, so 1, 0 and other truthy objects reach the
    // TypeError below.
    if (o == Py_True) return true;
    if (o == Py_False) return false;
    if (is_numpy_bool(o)) {
        int r = PyObject_IsTrue(o);
        if (r < 0) throw_current();
        return r == 1;
    }
    throw_error(PyExc_TypeError, "'" + type_qualname(o) + "' object cannot be converted to 'bool'");
}

std::string to_str(PyObject* o) {
    if (!PyUnicode_Check(o))
        throw_error(PyExc_TypeError, "'" + type_qualname(o) + "' object cannot be converted to 'str'");
    return utf8(o);
}

[[noreturn]] void raise_str_as_sequence() {
    throw_error(PyExc_TypeError, "a 'str' cannot be read as a sequence of values");
}

// str is tested first because it is itself a sequence, so "abc" would otherwise read as three
// one-character items.
void check_sequence(PyObject* o) {
    if (PyUnicode_Check(o)) raise_str_as_sequence();
    if (!PySequence_Check(o))
        throw_error(PyExc_TypeError,
                    "'" + type_qualname(o) + "' object cannot be converted to 'Sequence'");
}

std::vector<Ref> sequence_items(PyObject* o) {
    std::vector<Ref> items;
    // borrow adds a reference because the iterator's own Ref drops its reference as soon as fn
    // returns.
    for_each_item(o, [&](PyObject* item) { items.push_back(Ref::borrow(item)); });
    return items;
}

std::string checked_path(std::string path, const char* name) {
    // For example, "a\0b" raises ValueError, whereas passing it on would let the OS see only "a".
    if (path.find('\0') != std::string::npos)
        throw_error(PyExc_ValueError, std::string("invalid ") + name +
                                          ": it holds a NUL character; it must be a path");
    return path;
}

// ---- definitions and signatures -----------------------------------------------

namespace {

std::string trim(std::string_view s) {
    // Only spaces and newlines are trimmed; tabs stay part of the item.
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\n')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\n')) --b;
    return std::string(s.substr(a, b - a));
}

std::string name_of_signature(std::string_view signature) {
    const auto open = signature.find('(');
    // A name is required before "(" and ")" must end the text, so "(x)" and "f(x" fault, while
    // "dim($self)" gives "dim".
    if (open == std::string_view::npos || open == 0 || signature.back() != ')')
        core::fault("a text signature must read name(params): " + std::string(signature));
    return std::string(signature.substr(0, open));
}

// Quoted text is tested before the float check, so "\"a.b\"" gives a str. Quotes are stripped
// without handling escapes.
Ref default_value_of(const std::string& lit) {
    if (lit == "None") return Ref::borrow(Py_None);
    if (lit == "True") return Ref::borrow(Py_True);
    if (lit == "False") return Ref::borrow(Py_False);
    if (lit.size() >= 2 && lit.front() == '"' && lit.back() == '"')
        return Ref::checked(PyUnicode_FromStringAndSize(lit.data() + 1,
                                                        static_cast<Py_ssize_t>(lit.size() - 2)));
    // For example, "1e-8" and "0.5" become floats, and "3" and "-1" go to PyLong_FromString. A bad
    // literal raises from stod or leaves a ValueError.
    if (lit.find_first_of(".eE") != std::string::npos)
        return Ref::checked(PyFloat_FromDouble(std::stod(lit)));
    return Ref::checked(PyLong_FromString(lit.c_str(), nullptr, 10));
}

std::vector<const ModuleFunction*>& registry() {
    // A function-local static is built on first use, so ModuleFunction constructors in other
    // translation units can register regardless of static initialization order.
    static std::vector<const ModuleFunction*> functions;
    return functions;
}

}  // namespace

FnDef::FnDef(std::string_view signature, std::string_view prose, Body body)
    : name(name_of_signature(signature)),
      doc(std::string(signature) + "\n--\n\n" + std::string(prose)),
      body(body) {}

ModuleFunction::ModuleFunction(std::string_view signature, std::string_view prose, Body body)
    : FnDef(signature, prose, body) {
    // Only the address is stored, so each ModuleFunction must live for the process, as one at
    // namespace scope does.
    registry().push_back(this);
}

const std::vector<const ModuleFunction*>& module_functions() { return registry(); }

Signature parse_signature(std::string_view signature) {
    Signature sig;
    const auto open = signature.find('(');
    if (open == std::string_view::npos || signature.empty() || signature.back() != ')')
        core::fault("a text signature must read name(params): " + std::string(signature));
    // The text between the first "(" and the final ")": for "bbob(fid, dim=2)" this is "fid,
    // dim=2".
    std::string_view inner = signature.substr(open + 1, signature.size() - open - 2);
    std::size_t pos = 0;
    while (pos <= inner.size()) {
        // Split at commas outside double quotes.
        std::size_t end = pos;
        bool quoted = false;
        // Commas inside double quotes do not split, so x="a,b" stays one item.
        while (end < inner.size() && (quoted || inner[end] != ',')) {
            if (inner[end] == '"') quoted = !quoted;
            ++end;
        }
        std::string item = trim(inner.substr(pos, end - pos));
        pos = end + 1;
        // "f()" yields one empty item and no parameters. Markers are dropped, so match lets every
        // parameter be given by position or by keyword.
        if (item.empty() || item == "$self" || item == "/" || item == "*") {
            if (end >= inner.size()) break;
            continue;
        }
        Param p;
        // Splits at the first "=": "dim = 2" gives the name "dim" and the literal "2".
        auto eq = item.find('=');
        if (eq == std::string::npos) {
            p.name = item;
        } else {
            p.name = trim(std::string_view(item).substr(0, eq));
            p.default_literal = trim(std::string_view(item).substr(eq + 1));
            if (p.default_literal.empty())
                core::fault("an empty default in the text signature " + std::string(signature));
        }
        // Duplicate names fault here, so match finds at most one parameter per keyword.
        for (const auto& q : sig.params)
            if (q.name == p.name)
                core::fault("parameter '" + p.name + "' twice in the text signature " +
                            std::string(signature));
        sig.params.push_back(std::move(p));
        if (end >= inner.size()) break;
    }
    return sig;
}

namespace {

// Parsed signatures, made under the interpreter lock and kept for the process
// (their default values are Python objects, never released).
std::unordered_map<const FnDef*, const Signature*>& signatures() {
    // Allocated with new and never deleted, so no destructor at process exit drops the Python
    // default values it holds.
    static auto* cache = new std::unordered_map<const FnDef*, const Signature*>();
    return *cache;
}

}  // namespace

const Signature& signature_of(const FnDef& def) {
    // operator[] inserts a null slot on the first lookup. The map has no lock of its own and
    // relies on the interpreter lock.
    auto& slot = signatures()[&def];
    if (!slot) {
        auto sig = std::make_unique<Signature>(
            parse_signature(std::string_view(def.doc).substr(0, def.doc.find('\n'))));
        for (auto& p : sig->params)
            if (!p.default_literal.empty()) p.default_value = default_value_of(p.default_literal);
        // The pointer is published only after every default is built. If default_value_of throws,
        // the slot stays null and the next call retries.
        slot = sig.release();
    }
    return *slot;
}

// ---- Call --------------------------------------------------------------------

std::size_t Call::index(std::string_view name) const {
    // A linear search by name; an unknown name is a fault of the body, not of the caller.
    for (std::size_t i = 0; i < sig_.params.size(); ++i)
        if (sig_.params[i].name == name) return i;
    core::fault(def_.name + "() reads an argument '" + std::string(name) +
                "' that its text signature does not declare");
}

void Call::rethrow_named(std::string_view name) {
    // Only TypeErrors are renamed; others rethrow with the indicator untouched. For example, "x"
    // for fid gives "argument 'fid': 'str' object cannot be interpreted as an integer".
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw PyErrAlready{};
    auto e = SavedError::fetch();
    std::string msg = e->value ? str_of(e->value.get()) : std::string("conversion failed");
    throw_error(PyExc_TypeError, "argument '" + std::string(name) + "': " + msg);
}

// ---- dispatch ------------------------------------------------------------

namespace {

// Returns borrowed pointers: tuple items, keyword values, or defaults owned by the cached
// Signature. All stay valid for the call.
std::vector<PyObject*> match(const FnDef& def, const Signature& sig, PyObject* args,
                             PyObject* kwargs) {
    const std::size_t n = sig.params.size();
    const Py_ssize_t nargs = args ? PyTuple_Size(args) : 0;
    if (nargs < 0) throw_current();
    std::vector<PyObject*> values(n, nullptr);
    // For example, three positionals for a two-parameter signature raise "f() takes at most 2
    // positional arguments (3 given)".
    if (static_cast<std::size_t>(nargs) > n)
        throw_error(PyExc_TypeError, def.name + "() takes at most " + std::to_string(n) +
                                         " positional arguments (" + std::to_string(nargs) +
                                         " given)");
    for (Py_ssize_t i = 0; i < nargs; ++i) values[i] = PyTuple_GetItem(args, i);
    if (kwargs) {
        PyObject *key = nullptr, *value = nullptr;
        Py_ssize_t pos = 0;
        while (PyDict_Next(kwargs, &pos, &key, &value)) {
            if (!PyUnicode_Check(key))
                throw_error(PyExc_TypeError, def.name + "() keywords must be strings");
            std::string k = utf8(key);
            std::size_t idx = n;
            for (std::size_t i = 0; i < n; ++i)
                if (sig.params[i].name == k) idx = i;
            if (idx == n)
                throw_error(PyExc_TypeError,
                            def.name + "() got an unexpected keyword argument '" + k + "'");
            // A keyword for a slot already filled positionally: with fid first, f(1, fid=2) raises
            // "multiple values".
            if (values[idx])
                throw_error(PyExc_TypeError,
                            def.name + "() got multiple values for argument '" + k + "'");
            values[idx] = value;
        }
    }
    // Empty slots take their default. A required one missing reports its position, counting from
    // 1.
    for (std::size_t i = 0; i < n; ++i) {
        if (values[i]) continue;
        if (!sig.params[i].default_value)
            throw_error(PyExc_TypeError, def.name + "() missing required argument '" +
                                             sig.params[i].name + "' (pos " +
                                             std::to_string(i + 1) + ")");
        values[i] = sig.params[i].default_value.get();
    }
    return values;
}

}  // namespace

PyObject* dispatch(const FnDef& def, PyObject* self, PyObject* args, PyObject* kwargs) {
    // The signature is parsed on the first call, already inside the guard, so a bad signature is
    // reported as a Python error.
    return guarded([&]() -> PyObject* {
        const Signature& sig = signature_of(def);
        Call call(def, sig, self);
        call.bind(match(def, sig, args, kwargs));
        return def.body(call);
    });
}

PyMethodDef method_def(const FnDef& def, PyCFunctionWithKeywords tramp) {
    PyMethodDef m{};
    // ml_name and ml_doc point into the definition's strings, so the FnDef must outlive every
    // function object made from this.
    m.ml_name = def.name.c_str();
    // The three-argument trampoline travels in the PyCFunction field, and METH_KEYWORDS tells
    // CPython to call it with kwargs.
    m.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(tramp));
    m.ml_flags = METH_VARARGS | METH_KEYWORDS;
    m.ml_doc = def.doc.c_str();
    return m;
}

PyMethodDef static_method_def(const FnDef& def, PyCFunctionWithKeywords tramp) {
    PyMethodDef m = method_def(def, tramp);
    m.ml_flags |= METH_STATIC;
    return m;
}

namespace {

// Module functions get their trampolines from a fixed pool: slot I calls the
// function given slot I when the module was built.
constexpr std::size_t kTrampolines = 256;
std::array<const ModuleFunction*, kTrampolines> g_slots{};
std::size_t g_slots_used = 0;

template <std::size_t I>
PyObject* pooled(PyObject* self, PyObject* args, PyObject* kwargs) {
    return dispatch(*g_slots[I], self, args, kwargs);
}

template <std::size_t... I>
constexpr std::array<PyCFunctionWithKeywords, kTrampolines> make_pool(std::index_sequence<I...>) {
    return {pooled<I>...};
}

// 256 instantiations of pooled, one per index, built at compile time.
constexpr auto kPool = make_pool(std::make_index_sequence<kTrampolines>{});

}  // namespace

PyMethodDef* module_method_def(const ModuleFunction& fn) {
    static auto* defs = new std::unordered_map<const ModuleFunction*, PyMethodDef>();
    // The same function always gets its first PyMethodDef and slot back. unordered_map keeps
    // element addresses across rehashing, so returned pointers stay valid.
    auto it = defs->find(&fn);
    if (it != defs->end()) return &it->second;
    if (g_slots_used == kTrampolines)
        core::fault("the module defines more than " + std::to_string(kTrampolines) +
                    " functions: raise kTrampolines in python/binding.cpp");
    g_slots[g_slots_used] = &fn;
    PyMethodDef m = method_def(fn, kPool[g_slots_used]);
    ++g_slots_used;
    return &defs->emplace(&fn, m).first->second;
}

// ---- classes ---------------------------------------------------------------

namespace {

struct ClassNames {
    std::string full;
    std::string short_name;
};
std::vector<std::unique_ptr<ClassNames>> g_class_names;  // kept for the process

// Routed through guarded so its TypeError takes the same path as dispatch errors.
PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
    return guarded([&]() -> PyObject* {
        Ref name = Ref::checked(
            PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__name__"));
        throw_error(PyExc_TypeError, "No constructor defined for " + utf8(name.get()));
    });
}

}  // namespace

PyObject* make_class(const char* name, const char* doc, int basicsize, destructor dealloc,
                     PyMethodDef* methods, PyGetSetDef* getset, newfunc tp_new,
                     traverseproc traverse, inquiry clear) {
    auto names = std::make_unique<ClassNames>();
    names->full = std::string("movra._movra.") + name;
    names->short_name = name;
    // PyType_FromSpec reads the slots during the call, so a local vector is enough.
    std::vector<PyType_Slot> slots;
    slots.push_back({Py_tp_doc, const_cast<char*>(doc)});
    slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(dealloc)});
    slots.push_back({Py_tp_new, reinterpret_cast<void*>(tp_new ? tp_new : no_constructor)});
    if (methods) slots.push_back({Py_tp_methods, methods});
    if (getset) slots.push_back({Py_tp_getset, getset});
    // With traverse, tp_free becomes PyObject_GC_Del to match the GC allocation. tp_clear is added
    // only together with traverse.
    if (traverse) {
        slots.push_back({Py_tp_traverse, reinterpret_cast<void*>(traverse)});
        if (clear) slots.push_back({Py_tp_clear, reinterpret_cast<void*>(clear)});
        slots.push_back({Py_tp_free, reinterpret_cast<void*>(PyObject_GC_Del)});
    }
    // The zero slot ends the list.
    slots.push_back({0, nullptr});
    PyType_Spec spec{};
    spec.name = names->full.c_str();
    spec.basicsize = basicsize;
    spec.itemsize = 0;
    // Py_TPFLAGS_BASETYPE is absent, so the class cannot be subclassed from Python.
    spec.flags = Py_TPFLAGS_DEFAULT | (traverse ? Py_TPFLAGS_HAVE_GC : 0);
    spec.slots = slots.data();
    PyObject* type = check(PyType_FromSpec(&spec));
    // The names are kept only once the type exists. If check throws, the unique_ptr frees them.
    g_class_names.push_back(std::move(names));
    return type;
}

PyObject* alloc_instance(PyObject* type) {
    // The tp_alloc slot is read from the type itself, so GC classes get GC-tracked memory.
    auto alloc = reinterpret_cast<allocfunc>(
        PyType_GetSlot(reinterpret_cast<PyTypeObject*>(type), Py_tp_alloc));
    return check(alloc(reinterpret_cast<PyTypeObject*>(type), 0));
}

void free_instance(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    // Memory is freed before the type is decref'd, because dropping the instance's reference may
    // destroy the heap type.
    free_fn(self);
    Py_DECREF(reinterpret_cast<PyObject*>(type));
}

}  // namespace movra::python
