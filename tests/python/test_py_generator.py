"""Generators and initialisers written in Python, hosted by the engine through
solve_with_py_generator: what they receive (PopView, EngineCtx and its
PyRng), how what they return is read, how their failures travel, the
algorithm the function builds around them, and its IOH logging."""

import gc
import json
import os
import threading
import weakref

import numpy as np
import pytest

import movra._movra as m

SPHERE = m.bbob(1, 3, 1)


class Jitter:
    """A small Gaussian-free step around each member, drawing through ctx.rng."""

    def __init__(self, draws_per_call=None):
        self.draws = []
        self.draws_per_call = draws_per_call

    def generate(self, pop, ctx):
        out = []
        for x in pop.individuals:
            steps = [ctx.rng.next_f64() - 0.5 for _ in x]
            self.draws.extend(steps)
            out.append([v + 0.2 * s for v, s in zip(x, steps)])
        return out


class Fixed:
    """Returns the same value from every generate call."""

    def __init__(self, value):
        self.value = value

    def generate(self, pop, ctx):
        return self.value


class Nothing:
    def generate(self, pop, ctx):
        return []


class Once:
    """An initializer handing out the given individuals."""

    def __init__(self, individuals):
        self.individuals = individuals
        self.calls = []

    def initialize(self, n, ctx):
        self.calls.append((n, ctx.iteration))
        return self.individuals


def counting(f):
    calls = []

    def objective(x):
        calls.append(len(x))
        return f(x)
    return objective, calls


def sphere_callable():
    return counting(lambda x: (x ** 2).sum(axis=1))


# ---- the random stream -----------------------------------------------------------------

@pytest.mark.parametrize("seed,run_id", [(0, 0), (5, 2), (2 ** 64 - 1, 7)])
def test_generator_draws_are_the_first_generator_stream_of_the_run(seed, run_id):
    gen = Jitter()
    r = m.solve_with_py_generator(gen, SPHERE, 100, master_seed=seed, run_id=run_id, pop_size=10)
    assert r["evals_used"] == 100
    # Ten generate calls (the last batch no longer fits the budget), each
    # continuing where the last one stopped.
    assert len(gen.draws) == 10 * 10 * 3
    oracle = m.PyRng.from_master(seed, [run_id, 1])
    assert gen.draws == [oracle.next_f64() - 0.5 for _ in gen.draws]


def test_initializer_draws_are_the_initializer_stream_and_runs_repeat():
    class Draw:
        def __init__(self):
            self.draws = []

        def initialize(self, n, ctx):
            assert ctx.iteration == 0
            pts = [[-5.0 + 10.0 * ctx.rng.next_f64() for _ in range(3)] for _ in range(n)]
            self.draws.append(pts)
            return pts

    a, b = Draw(), Draw()
    ra = m.solve_with_py_generator(Jitter(), SPHERE, 60, master_seed=9, run_id=4, initializer=a)
    rb = m.solve_with_py_generator(Jitter(), SPHERE, 60, master_seed=9, run_id=4, initializer=b)
    assert ra == rb and a.draws == b.draws
    oracle = m.PyRng.from_master(9, [4, 0])
    assert a.draws[0] == [[-5.0 + 10.0 * oracle.next_f64() for _ in range(3)] for _ in range(20)]


def test_draws_of_a_lazy_result_are_taken_from_the_engine_stream():
    # A generator expression draws while the engine reads it: those draws
    # count, so the next call does not repeat them.
    class Lazy:
        def __init__(self):
            self.draws = []

        def generate(self, pop, ctx):
            def child(x):
                u = ctx.rng.next_f64()
                self.draws.append(u)
                return [v + u - 0.5 for v in x]
            return (child(x) for x in pop.individuals)

    gen = Lazy()
    m.solve_with_py_generator(gen, SPHERE, 60, master_seed=3, pop_size=10)
    oracle = m.PyRng.from_master(3, [0, 1])
    assert gen.draws == [oracle.next_f64() for _ in gen.draws]
    assert len(set(gen.draws)) == len(gen.draws) == 60


