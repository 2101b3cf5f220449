// The Python class EvalSession: budgeted ask-and-tell evaluation of one
// problem. A float session wraps the logs library's evaluation session
// (continuous problems, optionally filed in an IOH archive); a permutation
// session (TSPLIB tours) is a PermSession. Every method holds the
// interpreter lock throughout; a call made from inside the session's own
// evaluation (a Python objective calling back) is refused.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "logs/errors.hpp"
#include "logs/ioh.hpp"
#include "logs/session.hpp"
#include "problems/bbob.hpp"
#include "python/binding.hpp"
#include "python/callable.hpp"
#include "python/classes.hpp"
#include "python/handle.hpp"
#include "python/numpy_api.hpp"
#include "python/perm_session.hpp"
#include "python/run.hpp"

namespace movra::python {

namespace {

// The alternative a session holds once finish() has run or the collector has cleared it, and
// open_state refuses every call then. As the variant's first alternative it is also what a new
// SessionState holds until new_session assigns the real session.
struct Finished {};

// What a Python EvalSession object holds.
struct SessionState {
    // Exactly one of finished, float session or permutation session. The methods pick a float
    // session with get_if and then take PermSession with std::get, which is valid only because
    // open_state has already ruled out Finished.
    std::variant<Finished, logs::EvalSession, PermSession> kind;
    // Set by BusyGuard for the length of an evaluate call. While it is set, open_state refuses
    // every method and session_clear leaves the session in place.
    bool busy = false;  // evaluate() is running
    // Rows read from Python, reused from call to call.
    std::vector<double> reals;
    // Flattened tour entries, filled by read_tours. The ends vector below holds each row's
    // cumulative end offset into reals or entries: rows of lengths 2 and 3 give ends {2, 5}.
    std::vector<std::int64_t> entries;
    std::vector<std::size_t> ends;
};

// Memory layout of the Python instance: the object header followed by a pointer to heap-allocated
// state. make_class sizes the instance with sizeof(SessionObject).
struct SessionObject {
    PyObject ob_base;
    SessionState* state;
};

// No null check. This is valid only between new_session, which sets state, and session_dealloc,
// which deletes it.
SessionState& state_of(PyObject* self) { return *reinterpret_cast<SessionObject*>(self)->state; }

// The state of an open session that no evaluation is using.
SessionState& open_state(PyObject* self, const char* method) {
    SessionState& s = state_of(self);
    // Busy is tested before Finished, so a call made from inside an evaluation gets RuntimeError
    // rather than ValueError.
    if (s.busy)
        throw_error(PyExc_RuntimeError,
                    std::string("EvalSession.") + method +
                        "() cannot be called while the session is evaluating a batch (from "
                        "code that evaluation runs, or from another thread meanwhile)");
    if (std::holds_alternative<Finished>(s.kind)) throw_error(PyExc_ValueError, "session finished");
    return s;
}

// The Python function a float session's problem calls, if any.
PyObject* python_callable(const SessionState& s) {
    // Only a float session can wrap a Python function. Permutation and finished sessions give
    // nullptr.
    const auto* f = std::get_if<logs::EvalSession>(&s.kind);
    if (!f) return nullptr;
    // The dynamic_cast picks out a callable-backed problem, and every other problem gives nullptr.
    // Py_VISIT skips a null pointer, so the traverse below needs no check of its own.
    const auto* c = dynamic_cast<const CallableProblem*>(f->problem().get());
    return c ? c->callable() : nullptr;
}

void session_dealloc(PyObject* self) {
    // Deleting the state destroys the session and, with it, any reference it holds to a Python
    // callable, which is why the interpreter lock is taken first.
    GilHeldScope held;
    // Untracking comes before the state is freed, so the collector never traverses a
    // half-destroyed object.
    PyObject_GC_UnTrack(self);
    auto* o = reinterpret_cast<SessionObject*>(self);
    delete o->state;
    // Nulled so that session_traverse skips an object whose state is gone.
    o->state = nullptr;
    free_instance(self);
}

// A session over a callable may sit in a cycle (a bound method of an object
// that holds the session).
int session_traverse(PyObject* self, visitproc visit, void* arg) {
    // The instance holds a reference to its type, and the collector must be shown that reference
    // as well.
    Py_VISIT(reinterpret_cast<PyObject*>(Py_TYPE(self)));
    auto* o = reinterpret_cast<SessionObject*>(self);
    if (o->state) Py_VISIT(python_callable(*o->state));
    return 0;
}

int session_clear(PyObject* self) {
    GilHeldScope held;
    auto* o = reinterpret_cast<SessionObject*>(self);
    // Clearing breaks a cycle by replacing the session, and the callable it owns, with Finished.
    // This is skipped while busy, because evaluate is still using the session on the stack.
    if (o->state && !o->state->busy) o->state->kind = Finished{};
    return 0;
}

template <class S>
Ref new_session(S session) {
    // The result is an owned reference to a new EvalSession instance. Callers release it to hand
    // it to Python.
    Ref obj = Ref::steal(alloc_instance(eval_session_type()));
    auto* state = new SessionState{};
    // The variant was Finished until this assignment.
    state->kind = std::move(session);
    reinterpret_cast<SessionObject*>(obj.get())->state = state;
    return obj;
}

// Attaches the IOH log of a float session, with the folder check of solve.
logs::EvalSession with_log(logs::EvalSession session, const std::string& log_dir,
                           const std::string& algo_name, std::uint64_t seed) {
    // The folder is checked first, then the algorithm name. Either failure is a ValueError, and
    // the unlogged session passed in is dropped.
    check_log_dir(log_dir);
    if (auto ok = logs::check_algo_name(algo_name); !ok) throw_error(PyExc_ValueError, ok.error());
    // with_log consumes the session and returns the logged one. Its error result becomes
    // ValueError.
    return value_or_raise(std::move(session).with_log(log_dir, algo_name, seed));
}

// ---- construction ---------------------------------------------------------------

constexpr const char* kSessionSignature =
    "EvalSession(fid, dim, instance, budget, log_dir=None, algo_name=\"custom\", seed=0)";

constexpr const char* kSessionProse = R"doc(Budgeted ask-and-tell evaluation of one problem.

For algorithms written in Python: propose points, let the session evaluate
them, and it counts evaluations against a fixed budget and keeps the best
point so far. A session over a continuous problem can file its evaluations
as one IOHprofiler run, written by ``finish()``. The constructor opens a
session over a BBOB function; ``EvalSession.for_problem`` opens one over a
problem handle (BBOB, CEC, a Python callable, the null problem, or a
TSPLIB tour problem).

Parameters
----------
fid, dim, instance : int
    The BBOB function, as for ``movra.problems.bbob``.
budget : int
    Evaluations allowed over the session's life.
log_dir : str or None, default None
    Root directory of an IOHprofiler archive, written by ``finish()``.
algo_name : str, default "custom"
    Algorithm name in the archive: one folder name under ``log_dir``.
seed : int, default 0
    Seed recorded with the logged run.

Raises
------
ValueError
    If the BBOB function cannot be built ("could not build problem: ..."),
    if dim is above 2**40, if ``log_dir`` is empty, or if ``algo_name``
    cannot name a folder.
TypeError
    If an argument has the wrong type (OverflowError for a negative
    integer).

Examples
--------
>>> s = movra.EvalSession(1, 2, 1, budget=10)
>>> len(s.evaluate([[0.0, 0.0], [1.0, -1.0]])), s.evals_used()
(2, 2)
>>> s.evaluate(np.zeros((9, 2)))
Traceback (most recent call last):
...
ValueError: EvalSession::evaluate: budget exceeded (2/10 used, 9 requested)
>>> s.finish()
>>> s.evals_used()
Traceback (most recent call last):
...
ValueError: session finished)doc";

const FnDef kSessionNew{
    kSessionSignature, kSessionProse, [](Call& c) -> PyObject* {
        // Arguments are read by name in signature order. A negative integer gives OverflowError
        // through the unsigned types.
        const auto fid = c.get<std::uint32_t>("fid");
        const auto dim = c.get<std::size_t>("dim");
        const auto instance = c.get<std::uint32_t>("instance");
        const auto budget = c.get<std::uint64_t>("budget");
        const auto log_dir = c.get<std::optional<std::string>>("log_dir");
        const auto algo_name = c.get<std::string>("algo_name");
        const auto seed = c.get<std::uint64_t>("seed");
        // Rejects a dim above the size limit before any problem is built.
        check_point_size("dim", dim);

        auto made = problems::BbobProblem::make(fid, dim, instance);
        // A build failure is wrapped as an experiment ProblemBuild error, so the message reads
        // "could not build problem: ...".
        if (!made)
            throw_error(PyExc_ValueError,
                        logs::ExperimentError(logs::experiment_error::ProblemBuild{
                                                  made.error().display()})
                            .display());
        // The problem is shared and const, so the session keeps it alive on its own.
        auto problem = std::make_shared<const problems::BbobProblem>(std::move(made).value());
        // Meta fields are f_opt, suite, function name, fid and instance, the same order
        // for_problem fills from a ProblemIdentity.
        logs::SessionMeta meta{problem->f_opt, "movra-bbob",
                               std::string(problems::BbobProblem::name(fid)), fid, instance};
        auto session = logs::EvalSession::new_owned(problem, budget, std::move(meta));
        // algo_name and seed matter only when log_dir is given. Otherwise they are read and
        // ignored.
        if (log_dir) session = with_log(std::move(session), *log_dir, algo_name, seed);
        return new_session(std::move(session)).release();
    }};

PyObject* session_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    // The type argument is ignored: new_session always allocates from eval_session_type().
    return dispatch(kSessionNew, nullptr, args, kwargs);
}

