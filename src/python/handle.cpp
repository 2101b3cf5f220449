/*
 * Wraps an optimisation problem in a handle and exposes it to Python as the class Problem. A
 * handle either shares one prebuilt core::Problem or keeps a search space, a factory and an
 * optional Python object. In the second case problem() asks the factory for a problem on every
 * call. Each Python instance owns its handle through a pointer set by new_problem and deleted at
 * deallocation, and traverse and clear let the cycle collector see and drop the Python object. The
 * helpers at the end check spaces and point sizes against kMaxPointValues.
 */
#include "python/handle.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/numfmt.hpp"
#include "python/convert.hpp"

namespace movra::python {

// ---- the handle ----------------------------------------------------------------

ProblemHandle ProblemHandle::shared(SessionSupport sessions, std::shared_ptr<const core::Problem> problem,
                                    ProblemIdentity identity) {
    if (!problem) core::fault("ProblemHandle::shared needs a problem");
    ProblemHandle h(sessions, std::move(identity));
    h.shared_ = std::move(problem);
    return h;
}

ProblemHandle ProblemHandle::per_run(SessionSupport sessions, core::SearchSpace space,
                                     ProblemIdentity identity, Factory make, Ref python_state) {
    if (!make) core::fault("ProblemHandle::per_run needs a factory");
    ProblemHandle h(sessions, std::move(identity));
    h.space_ = std::move(space);
    h.make_ = std::move(make);
    // The flag is recorded separately because clear() may later reset python_state_. It lets
    // problem() tell a handle that never had state from one whose state the collector has dropped.
    h.had_python_state_ = static_cast<bool>(python_state);
    h.python_state_ = std::move(python_state);
    return h;
}

std::shared_ptr<const core::Problem> ProblemHandle::problem() const {
    // Shared handles return the same problem to every caller. Per-run handles invoke the factory
    // on each call, and the empty space_ and make_ of a shared handle are never touched.
    if (shared_) return shared_;
    // The flag is recorded separately because clear() may later reset python_state_. It lets
    // problem() tell a handle that never had state, whose factory then gets null, from one whose
    // state the collector has dropped.
    if (had_python_state_ && !python_state_)
        throw_error(PyExc_ValueError,
                    "this problem's objective was released by the garbage collector");
    std::shared_ptr<const core::Problem> made = make_(python_state_.get());
    if (!made) core::fault("a problem handle's factory made no problem");
    return made;
}

// Visits only the Python object the handle owns; a shared problem has no Python reference here to
// report.
int ProblemHandle::traverse(visitproc visit, void* arg) const {
    if (python_state_) Py_VISIT(python_state_.get());
    return 0;
}

void ProblemHandle::clear() { python_state_.reset(); }

// ---- the Python class ------------------------------------------------------------

namespace {

// The PyObject header must come first so the casts between PyObject* and ProblemObject* are valid.
// handle points to a heap ProblemHandle owned by the instance.
struct ProblemObject {
    PyObject ob_base;
    ProblemHandle* handle;
};

const ProblemHandle& handle_of(PyObject* self) {
    return *reinterpret_cast<ProblemObject*>(self)->handle;
}

// Untracks the object first so the collector cannot traverse an instance whose handle is being
// destroyed. The interpreter lock is held because deleting the handle releases its Python
// reference. The nulled pointer makes a later traverse or clear see no handle.
void problem_dealloc(PyObject* self) {
    GilHeldScope held;
    PyObject_GC_UnTrack(self);
    auto* p = reinterpret_cast<ProblemObject*>(self);
    delete p->handle;
    p->handle = nullptr;
    free_instance(self);
}

// A handle over a callable can sit in a cycle (a bound method of an object
// that holds the handle): the collector sees the callable and may drop it.
int problem_traverse(PyObject* self, visitproc visit, void* arg) {
    // Visits the type too, since each instance keeps its class alive.
    Py_VISIT(reinterpret_cast<PyObject*>(Py_TYPE(self)));
    auto* p = reinterpret_cast<ProblemObject*>(self);
    return p->handle ? p->handle->traverse(visit, arg) : 0;
}

int problem_clear(PyObject* self) {
    GilHeldScope held;
    auto* p = reinterpret_cast<ProblemObject*>(self);
    // Breaks a cycle by dropping only the Python object. The handle stays, and a later problem()
    // on it raises the garbage-collector ValueError.
    if (p->handle) p->handle->clear();
    return 0;
}

const FnDef kDim{
    "dim($self)",
    R"doc(Number of decision variables.

Returns
-------
int
    The total number of coordinates over all blocks of the search space
    (8 for a float block of 5 and an int block of 3), not the number of
    blocks.)doc",
    [](Call& c) -> PyObject* {
        return check(PyLong_FromUnsignedLongLong(handle_of(c.self()).space().dim()));
    }};

const FnDef kBounds{
    "bounds($self)",
    R"doc(Lower and upper bound shared by every coordinate of a continuous problem.

Returns
-------
tuple of float
    ``(lo, hi)``.

Raises
------
ValueError
    If the space has no block or holds one that is not a float block
    ("bounds() is only defined for continuous (float) spaces"), or if its
    float blocks have different bounds ("space has non-uniform bounds
    across its float blocks"); the first offending block decides.

Examples
--------
>>> movra.problems.bbob(1, 3, 1).bounds()
(-5.0, 5.0))doc",
    [](Call& c) -> PyObject* {
        const auto& blocks = handle_of(c.self()).space().blocks();
        const char* continuous_only = "bounds() is only defined for continuous (float) spaces";
        if (blocks.empty() || blocks[0].kind != core::BlockKind::Float)
            throw_error(PyExc_ValueError, continuous_only);
        const double lo = blocks[0].flo, hi = blocks[0].fhi;
        for (std::size_t i = 1; i < blocks.size(); ++i) {
            if (blocks[i].kind != core::BlockKind::Float)
                throw_error(PyExc_ValueError, continuous_only);
            // Worked cases: two float blocks on [-5, 5] give (-5.0, 5.0), while float blocks [-5,
            // 5] and [0, 1] fail as non-uniform. The !(x == y) form also counts a NaN bound as
            // non-uniform.
            if (!(blocks[i].fhi == hi) || !(blocks[i].flo == lo))
                throw_error(PyExc_ValueError,
                            "space has non-uniform bounds across its float blocks");
        }
        return check(Py_BuildValue("(dd)", lo, hi));
    }};

const FnDef kBlocks{
    "blocks($self)",
    R"doc(The search space, one dict per block.

Returns
-------
list of dict
    In block order. Each dict starts with ``"kind"``: ``"float"`` and
    ``"int"`` blocks have ``"lo"``, ``"hi"`` and ``"n"``; ``"categorical"``
    blocks ``"k"`` (the number of categories) and ``"n"``;
    ``"permutation"`` and ``"binary"`` blocks ``"n"``.

Examples
--------
>>> movra.problems.onemax(4).blocks()
[{'kind': 'binary', 'n': 4}])doc",
    [](Call& c) -> PyObject* { return space_to_py(handle_of(c.self()).space()).release(); }};