def test_draws_after_the_call_and_from_split_streams_do_not_reach_the_engine():
    class Keeps:
        def __init__(self):
            self.rngs, self.first = [], []

        def generate(self, pop, ctx):
            if self.rngs:
                self.rngs[-1].next_f64()  # the previous call's object
                self.rngs[-1].split(1).next_f64()
            ctx.rng.split(2).next_f64()
            self.first.append(ctx.rng.next_f64())
            self.rngs.append(ctx.rng)
            return [pop.individuals[0]]

    gen = Keeps()
    m.solve_with_py_generator(gen, SPHERE, 25, pop_size=20)
    oracle = m.PyRng.from_master(0, [0, 1])
    assert gen.first == [oracle.next_f64() for _ in gen.first]


def test_rng_below_zero_inside_generate_ends_the_run_with_runtime_error():
    class Bad:
        def generate(self, pop, ctx):
            ctx.rng.next_below(0)

    with pytest.raises(RuntimeError, match=r"^assertion failed: n > 0$"):
        m.solve_with_py_generator(Bad(), SPHERE, 100)


# ---- what a call receives ---------------------------------------------------------------

def test_per_call_objects():
    class Inspect:
        def __init__(self):
            self.kept = []
            self.iterations = []

        def generate(self, pop, ctx):
            assert ctx.rng is ctx.rng and ctx.space is ctx.space
            assert pop.individuals is pop.individuals and pop.fitness is pop.fitness
            assert ctx.space == SPHERE.blocks()
            assert type(pop.fitness) is np.ndarray and pop.fitness.dtype == np.float64
            assert pop.fitness.shape == (len(pop.individuals),)
            assert all(type(x) is list and len(x) == 3 for x in pop.individuals)
            self.iterations.append(ctx.iteration)
            self.kept.append((pop, ctx, ctx.rng, ctx.space))
            pop.fitness[:] = -1e300  # written, never read back
            pop.individuals.clear()
            ctx.space.clear()
            return [[0.5, 0.5, 0.5]]

    gen = Inspect()
    r = m.solve_with_py_generator(gen, SPHERE, 24, pop_size=20)
    assert gen.iterations == [0, 1, 2, 3, 4]  # the fifth offspring no longer fits
    for i in range(4):
        for a, b in zip(gen.kept[i], gen.kept[i + 1]):
            assert a is not b
    # The writes into pop changed nothing: the result is that of a plain run.
    assert r == m.solve_with_py_generator(Fixed([[0.5, 0.5, 0.5]]), SPHERE, 24, pop_size=20)


def test_population_view_holds_the_members_and_their_values():
    seen = []

    class Record:
        def generate(self, pop, ctx):
            seen.append(([list(x) for x in pop.individuals], pop.fitness.copy()))
            return []

    f, _ = sphere_callable()
    m.solve_with_py_generator(Record(), m.from_callable(f, -1.0, 1.0, 2), 5, pop_size=5)
    individuals, fitness = seen[0]
    assert list(fitness) == [x[0] ** 2 + x[1] ** 2 for x in individuals]


def test_mixed_space_values_are_tuples_of_per_block_lists():
    seen = []

    class Mixed:
        def generate(self, pop, ctx):
            seen.append(pop.individuals[0])
            return [([-5.0], [-5], [0], [True])]

    r = m.solve_with_py_generator(Mixed(), m.mixed_diagnostic(1, 1, 2, 1, 1), 21)
    g = seen[0]
    assert type(g) is tuple and [type(b) for b in g] == [list] * 4
    assert type(g[0][0]) is float and type(g[1][0]) is int and type(g[3][0]) is bool
    assert r["best_f"] == -10.0
    assert r["best_x"] == [[-5.0], [-5], [0], [True]]


