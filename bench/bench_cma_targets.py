"""Evaluations to reach f_opt + 1e-8: movra's CMA-ES against the `cma`
package on the same problems, handed to movra through
movra.problems.from_callable.

Three problems at D = 10 in [-5, 5]^10, written here in NumPy with their
optimum x_opt drawn in [-4, 4]^10 and f_opt = 0: the sphere, the separable
ellipsoid (conditioning 1e6) and the same ellipsoid under a random
rotation. Both start from sigma0 = 3 (0.3 of the box width) with
lambda = 10; movra starts from the best of its lambda uniform initial
points, cma from one uniform point, with the box as cma's bounds. cma's
defaults differ on purpose (active covariance update, negative weights, its
own boundary handling, lazy eigen-decomposition), so the counts measure two
CMA-ES variants, not one algorithm twice. A run that does not reach the
target within the budget counts as a failure.
"""
import os

for _var in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_var, "1")

import warnings  # noqa: E402

import numpy as np  # noqa: E402

import cma  # noqa: E402
import movra  # noqa: E402
from peers import algorithm_spec  # noqa: E402

warnings.filterwarnings("ignore")

DIM, LAMBDA, BUDGET, RUNS, TARGET = 10, 10, 40000, 10, 1e-8


def make_problem(kind, seed):
    rng = np.random.default_rng(seed)
    x_opt = rng.uniform(-4.0, 4.0, DIM)
    scale = 1e6 ** (np.arange(DIM) / (DIM - 1))
    q, _ = np.linalg.qr(rng.standard_normal((DIM, DIM)))

    def f(X):
        Z = np.atleast_2d(X) - x_opt
        if kind == "sphere":
            return np.sum(Z * Z, axis=1)
        if kind == "rotated ellipsoid":
            Z = Z @ q.T
        return np.sum(scale * Z * Z, axis=1)

    return f


def movra_evals(f, seed):
    stage = {"generator": {"kind": "gen/cma"}, "replacer": {"kind": "replace/cma-update"}}
    spec = algorithm_spec("cma-es", LAMBDA, [stage], BUDGET, TARGET)
    problem = movra.problems.from_callable(f, -5.0, 5.0, DIM, vectorized=True)
    r = movra.solve(spec, problem, master_seed=seed)
    return r["evals_used"] if r["best_f"] <= TARGET else None


def cma_evals(f, seed):
    rng = np.random.default_rng(10_000 + seed)
    es = cma.CMAEvolutionStrategy(rng.uniform(-5, 5, DIM), 3.0,
                                  {"popsize": LAMBDA, "bounds": [-5, 5], "verbose": -9, "seed": seed + 1,
                                   "ftarget": TARGET, "maxfevals": BUDGET, "tolfun": 0, "tolx": 0,
                                   "tolfunhist": 0, "tolflatfitness": 10**9, "tolstagnation": 10**9})
    evals = 0
    while not es.stop():
        X = es.ask()
        v = f(np.array(X))
        for value in v:
            evals += 1
            if value <= TARGET:
                return evals
        es.tell(X, list(v))
    return None


def summary(counts):
    ok = [c for c in counts if c is not None]
    med = f"median {int(np.median(ok))}" if ok else "no success"
    return f"{len(ok)}/{len(counts)} reached, {med}"


def main():
    print(f"D = {DIM}, lambda = {LAMBDA}, target f_opt + {TARGET}, budget {BUDGET}, {RUNS} runs")
    for kind in ("sphere", "separable ellipsoid", "rotated ellipsoid"):
        ours, theirs = [], []
        for run in range(RUNS):
            f = make_problem(kind, run)
            ours.append(movra_evals(f, run))
            theirs.append(cma_evals(f, run))
        print(f"{kind:>20}: movra {summary(ours):<28} cma {summary(theirs)}")


if __name__ == "__main__":
    main()
