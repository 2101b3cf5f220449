"""Seven swarm methods against NiaPy's, in one run: evaluations per second.

Particle swarm, gravitational search, bat, artificial bee colony, cuckoo
search, Harris hawks and moth-flame run through movra.solve on BBOB f1 and f15
at D = 10 (instance 1), with the same population and budget as NiaPy's
implementation of each method, which evaluates the same BBOB functions from
the `ioh` package (instance 1 of each side's own instance generator: the same
function, shifted and rotated differently). Before timing, the two sides are
checked to have done the same work: both spent the budget (ours up to the
last whole batch), and both bests are finite and lie above their optimum. It
prints both rates, our speed-up and both precisions.

NiaPy's variants differ from ours in details (its bat algorithm adapts
loudness and pulse rate, its swarm clamps velocities, its gravitational
constant is another); the parameters both sides share are set alike (the
swarm's weights, the share of abandoned nests, the bee colony's limit n D).
The rate counts every evaluation, also those the methods make inside their
components (bee colony onlookers and scouts, rebuilt nests, hawks' dives).

The aim is a speed-up of at least 50x on every row; rows under it are marked
"below the 50x aim". Where it is known to be missed, and why:
- cuckoo search makes about ten scalar Levy steps per evaluation (each a
  handful of draws and a pow), where NiaPy draws them as one NumPy array per
  generation, so both sides pay for much the same arithmetic;
- on f15 the function itself costs about 0.35 us per evaluation, which caps
  any method near 2.2 million evaluations per second, so every method's f15
  ratio is lower than its f1 ratio;
- bat and moth-flame land close to the aim, above or below it from run to run.

Bench-only dependencies: pip install niapy ioh

Run: python3 bench/bench_swarm1.py [--budget N] [--pop N] [--fids 1,15]
"""

import argparse
import warnings

import numpy as np

import movra
from peers import algorithm_spec, ioh_bbob, solve_median, timed

D = 10
AIM = 50  # the speed-up each method should reach over its peer


def spec(name, generator, replacer, adapter, pop, budget):
    stage = {"generator": generator, "replacer": replacer}
    if adapter:
        stage["adapter"] = adapter
    return algorithm_spec(name, pop, [stage], budget)


W, C1, C2 = 0.7298, 1.49618, 1.49618

# label, our generator / replacer / adapter, NiaPy class and its parameters
# (pop is filled in later).
METHODS = [
    ("PSO", {"kind": "gen/pso", "w": W, "c1": C1, "c2": C2}, "replace/pso-commit", None,
     "ParticleSwarmAlgorithm", lambda pop: {"w": W, "c1": C1, "c2": C2}),
    ("GSA", {"kind": "gen/gsa"}, "replace/generational", None,
     "GravitationalSearchAlgorithm", lambda pop: {}),
    ("bat", {"kind": "gen/ba"}, "replace/bat-loudness-greedy", None,
     "BatAlgorithm", lambda pop: {}),
    ("ABC", {"kind": "gen/abc-employed"}, "replace/abc-trial-greedy",
     "adapter/abc-onlooker-scout", "ArtificialBeeColonyAlgorithm", lambda pop: {"limit": pop * D}),
    ("cuckoo", {"kind": "gen/cuckoo_levy"}, "replace/one-to-one-greedy",
     "adapter/abandon-worst-fraction", "CuckooSearch", lambda pop: {"pa": 0.25}),
    ("HHO", {"kind": "gen/hho"}, "replace/generational", None,
     "HarrisHawksOptimization", lambda pop: {}),
    ("MFO", {"kind": "gen/mfo"}, "replace/generational", "adapter/mfo-flame-update",
     "MothFlameOptimizer", lambda pop: {}),
]


# ---- ours ---------------------------------------------------------------------

def ours(spec_json, fid, seed, repeats=5):
    problem = movra.problems.bbob(fid, D, 1)
    movra.solve(spec_json, problem, master_seed=seed)  # warm-up
    return solve_median(spec_json, problem, seed, repeats)


