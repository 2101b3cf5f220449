"""The stateless swarm methods through movra.solve beside a Python swarm library, in one run.

Each method runs on BBOB f1 (the sphere) at D = 10 with a population of 30
and the same evaluation budget: ours through movra.solve from a spec written
here, the peers (mealpy, and niapy where it has the method) on the `ioh`
package's BBOB f1. Salp swarm has no peer in either library and is timed
alone. The peers' iteration count is set to the number of generations the
budget allows, since their schedules (and mealpy's ant lion walk length)
follow it; the run itself stops at the evaluation budget. Before the speeds
are compared, each pair is checked to have done the same work: the budget
spent, within one population, on the same function and dimension. It prints
evaluations per second and our speed-up over each peer (aim: at least 50x).

Where a peer spends its time in NumPy on work the method itself fixes (the
ant lion's walks of T steps per coordinate, the firefly's pairs, the sine
cosine's sine or cosine per coordinate), both sides pay for that work and the
speed-up is smaller. mealpy's firefly evaluates after every pairwise move, so
it makes far fewer moves per evaluation than ours.

Bench-only dependencies: pip install mealpy niapy ioh

Run: python3 bench/bench_swarm2.py [--budget N] [--seed S]
"""

import argparse
import warnings

import numpy as np

import movra
from peers import algorithm_spec, ioh_bbob, peers_available, rate_row, solve_median, timed

D = 10
POP = 30

# name -> (stages as (generator, replacer), mealpy module and class, niapy class)
METHODS = {
    "grey wolf": ([("gen/gwo", "replace/generational")], ("GWO", "OriginalGWO"), "GreyWolfOptimizer"),
    "whale": ([("gen/woa", "replace/generational")], ("WOA", "OriginalWOA"), None),
    "harmony search": ([("gen/hs", "replace/worst-if-better")], ("HS", "OriginalHS"), "HarmonySearch"),
    "grasshopper": ([("gen/goa", "replace/generational")], ("GOA", "OriginalGOA"), None),
    "sine cosine": ([("gen/sca", "replace/generational")], ("SCA", "OriginalSCA"), "SineCosineAlgorithm"),
    "Jaya": ([("gen/jaya", "replace/one-to-one-greedy")], ("JA", "OriginalJA"), None),
    "salp swarm": ([("gen/ssa", "replace/generational")], None, None),
    "firefly": ([("gen/fa", "replace/generational")], ("FFA", "OriginalFFA"), "FireflyAlgorithm"),
    "flower pollination": ([("gen/fpa", "replace/one-to-one-greedy")], ("FPA", "OriginalFPA"),
                           "FlowerPollinationAlgorithm"),
    "TLBO": ([("gen/tlbo-teacher", "replace/one-to-one-greedy"),
              ("gen/tlbo-learner", "replace/one-to-one-greedy")], ("TLO", "OriginalTLO"), None),
    "ant lion": ([("gen/alo", "replace/mu-plus-lambda")], ("ALO", "OriginalALO"), None),
}


def spec(name, stages, budget):
    stages = [{"generator": {"kind": g}, "replacer": {"kind": r}} for g, r in stages]
    return algorithm_spec(name, POP, stages, budget)


# ---- ours ---------------------------------------------------------------------------

def ours(name, stages, budget, seed, repeats=3):
    """The median of identical runs, which must agree."""
    return solve_median(spec(name, stages, budget), movra.problems.bbob(1, D, 1), seed, repeats,
                        f"{name}: solve is not deterministic")


# ---- peers --------------------------------------------------------------------------

