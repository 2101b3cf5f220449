"""EvalSession: budgeted ask-and-tell evaluation from Python. Budget
arithmetic and all-or-nothing batches, the accepted row forms, the best
point, tours of TSPLIB problems, which handles give which session, IOH
logging through for_problem, finishing, Python objectives (their
exceptions, calls back into the session, garbage collection)."""

import gc
import json
import math
import os
import weakref

import numpy as np
import pytest

import movra._movra as m
from conftest import random_search

TOUR_ERRORS_PREFIX = "PermSession::evaluate: "


def sphere_session(budget=10, **kw):
    return m.EvalSession(1, 2, 1, budget, **kw)


def callable_session(f, budget=100, dim=2, vectorized=True):
    return m.EvalSession.for_problem(m.from_callable(f, -5.0, 5.0, dim, vectorized), budget)


# ---- budget and batches ----------------------------------------------------------------

def test_budget_arithmetic():
    s = sphere_session(10)
    assert (s.evals_used(), s.budget(), s.best()) == (0, 10, None)
    assert len(s.evaluate([[0.0, 0.0]] * 7)) == 7
    assert len(s.evaluate([[1.0, 1.0]] * 3)) == 3  # exactly exhausts the budget
    assert s.evals_used() == 10
    with pytest.raises(ValueError) as info:
        s.evaluate([[0.0, 0.0]])
    assert str(info.value) == "EvalSession::evaluate: budget exceeded (10/10 used, 1 requested)"
    assert s.evals_used() == 10 and s.budget() == 10
    assert s.evaluate([]) == []  # an empty batch is always fine

    zero = sphere_session(0)
    assert zero.evaluate([]) == []
    with pytest.raises(ValueError, match=r"budget exceeded \(0/0 used, 3 requested\)$"):
        zero.evaluate(np.zeros((3, 2)))


@pytest.mark.parametrize("rows,message", [
    ([[math.nan, 0.0], [1.0]], "EvalSession::evaluate: row 0 has a non-finite coordinate"),
    ([[0.0, 0.0], [1.0, 2.0, 3.0]], "EvalSession::evaluate: row 1 has dimension 3, expected 2"),
    ([[0.0, math.inf, 5.0]], "EvalSession::evaluate: row 0 has dimension 3, expected 2"),
    ([[0.0, 0.0]] * 11 + [[-math.inf, 0.0]], "EvalSession::evaluate: row 11 has a non-finite "
                                              "coordinate"),
    ([[]], "EvalSession::evaluate: row 0 has dimension 0, expected 2"),
])
def test_refused_batches_change_nothing(rows, message):
    s = sphere_session(10)
    with pytest.raises(ValueError) as info:
        s.evaluate(rows)
    assert str(info.value) == message
    assert s.evals_used() == 0 and s.best() is None
    s.evaluate([[0.0, 0.0]])
    with pytest.raises(ValueError):
        s.evaluate(rows)
    assert s.evals_used() == 1


def test_row_forms_give_the_same_values():
    rng = np.random.default_rng(1)
    points = rng.uniform(-5, 5, size=(6, 4))
    expected = m.EvalSession(8, 4, 2, 100).evaluate(points)
    assert type(expected) is list and all(type(v) is float for v in expected)
    forms = [
        points.tolist(),
        [tuple(r) for r in points.tolist()],
        tuple(points.tolist()),
        list(points),                                # 1-D arrays as rows
        [*points[:3].tolist(), *points[3:]],         # lists and arrays together
        list(np.asfortranarray(points)),             # ... strided ones
        [points[0].tolist(), *points[1:2].astype(">f8"), *points[2:]],  # and mixed forms
        [np.ma.array(r) for r in points],            # masked vectors, item by item
        np.asfortranarray(points),                   # read row by row
        np.concatenate([points, points], axis=1)[:, :4],  # not contiguous
        points.astype(">f8"),                        # not native byte order
        [[np.float64(x) for x in r] for r in points],
    ]
    for xs in forms:
        assert m.EvalSession(8, 4, 2, 100).evaluate(xs) == expected
    ints = np.arange(8).reshape(2, 4)
    assert (m.EvalSession(8, 4, 2, 100).evaluate(ints)
            == m.EvalSession(8, 4, 2, 100).evaluate(ints.astype(float)))