constexpr const char* kNoSessionType =
    "EvalSession.for_problem is not currently supported for onemax(...)/int_quadratic(...)/"
    "cat_match(...)/mixed_diagnostic(...)/a movra.Problem subclass's native handle (no ask/tell "
    "session type exists yet for Binary/Int/Categorical/mixed-typed spaces); use "
    "movra.solve(...) with presets.ga_bin/ga_int/ga_cat instead";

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
    Root directory of an IOHprofiler archive (BBOB and CEC problems only),
    written by ``finish()``; runs land beside those ``movra.solve`` logs
    for the same problem.
algo_name : str, default "custom"
    Algorithm name in the archive: one folder name under ``log_dir``.
seed : int, default 0
    Seed of the logged run; for tours, the seed of ``random_permutation``.

Returns
-------
EvalSession

Raises
------
ValueError
    For problems without a session type (``onemax``, ``int_quadratic``,
    ``cat_match``, ``mixed_diagnostic``, ``from_callable_spaced``), for
    ``log_dir`` with a problem that cannot be logged (tours, Python
    callables, the null problem), for an empty ``log_dir``, and for an
    ``algo_name`` that cannot name a folder.
TypeError
    If problem is not a ``Problem`` or another argument has the wrong type
    (OverflowError for a negative integer).

