/*
 * Defines the Python classes PyRng, EngineCtx and PopView. Each class is built by make_class on
 * first request and cached in a global. PyRng wraps a core::RngStream. Each of its instance
 * methods holds a BusyGuard on the object's busy flag for the whole call, so a nested call on the
 * same object raises RuntimeError instead of drawing mid-call. stream_of, which hands the stream
 * back to the engine, is refused the same way while that flag is set. EngineCtx and PopView share
 * the PairObject layout, whose two owned references are read-only attributes that take part in
 * garbage collection. Instances are made by new_py_rng, new_engine_ctx and new_pop_view.
 */
#include "python/classes.hpp"

#include <new>
#include <vector>

namespace movra::python {

// The flag is checked before it is set. A refused guard throws from its constructor, so its
// destructor never runs and the outer call's guard keeps the flag set until that call ends.
BusyGuard::BusyGuard(bool& busy, const std::string& what) : busy_(busy) {
    if (busy) throw_error(PyExc_RuntimeError, what);
    busy_ = true;
}

namespace {

// ---- PyRng -------------------------------------------------------------------

struct RngObject {
    // ob_base comes first so that the reinterpret_cast in rng_object can treat the PyObject* as
    // this struct.
    PyObject ob_base;
    // Built with placement new in new_py_rng, not by the allocator.
    core::RngStream stream;
    bool busy;  // one of its calls is running
};

RngObject& rng_object(PyObject* self) { return *reinterpret_cast<RngObject*>(self); }

void rng_dealloc(PyObject* self) {
    GilHeldScope held;
    free_instance(self);
}

// Holds the stream for one call; a call made meanwhile from Python code that
// the call runs (an argument's __index__) is refused.
BusyGuard hold(PyObject* self, const char* method) {
    // BusyGuard cannot be copied or moved, so returning it relies on guaranteed copy elision.
    // Callers bind it to a named local so the flag stays set for the rest of the method.
    return BusyGuard(rng_object(self).busy,
                     std::string("PyRng is in use: ") + method +
                         "() cannot run while another call on the same stream is still running "
                         "(re-entrant use from inside that call)");
}

// The Returns section of the methods that give a stream.
#define MOVRA_RETURNS_STREAM "Returns\n-------\nPyRng\n"

const FnDef kNextF64{"next_f64($self)", R"doc(The next draw, uniform in [0, 1).

Advances the stream by one output.

Returns
-------
float
    A multiple of 2**-53, never 1.0.)doc",
                     [](Call& c) -> PyObject* {
                         // The guard lives until the lambda returns, so it also covers the
                         // conversion to a Python float.
                         BusyGuard busy = hold(c.self(), "next_f64");
                         return to_py(rng_object(c.self()).stream.next_f64()).release();
                     }};

const FnDef kNextBelow{"next_below($self, n)", R"doc(The next draw, uniform among 0 to n-1.

Draws by rejection, so one call may advance the stream by more than one
output.

Parameters
----------
n : int
    1 to 2**64 - 1.

Returns
-------
int

Raises
------
OverflowError
    If n is negative or 2**64 or more.
InternalFault
    If n is 0.)doc",
                       [](Call& c) -> PyObject* {
                           BusyGuard busy = hold(c.self(), "next_below");
                           // n is read after the guard is taken, so an __index__ that calls back
                           // into this stream finds it busy.
                           const auto n = c.get<std::uint64_t>("n");
                           return to_py(rng_object(c.self()).stream.next_below(n)).release();
                       }};

const FnDef kSplit{"split($self, child_id)", R"doc(An independent child stream.

This stream does not advance: splitting twice with one child_id gives two
equal streams.

Parameters
----------
child_id : int
    0 to 2**64 - 1.

)doc" MOVRA_RETURNS_STREAM R"doc(
Raises
------
OverflowError
    If child_id is negative or 2**64 or more.
TypeError
    If child_id is not an int.)doc",
                   [](Call& c) -> PyObject* {
                       BusyGuard busy = hold(c.self(), "split");
                       const auto child_id = c.get<std::uint64_t>("child_id");
                       // The child is copied into a new PyRng with its own busy flag, so calls on
                       // the child are never refused because of the parent.
                       return new_py_rng(rng_object(c.self()).stream.split(child_id)).release();
                   }};