def test_float64_arrays_of_every_layout_give_their_rows():
    # Read from memory whatever the strides: the rows Python indexing shows.
    points = np.random.default_rng(2).uniform(-5, 5, size=(6, 8))
    for xs in [points[::-1, :4], points[::2, 1::2], points[:, ::-2], points[:4, :4].T,
               points[:0, :4]]:
        assert xs.shape[1] == 4
        assert (m.EvalSession(8, 4, 2, 100).evaluate(xs)
                == m.EvalSession(8, 4, 2, 100).evaluate(xs.tolist()))


@pytest.mark.parametrize("xs,exc", [
    ("abc", TypeError), (["ab"], TypeError), ([[1.0, "x"]], TypeError), (3.0, TypeError),
    ([3.0], TypeError), (np.zeros(2), TypeError), ([{1.0, 2.0}], TypeError),
])
def test_rows_that_cannot_be_read(xs, exc):
    s = sphere_session(10)
    with pytest.raises(exc):
        s.evaluate(xs)
    assert s.evals_used() == 0


@pytest.mark.parametrize("dim", [2, 10, 40])
def test_one_row_at_a_time_is_the_batch_bit_for_bit(dim):
    # Every function, rows split as an ask-and-tell loop or a small population
    # would split them: the values, the count and the best are the batch's.
    points = np.random.default_rng(dim).uniform(-6, 6, size=(40, dim))
    for fid in range(1, 25):
        whole = m.EvalSession(fid, dim, 3, 40)
        want = whole.evaluate(points)
        for size in (1, 7, 8):
            s = m.EvalSession(fid, dim, 3, 40)
            got = []
            for at in range(0, 40, size):
                got += s.evaluate(points[at:at + size] if size > 1 else points[at:at + 1].tolist())
            assert np.array_equal(np.array(got).view(np.uint64), np.array(want).view(np.uint64)), \
                (fid, size)
            assert s.evals_used() == 40 and s.best()[1] == whole.best()[1]
            assert s.best()[0] == whole.best()[0]


def test_the_rows_argument_by_keyword_and_its_errors():
    s = sphere_session(10)
    assert s.evaluate(xs=[[0.0, 0.0]]) == s.evaluate([[0.0, 0.0]])
    with pytest.raises(TypeError, match=r"^argument 'xs': "):
        s.evaluate([["a", 0.0]])
    with pytest.raises(TypeError, match=r"^argument 'xs': "):
        s.evaluate(xs=[["a", 0.0]])
    with pytest.raises(TypeError, match="takes at most 1 positional"):
        s.evaluate([[0.0, 0.0]], [[0.0, 0.0]])
    with pytest.raises(TypeError, match="unexpected keyword argument 'x'"):
        s.evaluate(x=[[0.0, 0.0]])
    with pytest.raises(TypeError, match="missing required argument 'xs'"):
        s.evaluate()
    assert s.evals_used() == 2


def test_values_are_those_of_the_problem():
    p = m.bbob(8, 3, 5)
    r = m.solve(random_search(budget=200), p, master_seed=2)
    s = m.EvalSession.for_problem(p, 10)
    assert s.evaluate([r["best_x"]]) == [r["best_f"]]
    assert s.f_opt() == p.optimum() == m.EvalSession(8, 3, 5, 1).f_opt()
    assert s.evaluate([r["best_x"]]) == m.EvalSession(8, 3, 5, 1).evaluate([r["best_x"]])


def test_construction_errors():
    with pytest.raises(ValueError, match=r"^could not build problem: fid 25 is not implemented yet$"):
        m.EvalSession(25, 2, 1, 10)
    with pytest.raises(ValueError, match=r"^could not build problem: dim must be >= 2$"):
        m.EvalSession(1, 1, 1, 10)
    with pytest.raises(OverflowError):
        m.EvalSession(1, 2, 1, -1)
    with pytest.raises(TypeError, match="^argument 'algo_name': "):
        m.EvalSession(1, 2, 1, 10, algo_name=None)


# ---- the best point ----------------------------------------------------------------------