Examples
--------
>>> s = movra.EvalSession.for_problem(movra.problems.tsp("berlin52"), 5, seed=1)
>>> s.kind(), s.f_opt()
('permutation', 7542.0)
>>> tour = s.random_permutation()
>>> sorted(tour) == list(range(52))
True
>>> s.evaluate([tour])[0] > 7542.0
True)doc",
    [](Call& c) -> PyObject* {
        // problem_arg raises TypeError for anything but a Problem. The handle is only read here,
        // and the session keeps its own reference to handle.problem().
        const ProblemHandle& handle = c.convert("problem", problem_arg);
        const auto budget = c.get<std::uint64_t>("budget");
        const auto log_dir = c.get<std::optional<std::string>>("log_dir");
        const auto algo_name = c.get<std::string>("algo_name");
        const auto seed = c.get<std::uint64_t>("seed");

        // throw_error does not return here, so the None case never falls into the Permutation
        // case.
        switch (handle.sessions()) {
            case SessionSupport::None:
                throw_error(PyExc_ValueError, kNoSessionType);
            case SessionSupport::Permutation:
                // The log_dir check comes before the session is built. For tours the seed seeds
                // random_permutation, and algo_name is unused.
                if (log_dir)
                    throw_error(PyExc_ValueError,
                                "IOH logging is not currently supported for permutation-typed "
                                "(e.g. TSP) problems");
                return new_session(PermSession(handle.problem(), budget, seed)).release();
            case SessionSupport::Float:
                break;
        }
        // Float case: the handle's identity supplies the metadata and decides loggability.
        const ProblemIdentity& id = handle.identity();
        auto session = logs::EvalSession::new_owned(
            handle.problem(), budget,
            logs::SessionMeta{id.optimum, id.suite, id.function_name, id.fid, id.instance});
        if (log_dir) {
            // Checked only when log_dir is given, so an unloggable problem still opens an unlogged
            // session.
            if (!id.loggable)
                throw_error(PyExc_ValueError,
                            "IOH logging is currently supported for BBOB, CEC 2022, CEC 2014, and "
                            "CEC 2017 problems only");
            session = with_log(std::move(session), *log_dir, algo_name, seed);
        }
        return new_session(std::move(session)).release();
    }};

