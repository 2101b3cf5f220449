"""Evaluations to reach f - f_opt <= 1e-8: movra's CMA-ES against the `cma`
package on the same movra problems.

The problems are movra's BBOB f1 (sphere), f2 (separable ellipsoid) and f10
(rotated ellipsoid) at D = 10, instance 1, in [-5, 5]^10. movra runs its
CMA-ES preset through movra.solve with the target f_opt + 1e-8; cma gets
the very same problem through a Python function that evaluates movra's
handle (an EvalSession over it), so both sides see the same values. Both
start from sigma0 = 3 (0.3 of the box width) with lambda = 10; movra starts
from the best of its lambda uniform initial points, cma from one uniform
point, with the box as cma's bounds. cma's defaults differ on purpose
(active covariance update, negative weights, its own boundary handling,
lazy eigen-decomposition), so the counts measure two CMA-ES variants, not
one algorithm twice. A run that does not reach the target within the budget
counts as a failure; the script prints the success counts and the median
evaluations of the successful runs of both.

Why movra fails more often than cma on the ellipsoids (the rotated one and,
in our runs, the separable one too): our mean is clamped to the box, so when a step carries it out of the box it lands on a face, where
the samples keep being clamped onto the same face and the search can stay
trapped there. cma handles its bounds by a penalty on the unclamped mean
instead. Failed runs whose best point lies on or next to a face of the box
(a coordinate within 0.05 of -5 or 5; BBOB's optimum lies in [-4, 4]^D, so
such a point is far from it) are counted as trapped.

Run: python3 bench/bench_cma_targets.py [--runs N] [--budget N]
"""
import os

for _var in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_var, "1")

import argparse  # noqa: E402
import json  # noqa: E402
import warnings  # noqa: E402

import numpy as np  # noqa: E402

import cma  # noqa: E402
import movra  # noqa: E402

warnings.filterwarnings("ignore")

DIM, LAMBDA, TARGET, LO, HI = 10, 10, 1e-8, -5.0, 5.0
FACE = 0.05  # a coordinate this close to a bound puts a point on the box's face
FUNCTIONS = [(1, "sphere"), (2, "separable ellipsoid"), (10, "rotated ellipsoid")]


def on_face(x):
    return any(v <= LO + FACE or v >= HI - FACE for v in x)


def movra_run(fid, seed, budget):
    """(evaluations to the target or None, whether the best point is on a face)."""
    problem = movra.problems.bbob(fid, DIM, 1)
    spec = json.loads(movra.presets.cmaes(LAMBDA, budget))
    spec["termination"]["target"] = problem.optimum() + TARGET
    r = movra.solve(json.dumps(spec), problem, master_seed=seed)
    reached = r["best_f"] - problem.optimum() <= TARGET
    return (r["evals_used"] if reached else None), on_face(r["best_x"])


def cma_run(fid, seed, budget):
    """The same for cma, evaluating movra's problem through an EvalSession."""
    problem = movra.problems.bbob(fid, DIM, 1)
    f_opt = problem.optimum()
    session = movra.EvalSession.for_problem(problem, budget + LAMBDA)

    def objective(X):
        return session.evaluate(np.asarray(X, dtype=float))

    rng = np.random.default_rng(10_000 + seed)
    es = cma.CMAEvolutionStrategy(rng.uniform(LO, HI, DIM), 3.0,
                                  {"popsize": LAMBDA, "bounds": [LO, HI], "verbose": -9, "seed": seed + 1,
                                   "maxfevals": budget, "tolfun": 0, "tolx": 0, "tolfunhist": 0,
                                   "tolflatfitness": 10**9, "tolstagnation": 10**9})
    evals = 0
    while not es.stop() and evals + LAMBDA <= budget:
        X = es.ask()
        values = objective(X)
        for v in values:
            evals += 1
            if v - f_opt <= TARGET:
                return evals, False
        es.tell(X, list(values))
    return None, on_face(es.result.xbest)


def summary(runs):
    ok = [c for c, _ in runs if c is not None]
    trapped = sum(1 for c, face in runs if c is None and face)
    med = f"median {int(np.median(ok))}" if ok else "no success"
    return f"{len(ok)}/{len(runs)} reached, {med}, {trapped} on a face"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5, help="runs per function and side")
    ap.add_argument("--budget", type=int, default=40_000)
    args = ap.parse_args()
    print(f"BBOB instance 1, D = {DIM}, lambda = {LAMBDA}, target f - f_opt <= {TARGET}, "
          f"budget {args.budget}, {args.runs} runs (seeds 1..{args.runs})")
    print(f"per side: runs that reached the target, median evaluations of those, "
          f"failed runs whose best point is on a face of the box (within {FACE})")
    for fid, name in FUNCTIONS:
        ours = [movra_run(fid, seed, args.budget) for seed in range(1, args.runs + 1)]
        theirs = [cma_run(fid, seed, args.budget) for seed in range(1, args.runs + 1)]
        print(f"  f{fid:<2} {name:<20} movra {summary(ours):<42} cma {summary(theirs)}", flush=True)
        face = sum(1 for c, on in ours if c is None and on)
        if face:
            print(f"       movra: {face} failed run(s) ended on a face of the box: the mean is clamped "
                  "to the box and can be trapped on a face")


if __name__ == "__main__":
    main()