def test_best_is_a_copy_and_ties_keep_the_earliest():
    s = callable_session(lambda x: np.round(x[:, 0]))
    s.evaluate([[2.2, 0.0], [1.1, 3.0], [0.9, -3.0], [4.0, 4.0]])
    x, f = s.best()
    assert (x, f) == ([1.1, 3.0], 1.0)
    x.append(99.0)
    assert s.best() == ([1.1, 3.0], 1.0)
    s.evaluate([[0.6, 0.0]])  # equal to the best: the earlier one stays
    assert s.best() == ([1.1, 3.0], 1.0)


def test_a_nan_never_displaces_a_number():
    values = iter([[math.nan, 5.0], [math.nan, 3.0, math.nan], [math.nan]])
    s = callable_session(lambda x: np.array(next(values)))
    s.evaluate([[0.0, 0.0], [1.0, 1.0]])
    assert s.best() == ([1.0, 1.0], 5.0)
    s.evaluate([[2.0, 2.0], [3.0, 3.0], [4.0, 4.0]])
    assert s.best() == ([3.0, 3.0], 3.0)
    s.evaluate([[5.0, 5.0]])
    assert s.best() == ([3.0, 3.0], 3.0)
    # A first NaN is the best until any number comes.
    values = iter([[math.nan], [math.inf]])
    t = callable_session(lambda x: np.array(next(values)))
    t.evaluate([[0.0, 0.0]])
    assert math.isnan(t.best()[1])
    t.evaluate([[1.0, 1.0]])
    assert t.best() == ([1.0, 1.0], math.inf)


# ---- which handle gives which session --------------------------------------------------

NO_SESSION = ("EvalSession.for_problem is not currently supported for onemax(...)/"
              "int_quadratic(...)/cat_match(...)/mixed_diagnostic(...)/a movra.Problem "
              "subclass's native handle (no ask/tell session type exists yet for "
              "Binary/Int/Categorical/mixed-typed spaces); use movra.solve(...) with "
              "presets.ga_bin/ga_int/ga_cat instead")
NOT_LOGGABLE = ("IOH logging is currently supported for BBOB, CEC 2022, CEC 2014, and CEC 2017 "
                "problems only")
TSP_NOT_LOGGABLE = "IOH logging is not currently supported for permutation-typed (e.g. TSP) problems"


@pytest.mark.parametrize("make", [
    lambda: m.onemax(4), lambda: m.int_quadratic(-5, 5, 3), lambda: m.cat_match(3, 4, 1),
    lambda: m.mixed_diagnostic(1, 1, 2, 1, 1),
    lambda: m.from_callable_spaced(lambda g: 0.0, json.dumps([{"type": "int", "lo": 0, "hi": 3,
                                                                "n": 2}])),
])
def test_handles_without_a_session_type(make, tmp_path):
    with pytest.raises(ValueError) as info:
        m.EvalSession.for_problem(make(), 10, log_dir=str(tmp_path))
    assert str(info.value) == NO_SESSION


@pytest.mark.parametrize("make,message", [
    (lambda: m.tsp("berlin52"), TSP_NOT_LOGGABLE),
    (lambda: m.from_callable(lambda x: x.sum(axis=1), -1.0, 1.0, 2), NOT_LOGGABLE),
    (lambda: m.bias_f0(3, 1), NOT_LOGGABLE),
])
def test_handles_that_cannot_be_logged(make, message, tmp_path):
    with pytest.raises(ValueError) as info:
        m.EvalSession.for_problem(make(), 10, log_dir=str(tmp_path / "logs"))
    assert str(info.value) == message
    assert os.listdir(tmp_path) == []
    s = m.EvalSession.for_problem(make(), 10)
    assert s.f_opt() == (7542.0 if s.kind() == "permutation" else None)


def test_kinds_and_optima():
    assert m.EvalSession.for_problem(m.bbob(3, 2, 1), 1).kind() == "float"
    f0 = m.EvalSession.for_problem(m.bias_f0(3, 7), 10)
    assert (f0.kind(), f0.f_opt()) == ("float", None)
    values = f0.evaluate([[0.5] * 3] * 4)
    assert all(0.0 <= v < 1.0 for v in values) and len(set(values)) == 4
    # The null problem's noise starts afresh in every session.
    assert m.EvalSession.for_problem(m.bias_f0(3, 7), 10).evaluate([[0.5] * 3] * 4) == values
    tsp = m.EvalSession.for_problem(m.tsp("berlin52"), 1)
    assert (tsp.kind(), tsp.f_opt()) == ("permutation", 7542.0)