// ---- evaluation ----------------------------------------------------------------

// The rows of a float session: a float64 matrix is read from its memory (in
// place when it is C-contiguous, copied otherwise); anything else row by
// row, a float64 vector from its memory, any other row item by item.
logs::PointRows float_rows(SessionState& s, PyObject* xs) {
    // m->values() points into xs itself when it is C-contiguous, or into s.reals otherwise. Either
    // way xs and s must outlive the evaluation, which they do for the length of the call.
    if (const auto m = np::view_or_copy_f64_2d(xs, s.reals))
        return logs::PointRows::matrix(m->values(), m->rows, m->cols);
    // Ragged path. The buffers are cleared on every call, so rows left half read by a failed
    // earlier call never leak into this one.
    s.reals.clear();
    s.ends.clear();
    for_each_item_indexed(xs, [&](PyObject* row) {
        // Each row is tried as a float64 vector first. Otherwise it is walked item by item, where
        // to_f64 may raise TypeError.
        if (!np::append_f64_1d(row, s.reals))
            for_each_item_indexed(row, [&](PyObject* x) { s.reals.push_back(to_f64(x)); });
        // Cumulative end: rows [[1, 2], [3]] give reals {1, 2, 3} and ends {2, 3}.
        s.ends.push_back(s.reals.size());
    });
    return logs::PointRows::ragged(s.reals, s.ends);
}

// The rows of a float session when xs is a list or tuple whose rows are
// float64 vectors (of NumPy's own array type) or lists or tuples of Python
// floats: read with no conversion that could fail and no Python code run.
// False, with the rows half read, for anything else (float_rows reads it).
bool plain_rows(SessionState& s, PyObject* xs) {
    // Exact type checks only, so list or tuple subclasses, whose item access could run Python
    // code, take float_rows instead.
    const bool list = PyList_CheckExact(xs);
    if (!list && !PyTuple_CheckExact(xs)) return false;
    // NumPy's table is fetched (an import) before any item is borrowed.
    np::loaded_if_imported();
    s.reals.clear();
    s.ends.clear();
    // An empty list or tuple gives zero rows and true.
    const Py_ssize_t n = list ? PyList_Size(xs) : PyTuple_Size(xs);
    for (Py_ssize_t i = 0; i < n; ++i) {
        // The items are borrowed references. They stay valid because nothing between borrowing and
        // use can run Python code, which is why NumPy is loaded beforehand.
        PyObject* row = list ? PyList_GetItem(xs, i) : PyTuple_GetItem(xs, i);
        const bool row_list = PyList_CheckExact(row);
        if (row_list || PyTuple_CheckExact(row)) {
            const Py_ssize_t m = row_list ? PyList_Size(row) : PyTuple_Size(row);
            for (Py_ssize_t j = 0; j < m; ++j) {
                PyObject* x = row_list ? PyList_GetItem(row, j) : PyTuple_GetItem(row, j);
                // An int, a float subclass or anything else gives up the whole batch. The
                // exact-float check means PyFloat_AsDouble cannot fail or call __float__.
                if (!PyFloat_CheckExact(x)) return false;
                s.reals.push_back(PyFloat_AsDouble(x));
            }
        } else if (!np::append_f64_1d(row, s.reals, false)) {
            return false;
        }
        s.ends.push_back(s.reals.size());
    }
    return true;
}