const FnDef kFromMaster{"from_master(master_seed, path)", R"doc(The stream of a master seed and a path of stream ids.

The engine's streams of run r are ``from_master(master_seed, [r, role])``:
role 0 is the initialiser, 1000 the boundary handler, 2s+1 and 2s+2 the
generator and replacer of stage s, so ``PyRng.from_master(seed, [0, 1])``
reproduces what the first generator of run 0 draws.

Parameters
----------
master_seed : int
    0 to 2**64 - 1.
path : sequence of int
    Stream ids, each 0 to 2**64 - 1; ``[]`` gives the master seed's own
    stream.

)doc" MOVRA_RETURNS_STREAM R"doc(
Raises
------
OverflowError
    If master_seed or an id is negative or 2**64 or more.
TypeError
    If master_seed is not an int or path not a sequence of ints.)doc",
                        [](Call& c) -> PyObject* {
                            // A static method with no self, so no stream is locked and no guard is
                            // taken.
                            const auto master_seed = c.get<std::uint64_t>("master_seed");
                            const auto path = c.get<std::vector<std::uint64_t>>("path");
                            return new_py_rng(core::RngStream::from_master(master_seed, path))
                                .release();
                        }};

#undef MOVRA_RETURNS_STREAM

// Ends with the all-null sentinel entry that the method table requires; from_master is registered
// as a static method.
PyMethodDef g_rng_methods[] = {
    method_def(kNextF64, trampoline<kNextF64>),
    method_def(kNextBelow, trampoline<kNextBelow>),
    method_def(kSplit, trampoline<kSplit>),
    static_method_def(kFromMaster, trampoline<kFromMaster>),
    {nullptr, nullptr, 0, nullptr},
};

// ---- EngineCtx and PopView -------------------------------------------------------
//
// Both hold two Python objects made for one call. Python code may put either
// object into the other (ctx.space is an ordinary list), so both classes take
// part in garbage collection.

struct PairObject {
    PyObject ob_base;
    PyObject* first;
    PyObject* second;
    // make_pair stores 0 here for a PopView.
    std::uint64_t iteration;  // EngineCtx only
};

PairObject& pair_object(PyObject* self) { return *reinterpret_cast<PairObject*>(self); }

int pair_traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(reinterpret_cast<PyObject*>(Py_TYPE(self)));
    Py_VISIT(pair_object(self).first);
    Py_VISIT(pair_object(self).second);
    return 0;
}

// Py_CLEAR sets each pointer to null, which member later reports as None, and a second clear does
// nothing.
int pair_clear(PyObject* self) {
    PairObject& p = pair_object(self);
    Py_CLEAR(p.first);
    Py_CLEAR(p.second);
    return 0;
}

void pair_dealloc(PyObject* self) {
    GilHeldScope held;
    // The object is untracked before its members are cleared, so the collector never visits it
    // half-torn-down.
    PyObject_GC_UnTrack(self);
    pair_clear(self);
    free_instance(self);
}

// Takes over the caller's references: first and second are released into the object and dropped
// later by pair_clear.
Ref make_pair(PyObject* type, Ref first, Ref second, std::uint64_t iteration) {
    Ref obj = Ref::steal(alloc_instance(type));
    PairObject& p = pair_object(obj.get());
    p.first = first.release();
    p.second = second.release();
    p.iteration = iteration;
    return obj;
}

// The attribute, or None once the collector has cleared it.
PyObject* member(PyObject* o) {
    // Py_RETURN_NONE returns a new reference to None, matching the new reference returned for a
    // live member.
    if (!o) Py_RETURN_NONE;
    Py_INCREF(o);
    return o;
}

PyObject* get_first(PyObject* self, void*) { return member(pair_object(self).first); }
PyObject* get_second(PyObject* self, void*) { return member(pair_object(self).second); }
PyObject* get_iteration(PyObject* self, void*) {
    return PyLong_FromUnsignedLongLong(pair_object(self).iteration);
}