@pytest.mark.parametrize("make,suite,fid,f_opt", [
    (lambda: m.cec2022(1, 10), "movra-cec2022", 1, None),  # the function's own F*
    (lambda: m.cec2014(3, 10), "movra-cec2014", 3, 300.0),
    (lambda: m.cec2017(4, 10), "movra-cec2017", 4, 400.0),
])
def test_cec_sessions_log_under_the_names_solve_uses(make, suite, fid, f_opt, tmp_path):
    p = make()
    f_opt = p.optimum() if f_opt is None else f_opt
    s = m.EvalSession.for_problem(p, 50, log_dir=str(tmp_path), algo_name="mine", seed=4)
    assert (s.kind(), s.f_opt()) == ("float", f_opt)
    s.evaluate(np.zeros((5, 10)))
    s.finish()
    year = suite[-4:]
    meta = json.loads((tmp_path / "mine" / f"IOHprofiler_f{fid}_cec{year}-f{fid}.json").read_text())
    assert (meta["suite"], meta["function_name"]) == (suite, f"cec{year}-f{fid}")
    run = meta["scenarios"][0]["runs"][0]
    assert (run["instance"], run["seed"], run["budget"], run["evals"]) == (1, 4, 50, 5)
    assert run["f_opt"] == f_opt


# ---- tours -------------------------------------------------------------------------------

def tour_session(budget=100, seed=0):
    return m.EvalSession.for_problem(m.tsp("berlin52"), budget, seed=seed)


@pytest.mark.parametrize("rows,message", [
    ([[0] * 52, [0, 1]], "row 0 has a repeated city 0; not a valid permutation"),
    ([list(range(51)) + [52]], "row 0 has out-of-range entry 52 (expected 0..52)"),
    ([[-1] + list(range(1, 52))], "row 0 has out-of-range entry -1 (expected 0..52)"),
    ([list(range(52)), [52, 0]], "row 1 has 2 entries, expected 52 (one per city)"),
    ([list(range(52)), list(range(52)) + [99]], "row 1 has 53 entries, expected 52 (one per city)"),
    ([list(range(52))] * 101, "budget exceeded (0/100 used, 101 requested)"),
])
def test_tour_errors(rows, message):
    s = tour_session()
    with pytest.raises(ValueError) as info:
        s.evaluate(rows)
    assert str(info.value) == TOUR_ERRORS_PREFIX + message
    assert s.evals_used() == 0 and s.best() is None


def test_tours_are_evaluated_and_the_earliest_best_kept():
    s = tour_session(budget=4)
    tour = list(range(52))
    rotated = tour[5:] + tour[:5]  # the same closed tour, another start
    values = s.evaluate([list(reversed(tour)), tour, rotated])
    assert values == [m.tsp_tour_length("berlin52", tour)] * 3
    assert s.best() == (list(reversed(tour)), values[0])
    assert all(type(c) is int for c in s.best()[0])
    s.evaluate(np.array([rotated]))
    with pytest.raises(ValueError, match=r"budget exceeded \(4/4 used, 1 requested\)$"):
        s.evaluate([tour])
    for xs, exc in [([[0.0] * 52], TypeError), ([[2 ** 63] + tour[1:]], OverflowError), ("ab", TypeError)]:
        with pytest.raises(exc):
            tour_session().evaluate(xs)


def test_random_tours_depend_on_the_seed_only():
    a, b, c = tour_session(seed=5), tour_session(seed=5), tour_session(seed=6)
    tours = [a.random_permutation() for _ in range(5)]
    assert tours == [b.random_permutation() for _ in range(5)]
    assert tours != [c.random_permutation() for _ in range(5)]
    assert all(sorted(t) == list(range(52)) for t in tours)
    assert a.evals_used() == 0
    a.evaluate(tours)
    assert a.random_permutation() == b.random_permutation()  # evaluating draws nothing
    with pytest.raises(ValueError) as info:
        sphere_session().random_permutation()
    assert str(info.value) == ('random_permutation() is only available for permutation-typed '
                               'sessions (this session\'s kind is "float")')


# ---- finishing and logging -------------------------------------------------------------