def test_engine_objects_have_no_constructor_and_read_only_attributes():
    for cls in (m.EngineCtx, m.PopView):
        with pytest.raises(TypeError, match=f"^No constructor defined for {cls.__name__}$"):
            cls()
    kept = []

    class Keep:
        def generate(self, pop, ctx):
            kept.append((pop, ctx))
            return []

    m.solve_with_py_generator(Keep(), SPHERE, 20)
    pop, ctx = kept[0]
    for obj, name in [(ctx, "iteration"), (ctx, "space"), (ctx, "rng"),
                      (pop, "individuals"), (pop, "fitness"), (ctx, "other")]:
        with pytest.raises(AttributeError):
            setattr(obj, name, 1)


def test_per_call_objects_in_a_cycle_are_collected():
    refs = []

    class Marker:
        pass

    class Cycle:
        def generate(self, pop, ctx):
            for obj, inside in [(ctx, ctx.space), (pop, pop.individuals)]:
                marker = Marker()
                marker.obj = obj
                inside.append(marker)
                refs.append(weakref.ref(marker))
            return []

    m.solve_with_py_generator(Cycle(), SPHERE, 20)
    gc.collect()
    assert all(r() is None for r in refs)


# ---- what a call returns ------------------------------------------------------------------

GEN_PREFIX = "py/generator: offspring[{}]: malformed value -- "
NOT_ITERABLE = ("py/generator: generate() must return an iterable of offspring x-values (bare "
                "for a single-block space, a tuple of per-block values for a multi-block "
                "space); got a non-iterable value: ")


def two_d():
    f, calls = counting(lambda x: x.sum(axis=1))
    return m.from_callable(f, -1.0, 1.0, 2), calls


def test_offspring_forms():
    problem, calls = two_d()
    # A generator expression, a tuple of numpy rows, and nothing at all.
    for value in ((x for x in [[0.1, 0.2]]), (np.array([0.1, 0.2]),), []):
        r = m.solve_with_py_generator(Fixed(value), problem, 21, pop_size=20)
        assert r["evals_used"] == (20 if value == [] else 21)
    # An offspring outside the bounds is clamped before it is evaluated.
    rows = []

    def record(x):
        rows.append(x.tolist())
        return x.sum(axis=1)

    m.solve_with_py_generator(Fixed([[3.0, -0.5]]), m.from_callable(record, -1.0, 1.0, 2), 21)
    assert rows[1] == [[1.0, -0.5]]


@pytest.mark.parametrize("value,message", [
    (None, NOT_ITERABLE + "TypeError: 'NoneType' object is not iterable"),
    (3.5, NOT_ITERABLE + "TypeError: 'float' object is not iterable"),
    ([[0.1, 0.2], [0.1, 0.2, 0.3]], GEN_PREFIX.format(1) + "ValueError: Float block: expected 2 "
                                                           "values, got 3"),
    ([[0.1, float("nan")]], GEN_PREFIX.format(0) + "ValueError: Float block: non-finite value NaN "
                                                   "(finite required)"),
    (["ab"], GEN_PREFIX.format(0) + "TypeError: a 'str' cannot be read as a sequence of values"),
    ([[0.1, "x"]], GEN_PREFIX.format(0) + "TypeError: must be real number, not str"),
])
def test_malformed_offspring(value, message):
    problem, calls = two_d()
    with pytest.raises(ValueError) as info:
        m.solve_with_py_generator(Fixed(value), problem, 100)
    assert str(info.value) == message
    assert calls == [20]  # only the initial population was evaluated


def test_malformed_individuals():
    problem, _ = two_d()
    prefix = "py/initializer: individual[{}]: malformed value -- "
    with pytest.raises(ValueError) as info:
        m.solve_with_py_generator(Nothing(), problem, 100, initializer=Once([[0.0, 0.0], [1.0]]))
    assert str(info.value) == prefix.format(1) + "ValueError: Float block: expected 2 values, got 1"
    with pytest.raises(ValueError) as info:
        m.solve_with_py_generator(Nothing(), problem, 100, initializer=Once(7))
    assert str(info.value) == (
        "py/initializer: initialize() must return an iterable of individual x-values (bare for a "
        "single-block space, a tuple of per-block values for a multi-block space); got a "
        "non-iterable value: TypeError: 'int' object is not iterable")


