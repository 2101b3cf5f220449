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
modcma's C++ back end needs ConfigSpace beside it: pip install modcma ConfigSpace).

The aims: at least 10x faster per generation than `cma` at every n, and no
slower than the fastest compiled peer (modcma's C++ back end, its figure
without the objective calls) at n <= 40. After the table the script lists,
from the measured figures, where they are missed. The known reason: our
eigen-decomposition of the covariance runs from scratch every generation
(bit-exact results rule out lazy updates and LAPACK), and cyclic Jacobi's
rotations form a serial chain, each about 35 ns of divisions and square
roots, some 35,000 rotations at n = 100; `cma` and modcma decompose only
every few generations.

Run: python3 bench/bench_cma_peers.py [--quick]
"""
import os

# One thread everywhere: movra's engine uses one, and NumPy's threaded BLAS
# only slows these small products down.
for _var in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_var, "1")

import argparse  # noqa: E402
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


def report_aims(table):
    """Where the aims are missed; table: n -> {name: us/gen}, with "movra"
    and, for modcma, its figure without the objective calls."""
    missed = []
    for n, row in table.items():
        if "cma" in row and row["cma"] / row["movra"] < 10:
            missed.append(f"n={n}: speed-up over cma {row['cma'] / row['movra']:.1f}x (aim: at least 10x)")
        compiled = [v for k, v in row.items() if k == "modcma (C++) w/o calls"]
        if n <= 40 and compiled and row["movra"] > min(compiled):
            missed.append(f"n={n}: {row['movra'] / min(compiled):.2f}x slower than the fastest compiled "
                          "peer, modcma's C++ back end without its objective calls (aim: no slower)")
    if c_maes is None:
        print("modcma's C++ back end is missing (pip install modcma ConfigSpace): "
              "the compiled-peer aim is not checked")
    if not missed:
        print("aims met: at least 10x faster than cma at every n, no slower than the fastest "
              "compiled peer at n <= 40")
        return
    print("AIMS MISSED:")
    for line in missed:
        print("  " + line)
    print("  why: our eigen-decomposition runs from scratch every generation (bit-exact results rule "
          "out lazy updates and LAPACK); cyclic Jacobi's rotations form a serial chain (~35 ns of "
          "division and square roots per rotation, ~35,000 rotations at n = 100), while cma and "
          "modcma decompose only every few generations.")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quick", action="store_true", help="a tenth of the generations")
    args = ap.parse_args()
    scale = 10 if args.quick else 1
    peers = [("cma", with_cma, cma), ("cmaes", with_cmaes, cmaes), ("modcma (C++)", with_modcma, c_maes)]
    # Same thing computed: every implementation makes the sphere small in 300 generations at n = 10.
    for name, fn, mod in [("movra", None, True)] + peers:
        if mod is None:
            continue
        best = ours(10, 300)[1] if fn is None else fn(10, 300)[1]
        assert best < 1e-6, f"{name} did not converge on the sphere: {best}"
    print(f"{'n':>4} {'lambda':>6} {'movra us/gen':>13} " +
          " ".join(f"{name + ' us/gen':>20}" for name, _, mod in peers if mod is not None))
    table = {}
    for n in (10, 40, 100):
        gens = max(10, GENERATIONS[n] // scale)
        figures = table[n] = {"movra": ours(n, gens)[0] * 1e6}
        row = f"{n:>4} {lam_of(n):>6} {figures['movra']:>13.1f} "
        for name, fn, mod in peers:
            if mod is None:
                continue
            r = fn(n, gens)
            figures[name] = r[0] * 1e6
            cell = f"{r[0] * 1e6:.1f}"
            if len(r) == 3:
                figures[name + " w/o calls"] = (r[0] - r[2]) * 1e6
                cell += f" ({(r[0] - r[2]) * 1e6:.1f} w/o calls)"
            row += f"{cell:>20} "
        print(row, flush=True)
    print()
    report_aims(table)


if __name__ == "__main__":
    main()
