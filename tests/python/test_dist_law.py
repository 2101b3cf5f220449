"""Each step-size sampler follows its law.

The samplers are drawn through the independent model in
tests/cpp/core/data/dist_oracle.py, which the C++ tests prove bit-identical to
the engine's samplers over 10,000 draws; here the same draws are checked
against the distribution they claim with Kolmogorov-Smirnov tests.
"""
import math
import pathlib
import sys

import numpy as np
import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "cpp" / "core" / "data"))
import dist_oracle as oracle  # noqa: E402
from conftest import import_peer  # noqa: E402

stats = import_peer("scipy.stats")

CASES = {c[0]: c for c in oracle.CASES}


def mantegna_reference(alpha, n, seed=1):
    rng = np.random.default_rng(seed)
    su = (math.gamma(1 + alpha) * math.sin(math.pi * alpha / 2)
          / (math.gamma((1 + alpha) / 2) * alpha * 2 ** ((alpha - 1) / 2))) ** (1 / alpha)
    return rng.normal(size=n) * su / np.abs(rng.normal(size=n)) ** (1 / alpha)


@pytest.mark.parametrize("label,law", [
    ("uniform", stats.uniform()),
    ("gaussian", stats.norm(0.5, 2.0)),
    ("cauchy", stats.cauchy(-1.0, 0.5)),
    ("student3", stats.t(3.0)),
    ("student05", stats.t(0.5)),
    ("laplace", stats.laplace(2.0, 3.0)),
])
def test_sampler_follows_its_law(label, law):
    draws, _ = oracle.draws(CASES[label])
    assert stats.kstest(draws, law.cdf).pvalue > 1e-3


@pytest.mark.parametrize("label,alpha", [("levy15", 1.5), ("levy1", 1.0)])
def test_levy_step_follows_mantegna(label, alpha):
    draws, _ = oracle.draws(CASES[label])
    assert stats.ks_2samp(draws, mantegna_reference(alpha, 50_000)).pvalue > 1e-3


@pytest.mark.parametrize("shape", [0.5, 2.5, 10.0])
def test_gamma_variate(shape):
    r = oracle.Stream(99, (int(shape * 10),))
    draws = [oracle.gamma_variate(r, shape) for _ in range(5000)]
    assert stats.kstest(draws, stats.gamma(shape).cdf).pvalue > 1e-3


def test_polar_pair_rejection_consumes_two_more_draws():
    # A pair with S >= 1 or S == 0 is discarded whole.
    r = oracle.Stream(0, ())
    oracle.polar(r)
    assert r.draws % 2 == 0 and r.draws >= 2