void read_tours(SessionState& s, PyObject* xs) {
    // Entries go through to_i64, which raises OverflowError beyond 64 bits. Whether each row is a
    // permutation is checked by PermSession::evaluate, not here.
    s.entries.clear();
    s.ends.clear();
    for_each_item_indexed(xs, [&](PyObject* row) {
        for_each_item_indexed(row, [&](PyObject* e) { s.entries.push_back(to_i64(e)); });
        s.ends.push_back(s.entries.size());
    });
}

// Evaluates through the problem. A Python objective's exception is raised
// again unchanged; any other fault becomes RuntimeError, as in a run.
template <class F>
auto through_problem(F&& evaluate) -> decltype(evaluate()) {
    try {
        // Only core::Fault is translated. Any other exception, including one carrying a Python
        // objective's error, passes through unchanged.
        return evaluate();
    } catch (core::Fault& f) {
        raise_run_fault(f);
    }
}

// What a session refuses while it evaluates (made once: no text is built per
// call).
const std::string kEvaluating = "EvalSession.evaluate() is already running";

// The values of a float session's rows, as a list.
PyObject* evaluate_float(logs::EvalSession& f, const logs::PointRows& rows) {
    // value_or_raise turns the session's refusals (row length, non-finite value, budget) into
    // ValueError, and to_py builds the list of values.
    return to_py(value_or_raise(through_problem([&] { return f.evaluate(rows); }))).release();
}

const FnDef kEvaluate{
    "evaluate($self, xs)",
    R"doc(Evaluate a batch of points, all or nothing.

Every row is checked, then the batch must fit the remaining budget; only
then is every row evaluated and counted. A C-contiguous float64 array is
read in place, any other float64 array copied from its memory.

Parameters
----------
xs : sequence of sequence
    The rows: points of numbers (a list of lists, or a 2-D NumPy array)
    for a float session, tours (permutations of 0..n-1) for a permutation
    session.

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
    counted then.
TypeError
    If ``xs`` is not a sequence of sequences of numbers (OverflowError for
    a tour entry beyond 64 bits).
RuntimeError
    If called from inside the session's own evaluation, or if a vectorised
    objective returns the wrong number of values.

An exception raised by a Python objective reaches the caller unchanged,
and nothing of that batch is counted.)doc",
    [](Call& c) -> PyObject* {
        // open_state comes before BusyGuard, so a call made while busy is refused before the guard
        // exists.
        SessionState& s = open_state(c.self(), "evaluate");
        // busy stays set until the body returns or throws. Because rows are converted inside this
        // scope, a Python __float__ or __iter__ that calls back into the session is refused too.
        BusyGuard busy(s.busy, kEvaluating);
        if (auto* f = std::get_if<logs::EvalSession>(&s.kind))
            return evaluate_float(
                *f, c.convert("xs", [&](PyObject* o) { return float_rows(s, o); }));
        // std::get cannot fail here: Finished was refused by open_state and float sessions
        // returned above.
        auto& perm = std::get<PermSession>(s.kind);
        c.convert("xs", [&](PyObject* o) { read_tours(s, o); });
        return to_py(value_or_raise(
                         through_problem([&] { return perm.evaluate(s.entries, s.ends); })))
            .release();
    }};

