"""Shared helpers of the Python tests: algorithm specs as JSON text, the
peers the results are checked against, and the TSPLIB skip."""

import doctest
import functools
import importlib
import inspect
import json
import os
import pathlib
import pydoc
import re
import sys

import pytest
from packaging.requirements import Requirement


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


def what_help_shows(obj):
    """What help() shows for a function: its signature, joined onto one line
    with all whitespace removed (newer Pythons wrap a long one over several
    lines, one parameter per line), and the lines of text below it.

    Asserts that nothing but the signature stands between the first line of
    the signature and the docstring's summary line."""
    lines = pydoc.render_doc(obj, renderer=pydoc.plaintext).splitlines()
    at = next(i for i, line in enumerate(lines) if line.startswith(obj.__name__ + "("))
    summary = inspect.getdoc(obj).splitlines()[0].strip()
    end = next(i for i in range(at + 1, len(lines)) if lines[i].strip() == summary)
    signature = "".join("".join(line.split()) for line in lines[at:end])
    assert signature == "".join((obj.__name__ + str(inspect.signature(obj))).split())
    return signature, lines[end:]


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


# ---- peers ---------------------------------------------------------------------------
# The packages whose numbers ours are checked against are test dependencies,
# listed (with an environment marker where a peer exists only for some
# Pythons) in requirements-test.txt. A missing peer skips its tests, saying
# which one; under CI, which installs every peer listed for its Python, a
# listed peer that does not import fails them instead, so a check can never
# drop out of the run unseen.

_REQUIREMENTS = pathlib.Path(__file__).resolve().parents[2] / "requirements-test.txt"


def _distribution(name):
    return re.sub(r"[-_.]+", "-", name).lower()


@functools.cache
def _listed_peers(requirements):
    listed = {}
    for line in requirements.read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            req = Requirement(line)
            listed[_distribution(req.name)] = req
    return listed


def _skip(reason):
    # Reported at the test (or module) that asked for the peer, not here.
    raise pytest.skip.Exception(reason, allow_module_level=True, _use_item_location=True)


def under_ci():
    """True where the CI environment variable is set, as CI services set it."""
    return os.environ.get("CI", "").strip().lower() not in ("", "0", "false", "no")


def import_peer(module):
    """Imports the peer `module` (a dotted name; its top-level package is the
    distribution listed in requirements-test.txt) and returns it.

    Where it cannot be imported the calling test is skipped with a reason that
    names the peer, or, at module level, every test of the module. Under CI a
    peer listed for this Python that does not import fails instead. A peer
    whose marker excludes this Python is skipped everywhere, saying so.
    Raises LookupError for a name requirements-test.txt does not list."""
    dist = _distribution(module.split(".", 1)[0])
    req = _listed_peers(_REQUIREMENTS).get(dist)
    if req is None:
        raise LookupError(f"{module}: not a peer listed in {_REQUIREMENTS.name}")
    here = "Python " + ".".join(map(str, sys.version_info[:2]))
    if req.marker is not None and not req.marker.evaluate():
        _skip(f"peer {req.name} is not installed for {here}: {_REQUIREMENTS.name} "
              f"lists it only where {req.marker}")
    try:
        return importlib.import_module(module)
    except ImportError as e:
        why = f"peer {req.name} does not import on {here}: {type(e).__name__}: {e}"
        if under_ci():
            pytest.fail(f"{why} (CI installs every peer listed in {_REQUIREMENTS.name})",
                        pytrace=False)
        _skip(f"{why}; pip install -r {_REQUIREMENTS.name}")


def peer_available(module):
    """Whether the peer `module` imports: False where a run outside CI lacks it
    or its marker excludes this Python; under CI a listed peer that does not
    import fails the caller, as `import_peer` does."""
    try:
        import_peer(module)
    except pytest.skip.Exception:
        return False
    return True
