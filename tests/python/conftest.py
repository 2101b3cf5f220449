"""Shared helpers of the Python tests: algorithm specs as JSON text."""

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