METHODS = [lambda s: s.evaluate([]), lambda s: s.evals_used(), lambda s: s.budget(),
           lambda s: s.best(), lambda s: s.f_opt(), lambda s: s.kind(),
           lambda s: s.random_permutation(), lambda s: s.finish()]


@pytest.mark.parametrize("make", [sphere_session, tour_session])
def test_a_finished_session_refuses_every_method(make):
    s = make()
    assert s.finish() is None
    for method in METHODS:
        with pytest.raises(ValueError, match="^session finished$"):
            method(s)


def read_archive(root, algo="custom"):
    meta = json.loads((root / algo / "IOHprofiler_f1_Sphere.json").read_text())
    data = (root / algo / "data_f1_Sphere" / "IOHprofiler_f1_DIM2.dat").read_text()
    return meta, data


@pytest.mark.parametrize("make", [
    lambda root: m.EvalSession(1, 2, 1, 20, log_dir=str(root), seed=3),
    lambda root: m.EvalSession.for_problem(m.bbob(1, 2, 1), 20, log_dir=str(root), seed=3),
])
def test_logged_session(make, tmp_path):
    s = make(tmp_path)
    assert os.listdir(tmp_path) == []  # nothing before finish
    v1 = s.evaluate([[4.0, 4.0], [0.0, 0.0], [3.0, 3.0]])
    v2 = s.evaluate([[4.5, 4.5]])
    s.finish()
    meta, data = read_archive(tmp_path)
    assert (meta["suite"], meta["function_name"], meta["algorithm"]["name"]) == (
        "movra-bbob", "Sphere", "custom")
    run = meta["scenarios"][0]["runs"][0]
    assert (run["instance"], run["seed"], run["budget"], run["evals"]) == (1, 3, 20, 4)
    assert run["f_opt"] == m.bbob(1, 2, 1).optimum()
    assert run["best"]["y"] == min(v1 + v2)
    assert data.splitlines() == ["evaluations raw_y"] + logged_rows(v1 + v2)


def logged_rows(values):
    """The rows of a run's block: each improvement, then the last evaluation
    unless it was the last improvement."""
    def text(v):
        return np.format_float_positional(v, unique=True, trim="-")

    rows, best = [], None
    for i, v in enumerate(values, 1):
        if best is None or v < best:
            best = v
            rows.append(f"{i} {text(v)}")
    closing = f"{len(values)} {text(best)}"
    return rows if rows[-1] == closing else rows + [closing]


def test_sessions_and_solve_file_into_the_same_archive(tmp_path):
    p = m.bbob(1, 2, 1)
    m.solve(random_search(budget=40), p, master_seed=1, log_dir=str(tmp_path), algo_name="mine")
    s = m.EvalSession.for_problem(p, 10, log_dir=str(tmp_path), algo_name="mine", seed=2)
    s.evaluate(np.zeros((10, 2)))
    s.finish()
    meta, data = read_archive(tmp_path, "mine")
    assert [r["seed"] for r in meta["scenarios"][0]["runs"]] == [1, 2]
    assert data.count("evaluations raw_y") == 2


def test_log_arguments_are_checked(tmp_path):
    for make in (lambda **kw: m.EvalSession(1, 2, 1, 10, **kw),
                 lambda **kw: m.EvalSession.for_problem(m.bbob(1, 2, 1), 10, **kw)):
        for name in ["a/b", "..", "", ".", "/abs", "a\\b", "a\0b"]:
            with pytest.raises(ValueError, match=r"^invalid algorithm name "):
                make(log_dir=str(tmp_path), algo_name=name)
        with pytest.raises(ValueError, match=r"^invalid log_dir: it holds a NUL character"):
            make(log_dir=str(tmp_path) + "\0x")
    assert os.listdir(tmp_path) == []


def test_a_failed_log_write_raises_once(tmp_path):
    blocker = tmp_path / "blocker"
    blocker.write_text("a file where the archive root should be")
    s = sphere_session(log_dir=str(blocker))
    s.evaluate([[0.0, 0.0]])
    with pytest.raises(ValueError, match=r"^IOH log write error: "):
        s.finish()
    with pytest.raises(ValueError, match=r"^session finished$"):
        s.finish()