const FnDef kOptimum{
    "optimum($self)",
    R"doc(The known optimal objective value, if there is one.

Returns
-------
float or None
    A BBOB instance's f_opt, a CEC function's F*, a TSPLIB instance's
    optimal tour length, 0.0 for the discrete diagnostics, the value given
    to ``from_callable_spaced``; None when unknown.

Examples
--------
>>> movra.problems.tsp("berlin52").optimum()
7542.0)doc",
    [](Call& c) -> PyObject* {
        const auto& o = handle_of(c.self()).identity().optimum;
        if (!o) Py_RETURN_NONE;
        return check(PyFloat_FromDouble(*o));
    }};

PyMethodDef g_methods[] = {
    method_def(kDim, trampoline<kDim>),
    method_def(kBounds, trampoline<kBounds>),
    method_def(kBlocks, trampoline<kBlocks>),
    method_def(kOptimum, trampoline<kOptimum>),
    {nullptr, nullptr, 0, nullptr},
};

constexpr const char* kProblemDoc = R"doc(An optimisation problem, ready to be solved (always minimised).

Problems are built by the functions of ``movra.problems`` (``bbob``,
``cec2014``, ``tsp``, ``from_callable``, ...) and passed to ``movra.solve``
and the other runners. A handle is immutable: it cannot be built, changed or
subclassed from Python, and one handle may be solved many times, also from
several threads at once.