def test_multi_block_offspring_must_be_tuples():
    with pytest.raises(ValueError) as info:
        m.solve_with_py_generator(Fixed([[[0.0], [0], [0], [True]]]),
                                  m.mixed_diagnostic(1, 1, 2, 1, 1), 100)
    assert str(info.value) == GEN_PREFIX.format(0) + (
        "ValueError: expected a tuple of 4 per-block values for this multi-block space, got a "
        "non-tuple value")


def test_initializer_size_is_not_checked():
    seen = []

    class Sizes:
        def generate(self, pop, ctx):
            seen.append(len(pop.individuals))
            return []

    init = Once([[0.0, 0.0], [0.5, 0.5], [0.1, 0.1]])
    problem, calls = two_d()
    r = m.solve_with_py_generator(Sizes(), problem, 100, pop_size=20, initializer=init)
    assert init.calls == [(20, 0)] and seen == [3] and r["evals_used"] == 3
    with pytest.raises(ValueError, match=r"^initializer produced an empty population$"):
        m.solve_with_py_generator(Sizes(), problem, 100, initializer=Once([]))
    # What counts against the budget is what the initialiser returns, not the
    # population size asked for: 3 points fit a budget of 10 below pop_size 20,
    # and an empty population is reported as such, not as a budget too small.
    r = m.solve_with_py_generator(Sizes(), problem, 10, pop_size=20,
                                  initializer=Once([[0.0, 0.0], [0.5, 0.5], [0.1, 0.1]]))
    assert r["evals_used"] == 3
    with pytest.raises(ValueError, match=r"^initializer produced an empty population$"):
        m.solve_with_py_generator(Sizes(), problem, 10, pop_size=20, initializer=Once([]))


# ---- failures of Python code ----------------------------------------------------------------

def test_exceptions_of_python_code_reach_the_caller_unchanged(tmp_path):
    err = RuntimeError("from generate")

    class Raises:
        def generate(self, pop, ctx):
            raise err

    with pytest.raises(RuntimeError) as info:
        m.solve_with_py_generator(Raises(), SPHERE, 100, log_dir=str(tmp_path))
    assert info.value is err
    assert os.listdir(tmp_path) == []  # a failed logged run writes nothing

    class NoMethod:
        pass

    with pytest.raises(AttributeError):
        m.solve_with_py_generator(NoMethod(), SPHERE, 100)

    def failing_items():
        yield [0.0, 0.0, 0.0]
        raise KeyError("while iterating")

    with pytest.raises(KeyError, match="while iterating"):
        m.solve_with_py_generator(Fixed(failing_items()), SPHERE, 100)

    class InitRaises:
        def initialize(self, n, ctx):
            raise LookupError("from initialize")

    with pytest.raises(LookupError):
        m.solve_with_py_generator(Nothing(), SPHERE, 100, initializer=InitRaises())


def test_references_are_released_when_the_call_ends():
    class Raises:
        def generate(self, pop, ctx):
            raise ValueError("boom")

    def run(gen, init):
        refs = [weakref.ref(gen)] + ([weakref.ref(init)] if init else [])
        try:
            m.solve_with_py_generator(gen, SPHERE, 100, initializer=init)
        except ValueError:
            pass
        return refs

    for make_gen, make_init in [(Jitter, lambda: None),
                                (Raises, lambda: Once([[0.0, 0.0, 0.0]])),
                                (Jitter, lambda: Once([[0.0, 0.0, 0.0]]))]:
        refs = run(make_gen(), make_init())
        assert all(r() is None for r in refs)
        # The same when the run ends on another thread.
        out = []
        worker = threading.Thread(target=lambda: out.extend(run(make_gen(), make_init())))
        worker.start()
        worker.join()
        assert out and all(r() is None for r in out)


