"""The committed BBOB oracle data is what its NumPy model produces.

The C++ test problems_test_bbob compares the engine's instances and values
with tests/cpp/problems/data/bbob_oracle.txt; this test makes sure that file
is still the output of the model beside it (bbob_oracle.py), so neither can
drift from the other unnoticed. It needs no build of the engine.
"""

import importlib.util
import math
import pathlib

import numpy as np
import pytest

DATA_DIR = pathlib.Path(__file__).resolve().parents[1] / "cpp" / "problems" / "data"


def _load_model():
    spec = importlib.util.spec_from_file_location("bbob_oracle", DATA_DIR / "bbob_oracle.py")
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


@pytest.fixture(scope="module")
def model():
    return _load_model()


def test_committed_values_are_the_models(model):
    fresh = model.generate()
    path = DATA_DIR / "bbob_oracle.txt"
    committed = path.read_text().splitlines()
    assert len(fresh) == len(committed)
    for new, old in zip(fresh, committed):
        a, b = new.split(), old.split()
        assert a[0] == b[0] and len(a) == len(b)
        if a[0] == "case":
            assert a == b
        elif a[0] == "point":
            # Coordinates are drawn, hence exact; the value may move in the
            # last bits with the platform's transcendental functions.
            assert a[2:] == b[2:]
            va, vb = float(a[1]), float(b[1])
            assert math.isclose(va, vb, rel_tol=1e-12, abs_tol=1e-12), (new, old)
        else:
            assert a == b


def test_model_instances_have_the_documented_shape(model):
    ins = model.Instance(21, 4, 9)
    assert ins.peaks.shape == (101, 4)
    assert ins.weights[0] == 10.0 and ins.weights[1] == 1.1
    assert ins.cond[0] == 1000.0
    assert np.array_equal(ins.peaks[0], ins.xopt)
    assert -200.0 <= ins.fopt < 200.0
    r = ins.R
    assert np.allclose(r @ r.T, np.eye(4), atol=1e-12)
    for fid in range(1, 25):
        ins = model.Instance(fid, 5, 3)
        assert model.evaluate(ins, ins.xopt) == pytest.approx(ins.fopt, abs=1e-9)
