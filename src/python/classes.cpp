#include "python/classes.hpp"

namespace movra::python {

namespace {

struct PlainObject {
    PyObject ob_base;
};

void plain_dealloc(PyObject* self) {
    GilHeldScope held;
    free_instance(self);
}

// ---- EvalSession -------------------------------------------------------------

constexpr const char* kSessionSignature =
    "EvalSession(fid, dim, instance, budget, log_dir=None, algo_name=\"custom\", seed=0)";

constexpr const char* kSessionProse = R"doc(Budgeted ask-and-tell evaluation of one problem.

For algorithms written in Python: propose points, let the session evaluate
them, and it counts evaluations against a fixed budget and keeps the best
point so far. A session over a continuous problem can file its evaluations
as one IOHprofiler run. The constructor opens a session over a BBOB
function; ``EvalSession.for_problem`` opens one over a problem handle
(BBOB, CEC, a Python callable, the null problem, or a TSPLIB tour problem).

Parameters
----------
fid, dim, instance : int
    The BBOB function, as for ``movra.problems.bbob``.
budget : int
    Evaluations allowed over the session's life.
log_dir : str or None, default None
    Root directory of an IOHprofiler archive, written by ``finish()``.
algo_name : str, default "custom"
    Algorithm name in the archive.
seed : int, default 0
    Seed recorded with the logged run.

Raises
------
ValueError
    If the BBOB function cannot be built ("could not build problem: ...").

Examples
--------
>>> s = movra.EvalSession(1, 2, 1, budget=10)
>>> len(s.evaluate([[0.0, 0.0], [1.0, -1.0]])), s.evals_used()
(2, 2))doc";

const FnDef kSessionNew{kSessionSignature, kSessionProse, not_implemented};

const FnDef kForProblem{
    "for_problem(problem, budget, log_dir=None, algo_name=\"custom\", seed=0)",
    R"doc(Open a session over a problem handle.

Continuous problems (BBOB, CEC, ``from_callable``, ``bias_f0``) give a
float session; a ``tsp`` problem gives a permutation session that
evaluates tours and can draw random ones. The session owns its own
problem: the handle may be dropped meanwhile.

Parameters
----------
problem : Problem
    The problem handle.
budget : int
    Evaluations allowed over the session's life.
log_dir : str or None, default None
    Root directory of an IOHprofiler archive (BBOB and CEC problems only).
algo_name : str, default "custom"
    Algorithm name in the archive.
seed : int, default 0
    Seed of the logged run, and of ``random_permutation`` for tours.

Returns
-------
EvalSession

Raises
------
ValueError
    For problems without a session type (``onemax``, ``int_quadratic``,
    ``cat_match``, ``mixed_diagnostic``, ``from_callable_spaced``), and for
    ``log_dir`` with a problem that cannot be logged.)doc",
    not_implemented};

const FnDef kEvaluate{
    "evaluate($self, xs)",
    R"doc(Evaluate a batch of points, all or nothing.

Parameters
----------
xs : sequence of sequence
    The rows: points of numbers for a float session, tours (permutations of
    0..n-1) for a permutation session.

Returns
-------
list of float
    One value per row, in order.

Raises
------
ValueError
    If a row has the wrong length or a non-finite coordinate, a tour is
    not a permutation, the batch does not fit the remaining budget
    ("budget exceeded ..."), or the session is finished. Nothing is
    counted then.)doc",
    not_implemented};

const FnDef kEvalsUsed{"evals_used($self)", R"doc(Evaluations counted so far.

Returns
-------
int)doc",
                       not_implemented};

const FnDef kBudget{"budget($self)", R"doc(The budget given when the session was opened.

Returns
-------
int)doc",
                    not_implemented};

const FnDef kBest{"best($self)", R"doc(The best evaluation so far.

Returns
-------
tuple or None
    ``(x, f)``: a copy of the best point (or tour) and its value; None
    before the first evaluation. The earliest of equal values is kept.)doc",
                  not_implemented};

const FnDef kFOpt{"f_opt($self)", R"doc(The problem's known optimal value.

Returns
-------
float or None)doc",
                  not_implemented};

const FnDef kKind{"kind($self)", R"doc(The kind of session.

Returns
-------
str
    "float" or "permutation".)doc",
                  not_implemented};

const FnDef kRandomPermutation{
    "random_permutation($self)",
    R"doc(A uniformly random tour, drawn from the session's seeded stream.

Counts no evaluation; the sequence of tours depends only on the seed given
to ``for_problem`` and the number of earlier draws.

Returns
-------
list of int
    A permutation of the cities 0 to n-1.

Raises
------
ValueError
    For a float session.)doc",
    not_implemented};

const FnDef kFinish{"finish($self)", R"doc(End the session and write its log, if any.

Afterwards every method raises ValueError "session finished".

Returns
-------
None

Raises
------
ValueError
    If the archive cannot be written (the session is finished anyway).)doc",
                    not_implemented};