# ---- NiaPy ----------------------------------------------------------------------

def niapy_run(cls_name, params, pop, fid, budget, seed):
    from niapy.problems import Problem
    from niapy.task import Task
    import niapy.algorithms.basic as basic

    f = ioh_bbob(fid, D)

    class Bbob(Problem):
        def __init__(self):
            super().__init__(dimension=D, lower=-5.0, upper=5.0)

        def _evaluate(self, x):
            return f(x)

    algo = getattr(basic, cls_name)(population_size=pop, seed=seed, **params)
    task = Task(problem=Bbob(), max_evals=budget)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        _, secs = timed(lambda: algo.run(task))
    return {"evals": f.state.evaluations, "precision": f.state.current_best.y - f.optimum.y,
            "secs": secs}


def warm_up_niapy(pop):
    """One short run of every peer, so imports and first calls are not timed."""
    for _, _, _, _, cls_name, params in METHODS:
        niapy_run(cls_name, params(pop), pop, 1, 4 * pop, 0)


# ---- checks and output ----------------------------------------------------------

def check_same_work(label, o, p, pop, budget):
    # Ours stops at the first batch that no longer fits (its components may
    # have spent part of the rest); NiaPy stops at the budget.
    assert budget - 2 * pop < o["evals"] <= budget, (label, o)
    assert budget - pop <= p["evals"] <= budget, (label, p)
    for r in (o, p):
        assert np.isfinite(r["precision"]) and r["precision"] >= -1e-9, (label, r)


def main():
    try:
        import ioh  # noqa: F401
        import niapy  # noqa: F401
    except ImportError:
        print("bench_swarm1 needs the peers: pip install niapy ioh")
        raise SystemExit(2)
    ap = argparse.ArgumentParser()
    ap.add_argument("--budget", type=int, default=20_000)
    ap.add_argument("--pop", type=int, default=30)
    ap.add_argument("--fids", default="1,15")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    budget, pop = args.budget, args.pop
    fids = [int(x) for x in args.fids.split(",")]

    warm_up_niapy(pop)
    print(f"BBOB at D={D}, instance 1, population {pop}, budget {budget} evaluations per run")
    print(f"  {'method':<8} {'fid':>4} {'movra evals/s':>15} {'NiaPy evals/s':>15} {'speed-up':>9}"
          f"   {'movra best-f_opt':>16} {'NiaPy best-f_opt':>16}")
    ratios, below = [], []
    for fid in fids:
        for label, gen, rep, adapter, cls_name, params in METHODS:
            s = spec(label, gen, {"kind": rep}, {"kind": adapter} if adapter else None, pop, budget)
            o = ours(s, fid, args.seed)
            p = niapy_run(cls_name, params(pop), pop, fid, budget, args.seed)
            check_same_work(label, o, p, pop, budget)
            ro, rp = o["evals"] / o["secs"], p["evals"] / p["secs"]
            ratios.append(ro / rp)
            mark = "" if ro / rp >= AIM else f"   below the {AIM}x aim"
            if mark:
                below.append(f"{label} f{fid}")
            print(f"  {label:<8} {'f' + str(fid):>4} {ro:>15,.0f} {rp:>15,.0f} {ro / rp:>8.0f}x"
                  f"   {o['precision']:>16.3e} {p['precision']:>16.3e}{mark}")
    print(f"speed-up: smallest {min(ratios):.0f}x, geometric mean "
          f"{float(np.exp(np.mean(np.log(ratios)))):.0f}x")
    if below:
        print(f"below the {AIM}x aim on {len(below)} of {len(ratios)} rows: {', '.join(below)} "
              "(cuckoo: scalar Levy steps against NiaPy's NumPy arrays; f15: the function's own "
              "cost caps any method near 2.2M evals/s; see the module docstring)")
    else:
        print(f"every row meets the {AIM}x aim")


if __name__ == "__main__":
    main()
