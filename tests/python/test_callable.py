"""Problems backed by Python callables, run through solve: what the function
receives, the result forms it may return, and exceptions carried through the
run unchanged."""

import json

import numpy as np
import pytest

import movra._movra as m
from conftest import RecordingSequence, random_search

SPEC = random_search(pop_size=3, budget=30)


def run(f, vectorized=True, dim=3, spec=SPEC, seed=0):
    return m.solve(spec, m.from_callable(f, -5.0, 5.0, dim, vectorized), master_seed=seed)


RESULT_FORMS = {
    "list": lambda v: [float(x) for x in v],
    "tuple": lambda v: tuple(float(x) for x in v),
    "float64": lambda v: np.asarray(v, dtype=np.float64),
    "reversed view": lambda v: np.asarray(v[::-1], dtype=np.float64)[::-1],
    "strided view": lambda v: np.repeat(np.asarray(v, dtype=np.float64), 2)[::2],
    "int64": lambda v: np.asarray(v, dtype=np.int64),
    "float32": lambda v: np.asarray(v, dtype=np.float32),
    "big-endian": lambda v: np.asarray(v, dtype=">f8"),
}


@pytest.mark.parametrize("form", sorted(RESULT_FORMS))
def test_vectorised_result_forms_give_the_same_run(form):
    def f(x):
        return np.round(np.abs(x).sum(axis=1))

    expected = run(f)
    assert run(lambda x: RESULT_FORMS[form](f(x))) == expected


def test_vectorised_callable_receives_a_2d_float64_copy():
    seen = []

    def f(x):
        seen.append((type(x), x.dtype, x.shape, x.flags["C_CONTIGUOUS"]))
        x[:] = 1e9  # writes are never read back
        return [0.0] * len(x)

    r = run(f)
    assert seen[0] == (np.ndarray, np.float64, (3, 3), True)
    assert r["evals_used"] == 30
    assert all(-5.0 <= v <= 5.0 for v in r["best_x"])


def test_point_by_point_callable():
    calls = []

    def f(x):
        calls.append(x.shape)
        return float(np.sum(x ** 2))

    r = run(f, vectorized=False)
    assert set(calls) == {(3,)}
    assert len(calls) == r["evals_used"] == 30


def test_point_by_point_stops_at_the_first_failure():
    calls = []

    def f(x):
        calls.append(1)
        if len(calls) == 3:
            raise ZeroDivisionError("third")
        return 0.0

    with pytest.raises(ZeroDivisionError, match="third"):
        m.solve(random_search(pop_size=5, budget=50), m.from_callable(f, -1.0, 1.0, 2, False))
    assert len(calls) == 3


@pytest.mark.parametrize("vectorized", [True, False])
def test_exception_in_objective_is_reraised_unchanged(vectorized):
    raised = []

    def f(x):
        e = KeyError("boom")
        raised.append(e)
        raise e

    with pytest.raises(KeyError) as info:
        run(f, vectorized)
    assert info.value is raised[0]
    assert info.tb is not None
    # The frame of the objective is in the traceback.
    names = []
    tb = info.tb
    while tb is not None:
        names.append(tb.tb_frame.f_code.co_name)
        tb = tb.tb_next
    assert "f" in names


@pytest.mark.parametrize("result,exc", [("abc", TypeError), (3, TypeError), ([1.0, "x", 2.0], TypeError),
                                        (None, TypeError)])
def test_bad_vectorised_results(result, exc):
    with pytest.raises(exc):
        run(lambda x: result)


def test_non_number_from_point_by_point_callable():
    with pytest.raises(TypeError):
        run(lambda x: "1.0", vectorized=False)


def test_wrong_number_of_values_is_a_runtime_error():
    with pytest.raises(RuntimeError, match=r"Problem::evaluate_batch returned wrong length: 2 != 3"):
        run(lambda x: [0.0, 0.0])


def test_non_callable_fails_at_first_evaluation():
    p = m.from_callable(42, -1.0, 1.0, 2)
    with pytest.raises(TypeError):
        m.solve(SPEC, p)


def test_the_handle_keeps_its_callable_alive():
    import gc

    def make():
        state = {"n": 0}

        def f(x):
            state["n"] += 1
            return x.sum(axis=1)
        return m.from_callable(f, -1.0, 1.0, 2)

    p = make()
    gc.collect()
    assert m.solve(SPEC, p)["evals_used"] == 30


TWO_BLOCKS = json.dumps([{"type": "float", "lo": -5.0, "hi": 5.0, "n": 2},
                         {"type": "int", "lo": -3, "hi": 3, "n": 1}])
ONE_BLOCK = json.dumps([{"type": "int", "lo": -3, "hi": 3, "n": 2}])