def test_a_session_dropped_without_finish_writes_nothing(tmp_path):
    s = sphere_session(log_dir=str(tmp_path))
    s.evaluate([[0.0, 0.0]])
    del s
    gc.collect()
    assert os.listdir(tmp_path) == []


# ---- Python objectives -------------------------------------------------------------------

def test_an_objective_exception_is_raised_unchanged_and_nothing_counted():
    err = KeyError("from f")
    fail = [False]

    def f(x):
        if fail[0]:
            raise err
        return x.sum(axis=1)

    s = callable_session(f)
    s.evaluate([[1.0, 1.0]])
    with pytest.raises(KeyError) as info:
        fail[0] = True
        s.evaluate([[0.0, 0.0], [-1.0, -1.0]])
    assert info.value is err
    assert (s.evals_used(), s.best()) == (1, ([1.0, 1.0], 2.0))
    fail[0] = False
    assert s.evaluate([[-1.0, -1.0]]) == [-2.0]


def test_point_by_point_objective_stops_at_its_first_failure():
    calls = []

    def f(x):
        calls.append(x.tolist())
        if len(calls) == 3:
            raise ValueError("third")
        return float(x.sum())

    s = callable_session(f, vectorized=False)
    with pytest.raises(ValueError, match="^third$"):
        s.evaluate([[float(i), 0.0] for i in range(5)])
    assert len(calls) == 3 and s.evals_used() == 0


def test_wrong_number_of_values_is_a_runtime_error():
    s = callable_session(lambda x: x.sum(axis=1)[:2])
    with pytest.raises(RuntimeError) as info:
        s.evaluate(np.zeros((3, 2)))
    assert type(info.value) is RuntimeError
    assert str(info.value) == "Problem::evaluate_batch returned wrong length: 2 != 3"
    assert s.evals_used() == 0


def test_calls_back_into_the_evaluating_session_are_refused():
    box = {}
    caught = []

    def f(x):
        for call in (lambda: box["s"].evaluate([[0.0, 0.0]]), lambda: box["s"].finish(),
                     lambda: box["s"].evals_used(), lambda: box["s"].best()):
            try:
                call()
            except RuntimeError as e:
                caught.append(str(e))
        return x.sum(axis=1)

    s = box["s"] = callable_session(f)
    assert s.evaluate([[1.0, 2.0]]) == [3.0]
    assert len(caught) == 4
    assert caught[0].startswith("EvalSession.evaluate() cannot be called while the session is "
                                "evaluating a batch")
    assert caught[1].startswith("EvalSession.finish() cannot be called")
    # The session is intact: the batch counted, and the session is open.
    assert (s.evals_used(), s.best(), s.kind()) == (1, ([1.0, 2.0], 3.0), "float")

    # A refusal that escapes the objective ends the batch uncounted.
    def g(x):
        return box["t"].evaluate(x.tolist())

    t = box["t"] = callable_session(g)
    with pytest.raises(RuntimeError, match=r"^EvalSession.evaluate\(\) cannot be called"):
        t.evaluate([[0.0, 0.0]])
    assert t.evals_used() == 0
    box["t"] = None


def test_rows_read_item_by_item_may_not_call_back_either():
    box = {}

    class Sneaky:
        def __float__(self):
            box["s"].finish()
            return 1.0

    s = box["s"] = sphere_session()
    with pytest.raises(RuntimeError, match=r"^EvalSession.finish\(\) cannot be called"):
        s.evaluate([[Sneaky(), 0.0]])
    assert s.evals_used() == 0
    s.finish()


def test_the_session_keeps_its_callable_and_releases_it():
    def make():
        def f(x):
            return x.sum(axis=1)
        return f

    f = make()
    ref = weakref.ref(f)
    s = callable_session(f)
    del f
    gc.collect()
    assert s.evaluate([[1.0, 1.0]]) == [2.0]  # the handle is gone, the session is not
    del s
    assert ref() is None


def test_a_session_in_a_cycle_is_collected():
    class Owner:
        def __init__(self):
            self.session = callable_session(self.objective)

        def objective(self, x):
            return x.sum(axis=1)

    owner = Owner()
    assert owner.session.evaluate([[1.0, 1.0]]) == [2.0]
    ref = weakref.ref(owner)
    del owner
    gc.collect()
    assert ref() is None