Methods
-------
dim()
    Number of decision variables.
bounds()
    ``(lo, hi)`` of a continuous problem.
blocks()
    The search space, one dict per block.
optimum()
    The known optimal value, or None.

Examples
--------
>>> p = movra.problems.bbob(1, 5, 1)
>>> p.dim(), p.bounds()
(5, (-5.0, 5.0)))doc";

PyObject* g_problem_type = nullptr;

}  // namespace

PyObject* problem_type() {
    if (!g_problem_type)
        g_problem_type = make_class("Problem", kProblemDoc, sizeof(ProblemObject),
                                    problem_dealloc, g_methods, nullptr, nullptr,
                                    problem_traverse, problem_clear);
    return g_problem_type;
}

Ref new_problem(ProblemHandle handle) {
    Ref obj = Ref::steal(alloc_instance(problem_type()));
    // The handle is moved to the heap and owned by the instance until problem_dealloc deletes it.
    reinterpret_cast<ProblemObject*>(obj.get())->handle = new ProblemHandle(std::move(handle));
    return obj;
}

const ProblemHandle& problem_arg(PyObject* o) {
    // PyObject_TypeCheck accepts Problem and its subtypes. The returned reference is valid only
    // while o lives.
    if (!PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(problem_type())))
        throw_error(PyExc_TypeError,
                    "'" + type_qualname(o) + "' object cannot be converted to 'Problem'");
    return handle_of(o);
}

namespace {

std::string point_limit() {
    return "a point holds at most 2^40 = " + std::to_string(kMaxPointValues) + " values";
}

}  // namespace

void check_point_size(std::string_view what, std::uint64_t n) {
    if (n > kMaxPointValues)
        throw_error(PyExc_ValueError,
                    std::string(what) + " = " + std::to_string(n) + " is too large: " + point_limit());
}

void check_python_space(const core::SearchSpace& space) {
    const auto& blocks = space.blocks();
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& b = blocks[i];
        // Written as b.n > limit - total so the sum can never wrap; total never exceeds the limit
        // once this test passes. Worked case: with total at 2^40 - 3, a block of 4 fails because 4
        // > 3, while a block of 3 reaches the limit exactly.
        if (b.n > kMaxPointValues - total)
            throw_error(PyExc_ValueError, "invalid space: block " + std::to_string(i) +
                                              ": the blocks are too large: " + point_limit());
        total += b.n;
        if (b.kind == core::BlockKind::Float && (!std::isfinite(b.flo) || !std::isfinite(b.fhi)))
            throw_error(PyExc_ValueError, "invalid bounds: block " + std::to_string(i) +
                                              ": lo=" + core::format_real(b.flo) +
                                              " and hi=" + core::format_real(b.fhi) +
                                              " must be finite");
        // A categorical block with no categories is allowed only when it also has no values.
        if (b.kind == core::BlockKind::Categorical && b.k == 0 && b.n > 0)
            throw_error(PyExc_ValueError, "invalid space: block " + std::to_string(i) +
                                              ": a categorical block with " +
                                              std::to_string(b.n) +
                                              " values needs at least one category (k=0)");
    }
}

core::SearchSpace python_space(std::vector<core::Block> blocks) {
    // SearchSpace::make's own checks come first, and its error text becomes the ValueError
    // message. Only a space it accepts is then checked against the Python limits.
    auto space = core::SearchSpace::make(std::move(blocks));
    if (!space) throw_error(PyExc_ValueError, space.error().display());
    check_python_space(*space);
    return std::move(space).value();
}

}  // namespace movra::python