def generations(stages, budget):
    """The generations our run of this budget makes (each stage evaluates POP)."""
    return max(1, (budget - POP) // (POP * len(stages)))


def mealpy_run(module, cls, stages, budget, seed):
    import mealpy
    from mealpy import FloatVar
    f = ioh_bbob(1, D)
    problem = {"obj_func": lambda x: f(x), "bounds": FloatVar(lb=[-5.0] * D, ub=[5.0] * D),
               "minmax": "min", "log_to": None}
    model = getattr(getattr(mealpy, module), cls)(epoch=generations(stages, budget), pop_size=POP)

    def run():
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return model.solve(problem, termination={"max_fe": budget}, seed=seed)

    _, secs = timed(run)
    return {"evals": f.state.evaluations, "precision": f.state.current_best.y - f.optimum.y, "secs": secs}


def niapy_run(cls, budget, seed):
    import niapy.algorithms.basic as basic
    from niapy.problems import Problem
    from niapy.task import Task
    f = ioh_bbob(1, D)

    class F1(Problem):
        def __init__(self):
            super().__init__(dimension=D, lower=-5.0, upper=5.0)

        def _evaluate(self, x):
            return f(x)

    algo = getattr(basic, cls)(population_size=POP, seed=seed)

    def run():
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return algo.run(Task(problem=F1(), max_evals=budget))

    _, secs = timed(run)
    return {"evals": f.state.evaluations, "precision": f.state.current_best.y - f.optimum.y, "secs": secs}


# ---- comparison ---------------------------------------------------------------------

def mealpy_epoch_evals(name, stages):
    """The evaluations one mealpy epoch makes: a population per stage, but
    POP * POP for the firefly (each firefly's children, its moves towards the
    brighter ones topped up with fresh random points, are all evaluated)."""
    return POP * POP if name == "firefly" else POP * len(stages)


def check_same_work(name, ours_r, peer_r, budget, epoch_evals=0):
    # Both spent the budget on BBOB f1 at D = 10 (ours up to a generation
    # short of it) and neither went below the optimum. A peer may stop a
    # little short (it runs out of iterations) or past the budget: niapy
    # stops at it, but mealpy checks the budget only between epochs, so it
    # may overshoot by up to one whole epoch (`epoch_evals`, 0 for a peer
    # that stops at the budget itself). An epoch of mealpy's firefly is
    # POP * POP evaluations, more than the general slack at small budgets.
    # A peer doing far less, or more than one epoch more, still fails.
    slack = max(POP * 2, budget // 20)
    assert budget - POP * 2 < ours_r["evals"] <= budget, (name, ours_r)
    assert budget - slack <= peer_r["evals"] <= budget + max(slack, epoch_evals), (name, peer_r)
    for r in (ours_r, peer_r):
        assert r["precision"] >= -1e-9, (name, r)


def row(label, r):
    return rate_row(label, r, 22)


def main():
    if not peers_available("bench_swarm2", ("mealpy", "niapy", "ioh")):
        raise SystemExit(2)
    ap = argparse.ArgumentParser()
    ap.add_argument("--budget", type=int, default=20_000)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    budget = args.budget
    print(f"BBOB f1 at D={D}, population {POP}, budget {budget} evaluations per run")
    speedups = []
    for name, (stages, meal, nia) in METHODS.items():
        print(f"\n{name}")
        o = ours(name, stages, budget, args.seed)
        r_o = row("movra (solve)", o)
        peers = []
        if meal:
            peers.append((f"mealpy {meal[1]}", mealpy_run(meal[0], meal[1], stages, budget, args.seed),
                          mealpy_epoch_evals(name, stages)))
        if nia:
            peers.append((f"niapy {nia}", niapy_run(nia, budget, args.seed), 0))
        if not peers:
            print("  (no peer in mealpy or niapy)")
        for label, p, epoch_evals in peers:
            check_same_work(f"{name}/{label}", o, p, budget, epoch_evals)
            r_p = row(label, p)
            speedups.append((name, label, r_o / r_p))
            print(f"  speed-up over {label}: {r_o / r_p:,.1f}x")
    print("\nSpeed-up (evaluations per second, ours over the peer's), aim at least 50x:")
    for name, label, s in speedups:
        mark = "" if s >= 50 else "   below the aim"
        print(f"  {name:<20} {label:<40} {s:>10,.1f}x{mark}")
    logs = np.log([s for _, _, s in speedups])
    print(f"  geometric mean {float(np.exp(logs.mean())):,.1f}x over {len(speedups)} pairs")


if __name__ == "__main__":
    main()