// evaluate(xs), the call an ask-and-tell loop makes at every step. One
// positional float64 matrix, or list of float64 vectors or of lists of
// floats, for a float session goes straight to the session: nothing to match
// against the signature, no conversion that could fail. Any other call takes
// the definition's body.
PyObject* evaluate_call(PyObject* self, PyObject* args, PyObject* kwargs) {
    // The fast path needs exactly one positional argument and no keywords. Any keyword, even an
    // empty dict, takes the full dispatch.
    if (kwargs || !args || PyTuple_Size(args) != 1) return dispatch(kEvaluate, self, args, kwargs);
    // Runs under guarded because open_state and the evaluation throw, and those exceptions must
    // not escape this C entry point.
    return guarded([&]() -> PyObject* {
        PyObject* xs = PyTuple_GetItem(args, 0);
        {
            SessionState& s = open_state(self, "evaluate");
            BusyGuard busy(s.busy, kEvaluating);
            if (auto* f = std::get_if<logs::EvalSession>(&s.kind)) {
                if (const auto m = np::view_or_copy_f64_2d(xs, s.reals))
                    return evaluate_float(*f, logs::PointRows::matrix(m->values(), m->rows, m->cols));
                // If this returns false, s.reals and s.ends may be half filled. float_rows clears
                // them before reading.
                if (plain_rows(s, xs))
                    return evaluate_float(*f, logs::PointRows::ragged(s.reals, s.ends));
            }
        }
        // Permutation sessions and float rows that neither reader takes end up here. The signature
        // is parsed once and reused, and xs is bound as the single positional argument.
        static const Signature& sig = signature_of(kEvaluate);
        Call call(kEvaluate, sig, self);
        call.bind({xs});
        return kEvaluate.body(call);
    });
}

// ---- queries ---------------------------------------------------------------------

const FnDef kEvalsUsed{"evals_used($self)", R"doc(Evaluations counted so far.

Returns
-------
int)doc",
                       [](Call& c) -> PyObject* {
                           // Refused while busy, so an objective cannot read the count in the
                           // middle of its own batch.
                           SessionState& s = open_state(c.self(), "evals_used");
                           if (auto* f = std::get_if<logs::EvalSession>(&s.kind))
                               return to_py(f->used()).release();
                           return to_py(std::get<PermSession>(s.kind).used()).release();
                       }};

const FnDef kBudget{"budget($self)", R"doc(The budget given when the session was opened.

Returns
-------
int)doc",
                    [](Call& c) -> PyObject* {
                        SessionState& s = open_state(c.self(), "budget");
                        if (auto* f = std::get_if<logs::EvalSession>(&s.kind))
                            return to_py(f->budget()).release();
                        return to_py(std::get<PermSession>(s.kind).budget()).release();
                    }};

const FnDef kBest{"best($self)", R"doc(The best evaluation so far.

A NaN value is never best once a number has been seen.

Returns
-------
tuple or None
    ``(x, f)``: a copy of the best point (a list of floats) or tour (a
    list of ints) and its value; None before the first evaluation. The
    earliest of equal values is kept.)doc",
                  [](Call& c) -> PyObject* {
                      SessionState& s = open_state(c.self(), "best");
                      if (auto* f = std::get_if<logs::EvalSession>(&s.kind)) {
                          // best() returns a copy of the point and its value, turned into an (x,
                          // f) tuple.
                          if (!f->best()) Py_RETURN_NONE;
                          return to_py(std::make_pair(f->best()->x, f->best()->f)).release();
                      }
                      const auto& best = std::get<PermSession>(s.kind).best();
                      if (!best) Py_RETURN_NONE;
                      // The same (x, f) shape for tours: the tour as ints and its length as the
                      // value.
                      return to_py(std::make_pair(best->tour, best->length)).release();
                  }};