PyMethodDef g_session_methods[] = {
    static_method_def(kForProblem, trampoline<kForProblem>),
    method_def(kEvaluate, trampoline<kEvaluate>),
    method_def(kEvalsUsed, trampoline<kEvalsUsed>),
    method_def(kBudget, trampoline<kBudget>),
    method_def(kBest, trampoline<kBest>),
    method_def(kFOpt, trampoline<kFOpt>),
    method_def(kKind, trampoline<kKind>),
    method_def(kRandomPermutation, trampoline<kRandomPermutation>),
    method_def(kFinish, trampoline<kFinish>),
    {nullptr, nullptr, 0, nullptr},
};

PyObject* session_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    return dispatch(kSessionNew, nullptr, args, kwargs);
}

// ---- PyRng -------------------------------------------------------------------

const FnDef kNextF64{"next_f64($self)", R"doc(The next draw, uniform in [0, 1).

Returns
-------
float
    A multiple of 2**-53, never 1.0.)doc",
                     not_implemented};

const FnDef kNextBelow{"next_below($self, n)", R"doc(The next draw, uniform among 0 to n-1.

Parameters
----------
n : int
    1 to 2**64 - 1.

Returns
-------
int)doc",
                       not_implemented};

const FnDef kSplit{"split($self, child_id)", R"doc(An independent child stream.

This stream does not advance: splitting twice with one child_id gives two
equal streams.

Parameters
----------
child_id : int

Returns
-------
PyRng)doc",
                   not_implemented};

const FnDef kFromMaster{"from_master(master_seed, path)", R"doc(The stream of a master seed and a path of stream ids.

The engine's streams of run r are ``from_master(master_seed, [r, role])``:
role 0 is the initialiser, 1000 the boundary handler, 2s+1 and 2s+2 the
generator and replacer of stage s, so ``PyRng.from_master(seed, [0, 1])``
reproduces what the first generator of run 0 draws.

Parameters
----------
master_seed : int
path : sequence of int

Returns
-------
PyRng)doc",
                        not_implemented};

PyMethodDef g_rng_methods[] = {
    method_def(kNextF64, trampoline<kNextF64>),
    method_def(kNextBelow, trampoline<kNextBelow>),
    method_def(kSplit, trampoline<kSplit>),
    static_method_def(kFromMaster, trampoline<kFromMaster>),
    {nullptr, nullptr, 0, nullptr},
};

// ---- EngineCtx and PopView -----------------------------------------------------

PyObject* pending_attribute(PyObject*, void*) {
    return guarded([]() -> PyObject* {
        throw_error(PyExc_NotImplementedError,
                    "this attribute is not available in this build of movra yet");
    });
}

PyGetSetDef g_ctx_getset[] = {
    {"iteration", pending_attribute, nullptr,
     "The generation number (int, 0 during the initial population and the first generation).",
     nullptr},
    {"space", pending_attribute, nullptr,
     "The search space as a list of block dicts (as Problem.blocks() gives it).", nullptr},
    {"rng", pending_attribute, nullptr,
     "The calling component's random stream (a PyRng); its draws are taken from the engine's "
     "own stream.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef g_pop_getset[] = {
    {"individuals", pending_attribute, nullptr,
     "The members' points: a list of values for a one-block space, else tuples of per-block "
     "lists.",
     nullptr},
    {"fitness", pending_attribute, nullptr,
     "The members' objective values, a float64 array (lower is better; a copy).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* g_session = nullptr;
PyObject* g_rng = nullptr;
PyObject* g_ctx = nullptr;
PyObject* g_pop = nullptr;

}  // namespace

PyObject* eval_session_type() {
    if (!g_session)
        g_session = make_class("EvalSession", kSessionNew.doc.c_str(), sizeof(PlainObject),
                               plain_dealloc, g_session_methods, nullptr, session_new);
    return g_session;
}

PyObject* py_rng_type() {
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
True)doc",
                           sizeof(PlainObject), plain_dealloc, g_rng_methods, nullptr, nullptr);
    return g_rng;
}

PyObject* engine_ctx_type() {
    if (!g_ctx)
        g_ctx = make_class("EngineCtx", R"doc(What a Python generator or initialiser receives from the engine.

Read-only attributes ``iteration``, ``space`` and ``rng``; see
``movra.solve_with_py_generator``. Not constructible directly.)doc",
                           sizeof(PlainObject), plain_dealloc, nullptr, g_ctx_getset, nullptr);
    return g_ctx;
}

PyObject* pop_view_type() {
    if (!g_pop)
        g_pop = make_class("PopView", R"doc(A read-only snapshot of the population handed to a Python generator.

Read-only attributes ``individuals`` and ``fitness``; see
``movra.solve_with_py_generator``. Not constructible directly.)doc",
                           sizeof(PlainObject), plain_dealloc, nullptr, g_pop_getset, nullptr);
    return g_pop;
}

}  // namespace movra::python
