"""Shared helpers of the Python tests: algorithm specs as JSON text."""

import doctest
import json

import pytest


def make_spec(generator, replacer="replace/mu-plus-lambda", pop_size=10, budget=500,
              name="test-algo", init="init/uniform", target=None):
    """A one-stage algorithm spec as JSON text; `generator` is a kind name or a dict."""
    gen = {"kind": generator} if isinstance(generator, str) else dict(generator)
    termination = {"budget": budget}
    if target is not None:
        termination["target"] = target
    return json.dumps({
        "name": name,
        "pop_size": pop_size,
        "init": {"kind": init},
        "boundary": {"kind": "boundary/clamp"},
        "stages": [{"generator": gen, "replacer": {"kind": replacer}}],
        "termination": termination,
    })


def random_search(pop_size=10, budget=500):
    return make_spec("gen/uniform-resample", pop_size=pop_size, budget=budget,
                     name="random-search")


def es(pop_size=10, budget=500, sigma=0.5):
    return make_spec({"kind": "gen/step",
                      "dist": {"kind": "gaussian", "mean": 0.0, "sigma": sigma},
                      "rate": 1.0},
                     pop_size=pop_size, budget=budget, name="es/mu+lambda")


def ga_real(pop_size=20, budget=1000):
    return make_spec({"kind": "gen/ga-real", "tournament_k": 2, "pc": 0.9, "eta_c": 15.0,
                      "eta_m": 20.0},
                     pop_size=pop_size, budget=budget, name="ga/real-sbx")


class RecordingSequence:
    """A sequence that records which of its items were read."""

    def __init__(self, items):
        self.items = list(items)
        self.read = []

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        if i >= len(self.items):
            raise IndexError(i)
        self.read.append(i)
        return self.items[i]


@pytest.fixture
def movra_native():
    import movra._movra as native
    return native


# A build made without the TSPLIB data files knows the three instance names
# but refuses them. A test that fails on that refusal (raised, or printed by a
# doctest) is skipped rather than failed; any other failure stays a failure.
# A test marked `tsplib_absent` checks the refusal itself and is never skipped.
_NO_TSPLIB = "is not compiled into this build"


def tsplib_compiled_in():
    import movra
    try:
        movra.problems.tsp("berlin52")
    except ValueError as e:
        if _NO_TSPLIB in str(e):
            return False
    return True


def _meets_missing_tsplib(exc):
    seen = set()
    while exc is not None and id(exc) not in seen:
        seen.add(id(exc))
        if isinstance(exc, doctest.UnexpectedException):
            exc = exc.exc_info[1]
            continue
        if isinstance(exc, doctest.DocTestFailure):
            return _NO_TSPLIB in exc.got
        if _NO_TSPLIB in str(exc):
            return True
        exc = exc.__cause__ or exc.__context__
    return False


def pytest_configure(config):
    config.addinivalue_line(
        "markers", "tsplib_absent: checks the refusal of a build without the TSPLIB data")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_call(item):
    outcome = yield
    excinfo = outcome.excinfo
    if excinfo is None or item.get_closest_marker("tsplib_absent") or tsplib_compiled_in():
        return
    if _meets_missing_tsplib(excinfo[1]):
        outcome.force_exception(pytest.skip.Exception(
            "built without the TSPLIB data files (configure MOVRA_TSPLIB_DIR)",
            _use_item_location=True))