def test_rng_used_from_inside_its_own_call_is_refused():
    class Index:
        def __init__(self, rng):
            self.rng = rng

        def __index__(self):
            self.rng.next_f64()
            return 10

    class Reenters:
        def generate(self, pop, ctx):
            ctx.rng.next_below(Index(ctx.rng))

    with pytest.raises(RuntimeError, match=r"^PyRng is in use: next_f64\(\) cannot run"):
        m.solve_with_py_generator(Reenters(), SPHERE, 100)


# ---- validate_space ----------------------------------------------------------------------

def test_validate_space():
    class Accepts(Nothing):
        def __init__(self):
            self.spaces = []

        def validate_space(self, space):
            self.spaces.append(space)
            return False  # the return value is ignored

    gen = Accepts()
    m.solve_with_py_generator(gen, SPHERE, 20)
    assert gen.spaces == [SPHERE.blocks()]

    class LookupFails(Nothing):
        def __getattr__(self, name):
            raise KeyError(name)

    assert m.solve_with_py_generator(LookupFails(), SPHERE, 20)["evals_used"] == 20

    class Refuses(Nothing):
        def validate_space(self, space):
            raise ValueError("no")

        def generate(self, pop, ctx):
            raise AssertionError("never called")

    problem, calls = two_d()
    with pytest.raises(ValueError) as info:
        m.solve_with_py_generator(Refuses(), problem, 100)
    assert str(info.value) == "invalid parameter (py/generator): ValueError: no"
    assert calls == []


@pytest.mark.parametrize("where", ["lookup", "call"])
@pytest.mark.parametrize("exc", [KeyboardInterrupt, SystemExit])
def test_ctrl_c_in_validate_space_is_no_refusal_of_the_space(where, exc):
    # Ctrl-C (or an exit) while the space is being checked stops the call as
    # it is; only errors of the space become its refusal.
    class Interrupted(Nothing):
        def __getattr__(self, name):  # reached for validate_space only
            if where == "lookup":
                raise exc()

            def validate_space(space):
                raise exc()

            return validate_space

    with pytest.raises(exc):
        m.solve_with_py_generator(Interrupted(), SPHERE, 20)


# ---- the algorithm around the generator ------------------------------------------------------

def test_defaults_and_component_kinds():
    class Never:
        def generate(self, pop, ctx):
            raise AssertionError("never called")

    with pytest.raises(ValueError, match=r"^budget \(19\) is smaller than population size \(20\)$"):
        m.solve_with_py_generator(Never(), SPHERE, 19)
    r = m.solve_with_py_generator(Nothing(), SPHERE, 20)
    assert list(r) == ["best_f", "best_x", "evals_used", "iterations"]
    assert r["evals_used"] == 20
    # init/uniform is the default initialiser: the same points as a spec with it.
    spec = json.dumps({"name": "x", "pop_size": 20, "init": {"kind": "init/uniform"},
                       "boundary": {"kind": "boundary/clamp"},
                       "stages": [{"generator": {"kind": "gen/uniform-resample"},
                                   "replacer": {"kind": "replace/mu-plus-lambda"}}],
                       "termination": {"budget": 20}})
    assert m.solve(spec, SPHERE, master_seed=4) == m.solve_with_py_generator(
        Nothing(), SPHERE, 20, master_seed=4)

    init = Once([[0.0, 0.0, 0.0]])
    r = m.solve_with_py_generator(Nothing(), SPHERE, 20, init_kind="no/such-kind", initializer=init)
    assert r["evals_used"] == 1
    for kwargs, message in [({"init_kind": "py/initializer"}, "unknown component kind: py/initializer"),
                            ({"replacer_kind": "no/such"}, "unknown component kind: no/such"),
                            ({"init_kind": "init/perm-random"},
                             "component `init/perm-random` does not support block type `float`")]:
        with pytest.raises(ValueError) as info:
            m.solve_with_py_generator(Nothing(), SPHERE, 20, **kwargs)
        assert str(info.value) == message
    for name in ("init_kind", "replacer_kind"):
        with pytest.raises(TypeError, match=f"^argument '{name}': "):
            m.solve_with_py_generator(Nothing(), SPHERE, 20, **{name: None})


