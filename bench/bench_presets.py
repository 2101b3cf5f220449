"""Every preset once on BBOB f15 (Rastrigin, rotated) at D = 10, budget 10^5.

One line per preset: the algorithm, its population, the evaluations it spent,
evaluations per second (the whole solve call, engine and problem together)
and the final gap, best value minus the optimum. It is the table to read when
choosing an algorithm: how fast each runs and how far it gets on a
multimodal function with one budget and one seed. The four discrete genetic
algorithms cannot run on BBOB; they follow, with the same budget, each on a
problem of its own kind (OneMax, the integer quadratic, categorical matching
and the berlin52 tour).

The presets' specs run as they are written, at the suggested population
sizes; no peer runs these 34 algorithms on movra's BBOB instances, so the
figures stand alone. Each run is checked to have spent its budget (within one
generation) before its figures are printed.

Run: python3 bench/bench_presets.py [--budget N] [--seed S] [--fid F] [--dim D]
"""

import argparse
import json
import time

import movra

P = movra.presets


def sized(name, dim, budget):
    """The preset's spec at its suggested size."""
    fn = getattr(P, name)
    if name == "sa":
        return fn(budget)
    if name in ("lshade", "cmaes_ipop", "nelder_mead"):
        return fn(dim, budget)
    if name == "cmaes":
        return fn(json.loads(P.cmaes_ipop(dim, 1))["pop_size"], budget)
    pop = {"abc": 20, "cuckoo_search": 25, "alo": 25, "fpa": 25, "firefly": 25}.get(name, 30)
    return fn(pop, budget)


# The discrete GAs and the problems of their kinds.
DISCRETE = {
    "ga_bin": ("onemax(200)", lambda: movra.problems.onemax(200)),
    "ga_int": ("int_quadratic(-50, 50, 20)", lambda: movra.problems.int_quadratic(-50, 50, 20)),
    "ga_cat": ("cat_match(5, 100, 1)", lambda: movra.problems.cat_match(5, 100, 1)),
    "ga_perm": ("tsp('berlin52')", lambda: movra.problems.tsp("berlin52")),
}
FLOAT_PRESETS = [n for n in P.__all__ if n not in DISCRETE]


def measured(name, spec, problem, budget, seed):
    """One solve: (spec dict, evaluations, evaluations per second, final gap)."""
    s = json.loads(spec)
    t0 = time.perf_counter()
    r = movra.solve(spec, problem, master_seed=seed)
    seconds = time.perf_counter() - t0
    # The same work for every preset: the whole budget, short of at most
    # one generation (two populations for the two-stage methods, up to the
    # largest population for restarts that grow it).
    largest = max(s["pop_size"], s.get("restart", {}).get("max_pop", 0))
    assert budget - 2 * largest - 1 <= r["evals_used"] <= budget, (name, r["evals_used"])
    return s, r["evals_used"], r["evals_used"] / seconds, r["best_f"] - problem.optimum()


def line(name, s, evals, speed, gap, note=""):
    print(f"{name:<18} {s['name']:<24} {s['pop_size']:>5} {evals:>7} {speed:>11,.0f} "
          f"{gap:>11.4g}{note}", flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--budget", type=int, default=100_000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--fid", type=int, default=15)
    ap.add_argument("--dim", type=int, default=10)
    args = ap.parse_args()

    problem = movra.problems.bbob(args.fid, args.dim, 1)
    print(f"BBOB f{args.fid}, D = {args.dim}, instance 1, budget {args.budget}, "
          f"master seed {args.seed}")
    print(f"{'preset':<18} {'spec name':<24} {'pop':>5} {'evals':>7} {'evals/s':>11} "
          f"{'final gap':>11}")
    gaps = []
    for name in FLOAT_PRESETS:
        s, evals, speed, gap = measured(name, sized(name, args.dim, args.budget), problem,
                                        args.budget, args.seed)
        gaps.append((gap, name))
        line(name, s, evals, speed, gap)
    print(f"smallest gap on f{args.fid}: {min(gaps)[1]} ({min(gaps)[0]:.4g})")
    for name, (label, make) in DISCRETE.items():
        try:
            target = make()
        except ValueError as e:  # a build without the TSPLIB data
            print(f"{name:<18} skipped: {e}")
            continue
        s, evals, speed, gap = measured(name, getattr(P, name)(60, args.budget), target,
                                        args.budget, args.seed)
        line(name, s, evals, speed, gap, f"   on {label}")


if __name__ == "__main__":
    main()