// A null setter makes each attribute read-only. first is the space and second the rng, which is
// the order new_engine_ctx passes them in.
PyGetSetDef g_ctx_getset[] = {
    {"iteration", get_iteration, nullptr,
     "The generation number (int, 0 during the initial population and the first generation).",
     nullptr},
    {"space", get_first, nullptr,
     "The search space as a list of block dicts (as Problem.blocks() gives it).", nullptr},
    {"rng", get_second, nullptr,
     "The calling component's random stream (a PyRng); its draws are taken from the engine's "
     "own stream.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Here first is individuals and second fitness, following the arguments of new_pop_view.
PyGetSetDef g_pop_getset[] = {
    {"individuals", get_first, nullptr,
     "The members' points: a list of values for a one-block space, else tuples of per-block "
     "lists.",
     nullptr},
    {"fitness", get_second, nullptr,
     "The members' objective values, a float64 array (lower is better; a copy).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Cached on first use and never reset; later calls return the same type object.
PyObject* g_rng = nullptr;
PyObject* g_ctx = nullptr;
PyObject* g_pop = nullptr;

}  // namespace

PyObject* py_rng_type() {
    // No traverse or clear is given, as RngObject holds no references to Python objects.
    if (!g_rng)
        g_rng = make_class("PyRng", R"doc(A seeded random stream of the engine, for Python code.

The same master seed and path give the same draws, bit for bit. A Python
generator receives one as ``ctx.rng``; ``PyRng.from_master`` rebuilds any
stream of a run. Not constructible directly.

Examples
--------
>>> a = movra.PyRng.from_master(7, [0, 1])
>>> b = movra.PyRng.from_master(7, [0, 1])
>>> a.next_f64() == b.next_f64()
True
>>> a.next_below(10) < 10
True)doc",
                           sizeof(RngObject), rng_dealloc, g_rng_methods, nullptr, nullptr);
    return g_rng;
}

PyObject* engine_ctx_type() {
    if (!g_ctx)
        g_ctx = make_class("EngineCtx", R"doc(What a Python generator or initialiser receives from the engine.

Read-only attributes ``iteration``, ``space`` and ``rng``, made afresh for
each call; see ``movra.solve_with_py_generator``. Not constructible
directly.)doc",
                           sizeof(PairObject), pair_dealloc, nullptr, g_ctx_getset, nullptr,
                           pair_traverse, pair_clear);
    return g_ctx;
}

PyObject* pop_view_type() {
    if (!g_pop)
        g_pop = make_class("PopView", R"doc(A snapshot of the population handed to a Python generator.

Read-only attributes ``individuals`` and ``fitness``, made afresh for each
call; nothing written into them reaches the run. See
``movra.solve_with_py_generator``. Not constructible directly.)doc",
                           sizeof(PairObject), pair_dealloc, nullptr, g_pop_getset, nullptr,
                           pair_traverse, pair_clear);
    return g_pop;
}

Ref new_py_rng(const core::RngStream& stream) {
    Ref obj = Ref::steal(alloc_instance(py_rng_type()));
    RngObject& r = rng_object(obj.get());
    // The stream is copy-constructed into the object, so later draws on the PyRng leave the
    // caller's stream unchanged.
    new (&r.stream) core::RngStream(stream);
    r.busy = false;
    return obj;
}

core::RngStream stream_of(PyObject* rng) {
    if (rng_object(rng).busy)
        throw_error(PyExc_RuntimeError,
                    "PyRng is in use: the engine cannot take back its stream while one of its "
                    "calls is still running");
    // Returned by value: the engine gets a copy of the stream as it now stands, including every
    // draw Python made.
    return rng_object(rng).stream;
}

Ref new_engine_ctx(Ref space, Ref rng, std::uint64_t iteration) {
    return make_pair(engine_ctx_type(), std::move(space), std::move(rng), iteration);
}

Ref new_pop_view(Ref individuals, Ref fitness) {
    // PopView has no iteration attribute, so 0 is stored and never read.
    return make_pair(pop_view_type(), std::move(individuals), std::move(fitness), 0);
}

}  // namespace movra::python
