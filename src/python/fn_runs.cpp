// Module functions that run an algorithm on a problem handle: solve, and
// solve_with_py_generator for algorithms whose generator is written in Python.
#include <cstdint>
#include <optional>
#include <string>

#include "components/builtins.hpp"
#include "core/spec.hpp"
#include "python/binding.hpp"
#include "python/handle.hpp"
#include "python/run.hpp"

namespace movra::python {

namespace {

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
    Name of the algorithm in the archive (its folder under ``log_dir``);
    the spec's ``"name"`` when None. Ignored without ``log_dir``.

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
    problem that cannot be logged or is empty, or if the archive cannot be
    written.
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
        const auto spec_json = c.get<std::string>("spec_json");
        const ProblemHandle& handle = c.convert("problem", problem_arg);
        const auto master_seed = c.get<std::uint64_t>("master_seed");
        const auto run_id = c.get<std::uint64_t>("run_id");
        const auto log_dir = c.get<std::optional<std::string>>("log_dir");
        const auto algo_name = c.get<std::optional<std::string>>("algo_name");

        auto parsed = core::AlgorithmSpec::from_json(spec_json);
        if (!parsed) throw_error(PyExc_ValueError, parsed.error().display());
        const core::AlgorithmSpec spec = std::move(parsed).value();
        core::Registry registry;
        components::register_builtins(registry);

        std::optional<IohLogRequest> log;
        if (log_dir) {
            if (!handle.identity().loggable)
                throw_error(PyExc_ValueError,
                            "log_dir is only supported for builtin (bbob) problems");
            log = IohLogRequest{*log_dir, algo_name ? *algo_name : spec.name, master_seed,
                                spec.termination.budget};
        }
        const HandleRun run = run_on_handle(
            handle,
            [&](const core::Problem& problem,
                std::unique_ptr<core::EvalObserver> observer) -> RunOutcome {
                auto engine = core::Engine::from_spec(spec, registry, problem.space());
                if (!engine) return core::unexpected(engine.error().display());
                auto result = engine->run(problem, master_seed, run_id, std::move(observer));
                if (!result) return core::unexpected(result.error().display());
                return std::move(result).value();
            },
            log);
        return run_to_py(run).release();
    }};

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
  population's points and ``pop.fitness`` their values (lower is better);
  ``ctx.iteration`` is the generation number, ``ctx.space`` the search
  space as a list of block dicts and ``ctx.rng`` a ``PyRng`` drawing from
  the engine's own stream of the generator. Return any iterable of
  offspring, each a list of values for a one-block space or a tuple of
  per-block lists otherwise.
- ``validate_space(space)`` (optional): raise to refuse a search space.

An initializer object has ``initialize(n, ctx)`` returning ``n`` points.

Parameters
----------
callback : object
    The generator object.
problem : Problem
    The problem to minimise.
budget : int
    Evaluation budget.
master_seed : int, default 0
    Seed of every random stream of the run.
run_id : int, default 0
    Index of the run.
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
    Algorithm name in the archive; "py/generator" when None.

Returns
-------
dict
    As ``movra.solve``: ``"best_f"``, ``"best_x"``, ``"evals_used"``,
    ``"iterations"``, and ``"skipped_empty_runs"`` with ``log_dir``.

Raises
------
ValueError
    If the spec does not validate (an unknown ``init_kind`` or
    ``replacer_kind``, a space refused by ``validate_space``), if the budget
    is below the population size, if ``generate`` returns something that is
    not an iterable of points of the space, or if ``log_dir`` is given for a
    problem that cannot be logged.
RuntimeError
    If an internal fault ends the run.

An exception raised by ``generate``, ``initialize`` or a Python objective
reaches the caller unchanged.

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
    not_implemented};

}  // namespace

}  // namespace movra::python
