// Module functions that run an algorithm on a problem handle: solve, and
// solve_with_py_generator for algorithms whose generator is written in Python.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "components/builtins.hpp"
#include "core/spec.hpp"
#include "logs/ioh.hpp"
#include "python/binding.hpp"
#include "python/handle.hpp"
#include "python/hosted.hpp"
#include "python/run.hpp"

namespace movra::python {

namespace {

// One run of a built engine, as a run routine's outcome.
RunOutcome run_engine(const core::Engine& engine, const core::Problem& problem,
                      std::uint64_t master_seed, std::uint64_t run_id,
                      std::unique_ptr<core::EvalObserver> observer) {
    // Engine::run takes ownership of the observer, so the moved-from pointer is not used again.
    // The result holds either a run result or an error object.
    auto result = engine.run(problem, master_seed, run_id, std::move(observer));
    // A failed run becomes a RunOutcome error that carries only the error's display() text. The
    // caller of run_engine sees a string, never the original error type.
    if (!result) return core::unexpected(result.error().display());
    // Moving the value out of the rvalue result hands the run result to the outcome without
    // copying it.
    return std::move(result).value();
}

// solve builds its engine inside the run routine from a JSON spec. The engine is therefore
// assembled against the space of the problem that run_on_handle passes in, whereas
// solve_with_py_generator builds it beforehand against handle.space().
const ModuleFunction solve{
    "solve(spec_json, problem, master_seed=0, run_id=0, log_dir=None, algo_name=None)",
    R"doc(Run one algorithm on one problem and return the best point found.

The algorithm is an algorithm spec: a JSON document naming the components
the engine puts together (initialiser, boundary handler, one or more stages
of generator, replacer and optional adapter, an optional restart rule) and
the termination rule with its evaluation budget and optional target value.
``movra.presets`` writes ready-made specs. Problems are always minimised.
The interpreter lock is released while the engine runs, so other Python
threads keep running meanwhile.

Parameters
----------
spec_json : str
    The algorithm spec as JSON text, for example
    ``movra.presets.de_rand_1(30, 10000)``.
problem : Problem
    The problem to minimise, built by a function of ``movra.problems``.
master_seed : int, default 0
    Seed of every random stream of the run, 0 to 2**64 - 1. The same spec,
    problem, master_seed and run_id give the same result, bit for bit.
run_id : int, default 0
    Index of the run, 0 to 2**64 - 1: independent repetitions under one
    master seed are run_id 0, 1, 2, ...
log_dir : str or None, default None
    Root directory of an IOHprofiler archive to file the run in (BBOB and
    CEC problems only; not empty). The archive is written once the run has
    succeeded; a failed or interrupted run writes nothing. Several threads
    and processes may file runs into one archive at once.
algo_name : str or None, default None
    Name of the algorithm in the archive (its folder under ``log_dir``):
    one folder name, refused with ValueError otherwise. When None, the
    spec's ``"name"`` with every "/" replaced by "-" (a
    ``movra.presets.de_rand_1`` spec, named "de/rand/1/bin", is filed as
    "de-rand-1-bin"). Ignored without ``log_dir``.

Returns
-------
dict
    ``"best_f"`` (float): the best objective value found;
    ``"best_x"``: the best point, a list of values for a one-block space
    and a list of per-block lists otherwise;
    ``"evals_used"`` (int): evaluations spent, never more than the budget;
    ``"iterations"`` (int): generations run;
    ``"skipped_empty_runs"`` (int, only with ``log_dir``): logged runs that
    made no evaluation.

Raises
------
ValueError
    If the spec is not valid JSON or does not fit the problem (unknown
    component, block kind a component does not support, population too
    small, budget below the population size), if ``log_dir`` is given for a
    problem that cannot be logged or is empty, if the algorithm's name in
    the archive is not one folder name, if a folder of the archive under
    ``log_dir`` is a symbolic link leading out of it (nothing is written
    then), or if the archive cannot be written.
RuntimeError
    If an internal fault ends the run.
TypeError
    If an argument has the wrong type (OverflowError for a negative seed),
    or if a Python objective returns values that are not real numbers.
MemoryError
    If the run needs more memory than this machine has.
KeyboardInterrupt
    On Ctrl-C: the run stops within about 0.1 s (so does any signal whose
    Python handler raises, with that handler's exception).

An exception raised by a Python objective during the run reaches the
caller unchanged.

See Also
--------
movra.presets : ready-made algorithm specs.
movra.problems : the problems.

Examples
--------
>>> import json
>>> spec = json.dumps({
...     "name": "random-search", "pop_size": 10,
...     "init": {"kind": "init/uniform"}, "boundary": {"kind": "boundary/clamp"},
...     "stages": [{"generator": {"kind": "gen/uniform-resample"},
...                 "replacer": {"kind": "replace/mu-plus-lambda"}}],
...     "termination": {"budget": 200}})
>>> r = movra.solve(spec, movra.problems.bbob(1, 2, 1), master_seed=7)
>>> sorted(r)
['best_f', 'best_x', 'evals_used', 'iterations']
>>> r["evals_used"], len(r["best_x"])
(200, 2))doc",
    [](Call& c) -> PyObject* {
        // Arguments are read by name. Omitted ones take the defaults written in the signature
        // string, for example master_seed=0 and run_id=0.
        const auto spec_json = c.get<std::string>("spec_json");
        // problem_arg turns the Python object into a ProblemHandle reference. That reference is
        // used for the rest of the call, including the loggability check and run_on_handle.
        const ProblemHandle& handle = c.convert("problem", problem_arg);
        const auto master_seed = c.get<std::uint64_t>("master_seed");
        const auto run_id = c.get<std::uint64_t>("run_id");
        // None for log_dir or algo_name arrives as an empty optional.
        const auto log_dir = c.get<std::optional<std::string>>("log_dir");
        const auto algo_name = c.get<std::optional<std::string>>("algo_name");

        // A spec that does not parse raises a Python exception through value_or_raise. This
        // happens before the registry or any log request exists, so a malformed spec writes
        // nothing.
        const core::AlgorithmSpec spec = value_or_raise(core::AlgorithmSpec::from_json(spec_json));
        // Each call fills a fresh registry. Only register_builtins is called here, so the spec can
        // resolve only built-in component kinds.
        core::Registry registry;
        components::register_builtins(registry);

        // The log request stays empty when log_dir is None. run_on_handle then gets nullopt, and
        // algo_name has no effect.
        std::optional<IohLogRequest> log;
        if (log_dir) {
            // The loggability check runs before any engine is built. A problem whose identity is
            // not loggable therefore raises ValueError without evaluating anything.
            if (!handle.identity().loggable)
                throw_error(PyExc_ValueError,
                            "log_dir is only supported for builtin (bbob) problems");
            // The request records the archive root, the folder name, the seed and the spec's own
            // budget. With algo_name None, the name comes from logs::default_algo_name(spec.name).
            log = IohLogRequest{*log_dir,
                                algo_name ? *algo_name : logs::default_algo_name(spec.name),
                                master_seed, spec.termination.budget};
        }
        // The routine gets the concrete problem and an observer from run_on_handle. It captures
        // spec, registry, master_seed and run_id by reference, all locals of this call.
        const HandleRun run = run_on_handle(
            handle,
            [&](const core::Problem& problem,
                std::unique_ptr<core::EvalObserver> observer) -> RunOutcome {
                // The spec is checked against problem.space() here. A spec whose components do not
                // fit the problem's blocks fails at this point rather than when the JSON is
                // parsed.
                auto engine = core::Engine::from_spec(spec, registry, problem.space());
                // A build failure is returned as the routine's error outcome, carrying display()
                // text just like a failed run.
                if (!engine) return core::unexpected(engine.error().display());
                // The observer passes straight on to the engine. master_seed and run_id are
                // forwarded unchanged.
                return run_engine(*engine, problem, master_seed, run_id, std::move(observer));
            },
            log);
        // run_to_py gives an owning wrapper, and release() hands its reference to Python as this
        // function's return value.
        return run_to_py(run).release();
    }};

// Here the spec is assembled in code instead of parsed from JSON. It has one stage using the
// Python generator, a fixed clamp boundary, and either the Python initialiser or the initialiser
// named by init_kind.
const ModuleFunction solve_with_py_generator{
    "solve_with_py_generator(callback, problem, budget, master_seed=0, run_id=0, pop_size=20, "
    "log_dir=None, init_kind=\"init/uniform\", replacer_kind=\"replace/mu-plus-lambda\", "
    "initializer=None, algo_name=None)",
    R"doc(Run an algorithm whose offspring generator is written in Python.

The engine runs a one-stage algorithm: an initialiser (``init_kind``, or
your own ``initializer``), clamping to the bounds, your generator, and a
replacer (``replacer_kind``). At every generation it calls
``callback.generate(pop, ctx)`` and evaluates, repairs and replaces with
whatever offspring it returns. The result is that of ``movra.solve``.

The generator protocol:

- ``generate(pop, ctx)`` (required): ``pop.individuals`` lists the
  population's points and ``pop.fitness`` their values (a float64 array,
  lower is better); ``ctx.iteration`` is the generation number,
  ``ctx.space`` the search space as a list of block dicts and ``ctx.rng``
  a ``PyRng`` drawing from the engine's own stream of the generator, so
  that a run repeats bit for bit from its seed: the first draws of a run
  are those of ``PyRng.from_master(master_seed, [run_id, 1])``. Return any
  iterable of offspring (a generator expression too), each a list of
  values for a one-block space or a tuple of per-block lists otherwise;
  they are clamped to the bounds before they are evaluated.
- ``validate_space(space)`` (optional): called once before the run with
  the list of block dicts; raise to refuse the search space.

An initializer object has ``initialize(n, ctx)`` returning the initial
points (usually ``n`` of them; any number but none is accepted), with
``ctx.rng`` drawing from the initialiser's stream, ``[run_id, 0]``.
``pop`` and ``ctx`` are made afresh for every call, and what is written
into their lists and arrays does not reach the run: keep state in your own
object.

Parameters
----------
callback : object
    The generator object.
problem : Problem
    The problem to minimise.
budget : int
    Evaluation budget, 0 to 2**64 - 1 (also the budget recorded in the
    archive).
master_seed : int, default 0
    Seed of every random stream of the run, 0 to 2**64 - 1.
run_id : int, default 0
    Index of the run, 0 to 2**64 - 1.
pop_size : int, default 20
    Population size.
log_dir : str or None, default None
    Root directory of an IOHprofiler archive (BBOB and CEC problems only).
init_kind : str, default "init/uniform"
    Registry name of the initialiser; ignored when ``initializer`` is given.
replacer_kind : str, default "replace/mu-plus-lambda"
    Registry name of the replacer.
initializer : object or None, default None
    An initialiser object written in Python.
algo_name : str or None, default None
    Algorithm name in the archive (one folder name under ``log_dir``,
    refused with ValueError otherwise). When None, the spec's name
    "py/generator" with "/" replaced by "-", as ``movra.solve`` does:
    "py-generator".

Returns
-------
dict
    As ``movra.solve``: ``"best_f"``, ``"best_x"``, ``"evals_used"``,
    ``"iterations"``, and ``"skipped_empty_runs"`` with ``log_dir``.

Raises
------
ValueError
    If the spec does not validate (an unknown ``init_kind`` or
    ``replacer_kind``: "unknown component kind: ...", a space refused by
    ``validate_space``: "invalid parameter (py/generator): ..."), if the
    budget is below the population size, if ``generate`` returns something
    that is not an iterable of points of the space ("py/generator:
    offspring[i]: malformed value -- ..."), if ``log_dir`` is given for a
    problem that cannot be logged or is empty, if ``algo_name`` is not one
    folder name, if a folder of the archive under ``log_dir`` is a
    symbolic link leading out of it (nothing is written then), or if the
    archive cannot be written.
RuntimeError
    If an internal fault ends the run (``ctx.rng.next_below(0)``, say).
TypeError
    If an argument has the wrong type (``init_kind`` and ``replacer_kind``
    must be str; OverflowError for a negative integer), or if a Python
    objective returns values that are not real numbers.
MemoryError
    If the run needs more memory than this machine has.
KeyboardInterrupt
    On Ctrl-C: the run stops within about 0.1 s, also while a large
    population is handed to Python and back; a logged run writes nothing.

An exception raised by ``generate``, ``initialize`` or a Python objective
reaches the caller unchanged, and so does Ctrl-C during
``validate_space``.

Examples
--------
>>> class RandomPoints:
...     def generate(self, pop, ctx):
...         b = ctx.space[0]
...         return [[b["lo"] + (b["hi"] - b["lo"]) * ctx.rng.next_f64() for _ in x]
...                 for x in pop.individuals]
>>> r = movra.solve_with_py_generator(RandomPoints(), movra.problems.bbob(1, 3, 1), 100)
>>> r["evals_used"]
100)doc",
    [](Call& c) -> PyObject* {
        // The callback object is not inspected here. It is handed to register_python_components
        // below.
        PyObject* callback = c.obj("callback");
        const ProblemHandle& handle = c.convert("problem", problem_arg);
        const auto budget = c.get<std::uint64_t>("budget");
        const auto master_seed = c.get<std::uint64_t>("master_seed");
        const auto run_id = c.get<std::uint64_t>("run_id");
        // pop_size is read as an unsigned 64-bit value and copied unchanged into spec.pop_size.
        const auto pop_size = c.get<std::uint64_t>("pop_size");
        const auto log_dir = c.get<std::optional<std::string>>("log_dir");
        // init_kind is read and type-checked even when an initializer object is given. In that
        // case the spec never uses it.
        const auto init_kind = c.get<std::string>("init_kind");
        const auto replacer_kind = c.get<std::string>("replacer_kind");
        // A None initializer becomes nullptr. That makes the spec below use init_kind instead of
        // the Python initialiser.
        PyObject* initializer = c.is_none("initializer") ? nullptr : c.obj("initializer");
        const auto algo_name = c.get<std::optional<std::string>>("algo_name");

        // The registry must hold the built-ins plus the Python components wrapping callback and
        // initializer before Engine::from_spec resolves kinds. Otherwise the PyGenerator kind
        // would not resolve.
        core::Registry registry;
        components::register_builtins(registry);
        // Registering the Python components with a null initializer is how the no-initializer case
        // is passed on.
        register_python_components(registry, callback, initializer);

        // Worked example: with defaults and no initializer, the spec is named PyGenerator::kName
        // with pop_size 20 and init "init/uniform". It has boundary "boundary/clamp", one stage of
        // PyGenerator with "replace/mu-plus-lambda", and the given budget.
        core::AlgorithmSpec spec;
        spec.name = std::string(PyGenerator::kName);
        spec.pop_size = pop_size;
        // A given initializer object always wins over init_kind.
        spec.init.kind = initializer ? std::string(PyInitializer::kName) : init_kind;
        // The boundary handler is fixed to clamping, and no argument can change it.
        spec.boundary.kind = "boundary/clamp";
        // Only the generator and replacer of the stage are set. Any other stage fields keep their
        // StageSpec defaults.
        core::StageSpec stage;
        stage.generator.kind = std::string(PyGenerator::kName);
        stage.replacer.kind = replacer_kind;
        // The spec always has exactly one stage.
        spec.stages.push_back(std::move(stage));
        // Termination gets only the budget here. Any other termination fields keep their defaults.
        spec.termination.budget = budget;
        // Built with the lock held: validate_space runs here, once.
        const core::Engine engine = value_or_raise(core::Engine::from_spec(spec, registry, handle.space()));

        // The log request is built after the engine. A spec that fails to build therefore raises
        // before the loggability check is reached.
        std::optional<IohLogRequest> log;
        if (log_dir) {
            // This is the same loggability test as in solve, with a longer error message.
            if (!handle.identity().loggable)
                throw_error(PyExc_ValueError,
                            "log_dir is only supported for bbob/cec2022/cec2014/cec2017 problems "
                            "for solve_with_py_generator (mirrors solve()'s own IOH-logging "
                            "support)");
            // The budget argument is recorded directly. It equals spec.termination.budget, so the
            // archive and the engine agree.
            log = IohLogRequest{*log_dir,
                                algo_name ? *algo_name : logs::default_algo_name(spec.name),
                                master_seed, budget};
        }
        // Unlike solve, the routine does no building: it only runs the engine made above against
        // handle.space(). A build error has already been raised by this point.
        const HandleRun run = run_on_handle(
            handle,
            [&](const core::Problem& problem, std::unique_ptr<core::EvalObserver> observer) {
                // The routine captures the engine by reference. The engine is a local of this
                // function, so it lives at least until run_on_handle returns.
                return run_engine(engine, problem, master_seed, run_id, std::move(observer));
            },
            log);
        // The result is converted exactly as in solve, and release() hands the new reference to
        // Python.
        return run_to_py(run).release();
    }};

}  // namespace

}  // namespace movra::python