def test_spaced_callable_vectorised_receives_genotype_values():
    seen = []

    def f(xs):
        seen.append(xs)
        return [sum(g[0]) + g[1][0] for g in xs]

    r = m.solve(SPEC, m.from_callable_spaced(f, TWO_BLOCKS))
    batch = seen[0]
    assert type(batch) is list and len(batch) == 3
    g = batch[0]
    assert type(g) is tuple and len(g) == 2
    assert all(type(v) is float for v in g[0]) and all(type(v) is int for v in g[1])
    assert isinstance(r["best_x"], list) and len(r["best_x"]) == 2
    assert r["best_f"] == pytest.approx(sum(r["best_x"][0]) + r["best_x"][1][0])


def test_spaced_callable_point_by_point_and_one_block():
    seen = []

    def f(g):
        seen.append(g)
        return float(sum(g))

    r = m.solve(SPEC, m.from_callable_spaced(f, ONE_BLOCK, vectorized=False))
    assert all(type(g) is list and len(g) == 2 for g in seen)
    assert len(seen) == 30
    assert type(r["best_x"]) is list and all(type(v) is int for v in r["best_x"])


def test_spaced_callable_exceptions_and_str_results():
    err = ValueError("from f")

    def bad(xs):
        raise err

    with pytest.raises(ValueError) as info:
        m.solve(SPEC, m.from_callable_spaced(bad, TWO_BLOCKS))
    assert info.value is err
    with pytest.raises(TypeError):
        m.solve(SPEC, m.from_callable_spaced(lambda xs: "abc", TWO_BLOCKS))


def test_spaced_optimum_is_reported_by_the_handle_only():
    p = m.from_callable_spaced(lambda xs: [1.0] * len(xs), ONE_BLOCK, optimum=1.0)
    assert p.optimum() == 1.0
    # The engine sees no optimum: a target equal to it is still reached by value.
    assert m.solve(SPEC, p)["best_f"] == 1.0


def test_concurrent_solves_on_callables_from_several_threads():
    import threading

    def make(k):
        def f(x):
            return ((x - 0.1 * k) ** 2).sum(axis=1)
        return m.from_callable(f, -5.0, 5.0, 4)

    spec = random_search(pop_size=10, budget=3000)
    expected = [m.solve(spec, make(k), master_seed=k) for k in range(4)]
    results = [None] * 4
    errors = []

    def worker(k):
        try:
            for _ in range(5):
                results[k] = m.solve(spec, make(k), master_seed=k)
        except BaseException as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=worker, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    assert results == expected


def test_exception_stays_with_its_own_thread():
    import threading

    outcomes = {}

    def bad(x):
        raise LookupError("mine")

    def worker(name, f):
        try:
            outcomes[name] = m.solve(SPEC, m.from_callable(f, -1.0, 1.0, 2))
        except LookupError as e:
            outcomes[name] = e

    a = threading.Thread(target=worker, args=("bad", bad))
    b = threading.Thread(target=worker, args=("good", lambda x: x.sum(axis=1)))
    a.start(); b.start(); a.join(); b.join()
    assert isinstance(outcomes["bad"], LookupError)
    assert isinstance(outcomes["good"], dict)


def test_a_handle_in_a_cycle_is_collected():
    import gc
    import weakref

    class Owner:
        def __init__(self):
            self.problem = m.from_callable(self.objective, -1.0, 1.0, 2)

        def objective(self, x):
            return x.sum(axis=1)

    owner = Owner()
    assert m.solve(SPEC, owner.problem)["evals_used"] == 30
    ref = weakref.ref(owner)
    del owner
    gc.collect()
    assert ref() is None


def test_vectorised_result_items_are_read_up_to_the_first_bad_one():
    results = []

    def f(x):
        results.append(RecordingSequence([0.0, "x"] + [0.0] * (len(x) - 2)))
        return results[-1]

    with pytest.raises(TypeError):
        run(f)
    assert results[0].read == [0, 1]


def test_spaced_callables_leave_numpy_alone_until_an_array_is_exchanged():
    import subprocess
    import sys

    code = (
        "import sys, json\n"
        "import movra._movra as m\n"
        "assert 'numpy' not in sys.modules, 'numpy imported with the module'\n"
        f"spec = {SPEC!r}\n"
        "space = json.dumps([{'type': 'int', 'lo': -3, 'hi': 3, 'n': 2}])\n"
        "for vectorized in (True, False):\n"
        "    f = (lambda xs: [float(sum(g)) for g in xs]) if vectorized else "
        "(lambda g: float(sum(g)))\n"
        "    m.solve(spec, m.from_callable_spaced(f, space, vectorized))\n"
        "print('numpy' in sys.modules)\n"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         check=True)
    assert out.stdout.strip() == "False"
