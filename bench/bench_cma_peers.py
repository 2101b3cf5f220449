"""Cost per generation of CMA-ES: movra against the `cma` package, the
`cmaes` package and, when it is installed, modcma's C++ back end.

Each implementation runs the same number of generations with the same lambda
(4 + floor(3 ln n)) on a sphere whose evaluation costs next to nothing: movra
on its own BBOB f1 (evaluated in C++, no Python in the loop), the peers on a
NumPy sphere. modcma calls its objective once per point from C++, so its
figure is also shown without the time of those calls. Before timing, each
implementation must have brought the sphere from its start down by at least
six orders of magnitude in the same number of generations (n = 10), so all
run a working CMA-ES. Peers are benchmark dependencies only (bench/requirements.txt;
modcma: pip install modcma).
"""
import os

# One thread everywhere: movra's engine uses one, and NumPy's threaded BLAS
# only slows these small products down.
for _var in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_var, "1")

import math  # noqa: E402
import time  # noqa: E402
import warnings  # noqa: E402

import numpy as np  # noqa: E402

import movra  # noqa: E402
from peers import algorithm_spec  # noqa: E402

warnings.filterwarnings("ignore")

try:
    import cma
except ImportError:  # pragma: no cover
    cma = None
try:
    import cmaes
except ImportError:  # pragma: no cover
    cmaes = None
try:
    from modcma import c_maes
except ImportError:  # pragma: no cover
    c_maes = None

GENERATIONS = {10: 2000, 40: 400, 100: 100}


def lam_of(n):
    return 4 + int(math.floor(3 * math.log(n)))


def spec(lam, budget):
    stage = {"generator": {"kind": "gen/cma"}, "replacer": {"kind": "replace/cma-update"}}
    return algorithm_spec("cma-es", lam, [stage], budget)


def ours(n, gens):
    """Seconds per generation and the best value reached."""
    lam = lam_of(n)
    problem = movra.problems.bbob(1, n, 1)
    movra.solve(spec(lam, lam * 20), problem, master_seed=1)  # warm-up
    t = time.perf_counter()
    r = movra.solve(spec(lam, lam * (gens + 1)), problem, master_seed=7)
    dt = time.perf_counter() - t
    return dt / r["iterations"], r["best_f"] - problem.optimum()


def sphere(x):
    d = np.asarray(x) - 1.0
    return float(d @ d)


def with_cma(n, gens):
    lam = lam_of(n)
    es = cma.CMAEvolutionStrategy(np.zeros(n), 3.0, {"popsize": lam, "verbose": -9, "bounds": [-5, 5],
                                                     "tolfun": 0, "tolx": 0, "tolfunhist": 0, "tolstagnation": 10**9})
    t = time.perf_counter()
    for _ in range(gens):
        X = es.ask()
        es.tell(X, [sphere(x) for x in X])
    return (time.perf_counter() - t) / gens, es.result.fbest


def with_cmaes(n, gens):
    lam = lam_of(n)
    opt = cmaes.CMA(mean=np.zeros(n), sigma=3.0, population_size=lam, bounds=np.array([[-5.0, 5.0]] * n))
    best = math.inf
    t = time.perf_counter()
    for _ in range(gens):
        sols = []
        for _ in range(lam):
            x = opt.ask()
            v = sphere(x)
            best = min(best, v)
            sols.append((x, v))
        opt.tell(sols)
    return (time.perf_counter() - t) / gens, best


def with_modcma(n, gens):
    lam = lam_of(n)
    s = c_maes.Settings(n, lambda0=lam, sigma0=3.0, lb=np.full(n, -5.0), ub=np.full(n, 5.0), budget=10**12)
    es = c_maes.ModularCMAES(s)
    best = [math.inf]

    def f(x):
        v = sphere(x)
        best[0] = min(best[0], v)
        return v

    t = time.perf_counter()
    for _ in range(gens):
        es.step(f)
    dt = (time.perf_counter() - t) / gens
    x = np.zeros(n)
    t = time.perf_counter()
    for _ in range(gens * lam):
        sphere(x)
    calls = (time.perf_counter() - t) / gens
    return dt, best[0], calls


def main():
    peers = [("cma", with_cma, cma), ("cmaes", with_cmaes, cmaes), ("modcma (C++)", with_modcma, c_maes)]
    # Same thing computed: every implementation makes the sphere small in 300 generations at n = 10.
    for name, fn, mod in [("movra", None, True)] + peers:
        if mod is None:
            continue
        best = ours(10, 300)[1] if fn is None else fn(10, 300)[1]
        assert best < 1e-6, f"{name} did not converge on the sphere: {best}"
    print(f"{'n':>4} {'lambda':>6} {'movra us/gen':>13} " +
          " ".join(f"{name + ' us/gen':>20}" for name, _, mod in peers if mod is not None))
    for n in (10, 40, 100):
        gens = GENERATIONS[n]
        row = f"{n:>4} {lam_of(n):>6} {ours(n, gens)[0] * 1e6:>13.1f} "
        for name, fn, mod in peers:
            if mod is None:
                continue
            r = fn(n, gens)
            cell = f"{r[0] * 1e6:.1f}"
            if len(r) == 3:
                cell += f" ({(r[0] - r[2]) * 1e6:.1f} w/o calls)"
            row += f"{cell:>20} "
        print(row)


if __name__ == "__main__":
    main()