const FnDef kFOpt{"f_opt($self)", R"doc(The problem's known optimal value.

Returns
-------
float or None
    None for Python callables and the null problem.)doc",
                  [](Call& c) -> PyObject* {
                      SessionState& s = open_state(c.self(), "f_opt");
                      // meta().f_opt is whatever the session was built with: the BBOB optimum from
                      // the constructor, or the identity's optimum from for_problem.
                      if (auto* f = std::get_if<logs::EvalSession>(&s.kind))
                          return to_py(f->meta().f_opt).release();
                      return to_py(std::get<PermSession>(s.kind).f_opt()).release();
                  }};

const FnDef kKind{"kind($self)", R"doc(The kind of session.

Returns
-------
str
    "float" or "permutation".)doc",
                  [](Call& c) -> PyObject* {
                      SessionState& s = open_state(c.self(), "kind");
                      // Anything not float is a permutation session, since open_state has excluded
                      // Finished.
                      const char* kind =
                          std::holds_alternative<logs::EvalSession>(s.kind) ? "float" : "permutation";
                      return to_py(std::string(kind)).release();
                  }};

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
    [](Call& c) -> PyObject* {
        SessionState& s = open_state(c.self(), "random_permutation");
        auto* perm = std::get_if<PermSession>(&s.kind);
        if (!perm)
            throw_error(PyExc_ValueError,
                        "random_permutation() is only available for permutation-typed sessions "
                        "(this session's kind is \"float\")");
        // Each draw advances the session's seeded stream without touching the evaluation count.
        return to_py(perm->random_permutation()).release();
    }};

const FnDef kFinish{"finish($self)", R"doc(End the session and write its log, if any.

Afterwards every method raises ValueError "session finished". A session
dropped without ``finish()`` writes nothing.

Returns
-------
None

Raises
------
ValueError
    If the archive cannot be written (the session is finished anyway).)doc",
                    [](Call& c) -> PyObject* {
                        SessionState& s = open_state(c.self(), "finish");
                        // The session is moved out first, so the object is Finished even if
                        // writing the archive fails, as the docstring promises. An unlogged
                        // session is simply destroyed on return.
                        auto kind = std::exchange(s.kind, Finished{});
                        auto* f = std::get_if<logs::EvalSession>(&kind);
                        if (!f || !f->logged()) Py_RETURN_NONE;
                        // Writing the archive waits for its folder's lock and
                        // syncs files: other Python threads run meanwhile, and
                        // Ctrl-C while it waits writes nothing. A logged
                        // session's problem is native, and the session is
                        // dropped (with its problem) once the lock is back.
                        auto done = run_unlocked([&] { return std::move(*f).finish(); });
                        // The write error's text becomes ValueError after the session has already
                        // been ended.
                        if (!done) throw_error(PyExc_ValueError, done.error().display());
                        Py_RETURN_NONE;
                    }};

// evaluate gets its own entry point for the fast path, the rest go through trampoline, for_problem
// is static, and a null entry ends the table.
PyMethodDef g_session_methods[] = {
    static_method_def(kForProblem, trampoline<kForProblem>),
    method_def(kEvaluate, evaluate_call),
    method_def(kEvalsUsed, trampoline<kEvalsUsed>),
    method_def(kBudget, trampoline<kBudget>),
    method_def(kBest, trampoline<kBest>),
    method_def(kFOpt, trampoline<kFOpt>),
    method_def(kKind, trampoline<kKind>),
    method_def(kRandomPermutation, trampoline<kRandomPermutation>),
    method_def(kFinish, trampoline<kFinish>),
    {nullptr, nullptr, 0, nullptr},
};

// Created on the first call of eval_session_type and kept for the life of the module.
PyObject* g_session = nullptr;

}  // namespace

PyObject* eval_session_type() {
    // new_session calls this function too, so the class is built on first use wherever that
    // happens.
    if (!g_session)
        g_session = make_class("EvalSession", kSessionNew.doc.c_str(), sizeof(SessionObject),
                               session_dealloc, g_session_methods, nullptr, session_new,
                               session_traverse, session_clear);
    return g_session;
}

}  // namespace movra::python