def test_a_permutation_problem_with_a_python_generator():
    class Swap:
        def generate(self, pop, ctx):
            out = []
            for tour in pop.individuals:
                i, j = ctx.rng.next_below(len(tour)), ctx.rng.next_below(len(tour))
                t = list(tour)
                t[i], t[j] = t[j], t[i]
                out.append(t)
            return out

    r = m.solve_with_py_generator(Swap(), m.tsp("berlin52"), 400, init_kind="init/perm-random")
    assert sorted(r["best_x"]) == list(range(52))
    assert r["best_f"] == m.tsp_tour_length("berlin52", r["best_x"])


# ---- IOH logging -----------------------------------------------------------------------

def test_logging(tmp_path):
    r = m.solve_with_py_generator(Jitter(), SPHERE, 40, master_seed=3, log_dir=str(tmp_path))
    assert list(r)[-1] == "skipped_empty_runs" and r["skipped_empty_runs"] == 0
    meta = json.loads((tmp_path / "py-generator" / "IOHprofiler_f1_Sphere.json").read_text())
    assert meta["algorithm"]["name"] == "py-generator"
    run = meta["scenarios"][0]["runs"][0]
    assert (run["seed"], run["budget"], run["evals"]) == (3, 40, 40)
    assert run["best"]["y"] == r["best_f"]

    m.solve_with_py_generator(Jitter(), SPHERE, 40, log_dir=str(tmp_path), algo_name="mine")
    assert (tmp_path / "mine" / "IOHprofiler_f1_Sphere.json").exists()
    with pytest.raises(ValueError, match=r'^invalid algorithm name "a/b": '):
        m.solve_with_py_generator(Jitter(), SPHERE, 40, log_dir=str(tmp_path), algo_name="a/b")
    # solve files a spec of the same name in the same folder: one rule for both.
    spec = json.loads(m.preset_random_search(20, 40))
    spec["name"] = "py/generator"
    m.solve(json.dumps(spec), SPHERE, log_dir=str(tmp_path))
    assert sorted(os.listdir(tmp_path)) == ["mine", "py-generator"]
    meta = json.loads((tmp_path / "py-generator" / "IOHprofiler_f1_Sphere.json").read_text())
    assert len(meta["scenarios"][0]["runs"]) == 2


REFUSAL = ("log_dir is only supported for bbob/cec2022/cec2014/cec2017 problems for "
           "solve_with_py_generator (mirrors solve()'s own IOH-logging support)")


@pytest.mark.parametrize("problem", [
    lambda: m.tsp("berlin52"), lambda: m.onemax(4), lambda: m.bias_f0(2, 1),
    lambda: m.from_callable(lambda x: x.sum(axis=1), -1.0, 1.0, 2),
])
def test_log_refusal(tmp_path, problem):
    with pytest.raises(ValueError) as info:
        m.solve_with_py_generator(Nothing(), problem(), 20, log_dir=str(tmp_path / "logs"),
                                  init_kind="init/perm-random" if problem().dim() == 52 else
                                  "init/uniform")
    assert str(info.value) == REFUSAL
    assert os.listdir(tmp_path) == []


def test_spec_errors_come_before_the_log_refusal(tmp_path):
    with pytest.raises(ValueError, match="^unknown component kind: no/such$"):
        m.solve_with_py_generator(Nothing(), m.tsp("berlin52"), 20, log_dir=str(tmp_path),
                                  replacer_kind="no/such")


def test_runs_on_several_threads_repeat_the_serial_results():
    def run(k):
        f, _ = sphere_callable()
        return m.solve_with_py_generator(Jitter(), m.from_callable(f, -5.0, 5.0, 3), 400,
                                         master_seed=k, initializer=Once([[1.0, 1.0, 1.0]] * 5))

    expected = [run(k) for k in range(4)]
    results = [None] * 4
    threads = [threading.Thread(target=lambda k=k: results.__setitem__(k, run(k)))
               for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == expected
