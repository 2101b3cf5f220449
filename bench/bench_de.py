"""Differential evolution against scipy and the Python SHADE / L-SHADE peers,
in one run.

On BBOB functions from the `ioh` package (instance 1; D = 10 and 30), with
the same population and the same evaluation budget on both sides:

- our "de/rand/1/bin" (F 0.5, CR 0.9, population 10 D) against
  scipy.optimize.differential_evolution(strategy="rand1bin", polish=False,
  vectorized=True, tol=0) with the same F, CR and population (popsize=10,
  init="random"); scipy counts calls when vectorised, so the rows it
  evaluates are counted here;
- our SHADE (h 6, p 0.11, population 10 D) and L-SHADE (population 18 D
  shrinking to 4) against the fastest Python implementation installed among
  mealpy, niapy and pypop7 (each is timed on f1 at D = 10 first; the fastest
  runs everywhere).

Ours runs twice: on `movra.problems.from_callable` over the ioh function, so
that both sides pay the same objective, and on movra's own BBOB handle (its
instances are drawn by our own generator, so its precision is of a sibling
function, not the same one). Before a figure is printed, every side must have
evaluated the same function (fid, D) the budgeted number of times (scipy and
the peers stop within one generation of it), which the ioh counter checks.

Printed per function and dimension: evaluations per second and the median
final precision (best value minus the optimum) over the seeds; then our
speed-up over scipy, which we aim to keep at 50 or more on our own handle.

Bench-only dependencies: ioh, scipy, and any of mealpy, niapy, pypop7.

Run: python3 bench/bench_de.py [--fids 1,8,10,15] [--dims 10,30]
     [--budget-per-dim 2000] [--seeds 3]
"""

import argparse
import importlib.util
import statistics
import warnings

import numpy as np

import movra
from peers import algorithm_spec, ioh_bbob, timed

F, CR = 0.5, 0.9


# ---- specs (there is no preset function yet: the JSON is written here) --------

def spec(name, pop, budget, generator, replacer, adapter=None):
    stage = {"generator": generator, "replacer": {"kind": replacer}}
    if adapter:
        stage["adapter"] = adapter
    return algorithm_spec(name, pop, [stage], budget)


def de_spec(dim, budget):
    return spec("de/rand/1/bin", 10 * dim, budget,
                {"kind": "gen/de", "strategy": "rand1", "f": F, "cr": CR}, "replace/one-to-one-greedy")


def shade_spec(dim, budget):
    return spec("de/shade", 10 * dim, budget, {"kind": "gen/de-shade", "h": 6, "p": 0.11},
                "replace/shade", {"kind": "adapter/shade-history"})


def lshade_spec(dim, budget):
    return spec("de/l-shade", 18 * dim, budget, {"kind": "gen/de-shade", "h": 6, "p": 0.11},
                "replace/shade", {"kind": "adapter/shade-lshade", "n_init": 18 * dim, "n_min": 4})


# Engine floor: random search over the same engine components (uniform draws,
# clamp, one-to-one replacement), the cost every generator pays per trial.
def floor_spec(dim, budget):
    return spec("random-search", 10 * dim, budget, {"kind": "gen/uniform-resample"},
                "replace/one-to-one-greedy")


POPS = {"de": lambda d: 10 * d, "shade": lambda d: 10 * d, "lshade": lambda d: 18 * d}


# ---- tallies and checks ---------------------------------------------------------

class Tally:
    """Evaluations, seconds and final precisions of one side on one function."""

    def __init__(self):
        self.evals, self.secs, self.precisions = 0, 0.0, []

    def add(self, evals, secs, precision):
        self.evals += evals
        self.secs += secs
        self.precisions.append(precision)

    def rate(self):
        return self.evals / self.secs

    def quality(self):
        return statistics.median(self.precisions)


def check_evals(who, fid, dim, used, budget, pop):
    assert budget - pop < used <= budget + pop, \
        f"{who} on f{fid} D={dim}: {used} evaluations for a budget of {budget}"


# ---- ours ----------------------------------------------------------------------

def ours_callable(spec_json, fid, dim, budget, pop, seed):
    q = ioh_bbob(fid, dim)
    problem = movra.problems.from_callable(lambda x: q(x), -5.0, 5.0, dim, vectorized=True)
    r, secs = timed(lambda: movra.solve(spec_json, problem, master_seed=seed))
    used = q.state.evaluations
    assert used == r["evals_used"], "the ioh counter disagrees with evals_used"
    check_evals("movra (callable)", fid, dim, used, budget, pop)
    return used, secs, r["best_f"] - q.optimum.y


def ours_own(spec_json, fid, dim, budget, pop, seed):
    problem = movra.problems.bbob(fid, dim, 1)
    r, secs = timed(lambda: movra.solve(spec_json, problem, master_seed=seed))
    check_evals("movra (own bbob)", fid, dim, r["evals_used"], budget, pop)
    return r["evals_used"], secs, r["best_f"] - problem.optimum()


# ---- scipy ---------------------------------------------------------------------

def scipy_de(fid, dim, budget, pop, seed):
    from scipy.optimize import differential_evolution
    q = ioh_bbob(fid, dim)
    rows = [0]

    def f(x):  # x: (dim, S) with vectorized=True
        rows[0] += x.shape[1]
        return np.asarray(q(x.T))

    r, secs = timed(lambda: differential_evolution(
        f, [(-5.0, 5.0)] * dim, strategy="rand1bin", mutation=F, recombination=CR,
        popsize=pop // dim, init="random", polish=False, vectorized=True, tol=0,
        maxiter=budget // pop - 1, seed=seed, updating="deferred"))
    assert rows[0] == q.state.evaluations
    check_evals("scipy", fid, dim, rows[0], budget, pop)
    return rows[0], secs, r.fun - q.optimum.y


# ---- Python SHADE / L-SHADE peers -----------------------------------------------

def mealpy_run(method, fid, dim, budget, pop, seed):
    from mealpy import FloatVar
    from mealpy.evolutionary_based import SHADE
    cls = SHADE.OriginalSHADE if method == "shade" else SHADE.L_SHADE
    q = ioh_bbob(fid, dim)
    problem = {"obj_func": lambda x: q(x), "bounds": FloatVar(lb=[-5.0] * dim, ub=[5.0] * dim),
               "minmax": "min", "log_to": None}
    # Its L-SHADE shrinks the population over the epochs: as many as the
    # budget gives at the initial size, and the evaluation cap besides.
    model = cls(epoch=max(1, budget // pop), pop_size=pop)
    best, secs = timed(lambda: model.solve(problem, termination={"max_fe": budget}, seed=seed))
    return q.state.evaluations, secs, best.target.fitness - q.optimum.y


def niapy_run(method, fid, dim, budget, pop, seed):
    from niapy.algorithms.modified import LpsrSuccessHistoryAdaptiveDifferentialEvolution as Lshade
    from niapy.algorithms.modified import SuccessHistoryAdaptiveDifferentialEvolution as Shade
    from niapy.problems import Problem
    from niapy.task import Task
    q = ioh_bbob(fid, dim)

    class Ioh(Problem):
        def __init__(self):
            super().__init__(dim, -5.0, 5.0)

        def _evaluate(self, x):
            return q(x)

    task = Task(problem=Ioh(), max_evals=budget)
    algo = (Shade if method == "shade" else Lshade)(population_size=pop, pbest_factor=0.11,
                                                    hist_mem_size=6, seed=seed)
    (_, best_f), secs = timed(lambda: algo.run(task))
    return q.state.evaluations, secs, best_f - q.optimum.y


def pypop7_run(method, fid, dim, budget, pop, seed):
    from pypop7.optimizers.de.shade import SHADE
    q = ioh_bbob(fid, dim)
    problem = {"fitness_function": lambda x: q(x), "ndim_problem": dim,
               "lower_boundary": -5.0 * np.ones(dim), "upper_boundary": 5.0 * np.ones(dim)}
    options = {"max_function_evaluations": budget, "seed_rng": seed, "n_individuals": pop,
               "h": 6, "p": 0.11, "verbose": False, "saving_fitness": 0}
    r, secs = timed(lambda: SHADE(problem, options).optimize())
    return q.state.evaluations, secs, r["best_so_far_y"] - q.optimum.y


# Which peer implements which method.
PEERS = {
    "mealpy": ({"shade", "lshade"}, mealpy_run),
    "niapy": ({"shade", "lshade"}, niapy_run),
    "pypop7": ({"shade"}, pypop7_run),
}


def installed_peers(method):
    return {name: run for name, (methods, run) in PEERS.items()
            if method in methods and importlib.util.find_spec(name) is not None}


def fastest_peer(method, budget_per_dim):
    """Times every installed peer of `method` on f1 at D = 10; the fastest."""
    dim = 10
    budget = budget_per_dim * dim
    rates = {}
    for name, run in installed_peers(method).items():
        used, secs, _ = run(method, 1, dim, budget, POPS[method](dim), 1)
        rates[name] = used / secs
    if not rates:
        return None, rates
    return max(rates, key=rates.get), rates


# ---- report ----------------------------------------------------------------------

def fmt_rate(x):
    return f"{x / 1e3:10.1f}k"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fids", default="1,8,10,15")
    ap.add_argument("--dims", default="10,30")
    ap.add_argument("--budget-per-dim", type=int, default=2000)
    ap.add_argument("--seeds", type=int, default=3)
    args = ap.parse_args()
    fids = [int(x) for x in args.fids.split(",")]
    dims = [int(x) for x in args.dims.split(",")]
    seeds = list(range(1, args.seeds + 1))
    warnings.filterwarnings("ignore")

    print(f"budget {args.budget_per_dim} x D evaluations, {len(seeds)} seeds, BBOB instance 1 from ioh")
    print("evaluations per second (k = thousands) and median final precision")

    # -- DE against scipy
    print("\n== de/rand/1/bin (population 10 D) against scipy rand1bin")
    print(f"{'fid':>3} {'D':>3} | {'scipy':>11} {'ours ioh':>11} {'ours own':>11} {'floor':>11} |"
          f" {'x scipy':>7} {'x (own)':>7} | {'prec scipy':>10} {'prec ours':>10} {'prec own':>10}")
    speedups = []
    for dim in dims:
        budget, pop = args.budget_per_dim * dim, POPS["de"](dim)
        for fid in fids:
            sc, oi, oo, fl = Tally(), Tally(), Tally(), Tally()
            for seed in seeds:
                sc.add(*scipy_de(fid, dim, budget, pop, seed))
                oi.add(*ours_callable(de_spec(dim, budget), fid, dim, budget, pop, seed))
                oo.add(*ours_own(de_spec(dim, budget), fid, dim, budget, pop, seed))
                fl.add(*ours_own(floor_spec(dim, budget), fid, dim, budget, pop, seed))
            speedups.append(oo.rate() / sc.rate())
            print(f"{fid:>3} {dim:>3} | {fmt_rate(sc.rate())} {fmt_rate(oi.rate())} {fmt_rate(oo.rate())}"
                  f" {fmt_rate(fl.rate())} | {oi.rate() / sc.rate():7.1f} {oo.rate() / sc.rate():7.1f} |"
                  f" {sc.quality():10.3g} {oi.quality():10.3g} {oo.quality():10.3g}")
    print(f"speed-up over scipy on our own handle: min {min(speedups):.1f}x, "
          f"median {statistics.median(speedups):.1f}x (aim: 50x); 'floor' is random search through "
          f"the same engine, the most any generator can reach")

    # -- SHADE and L-SHADE against the fastest Python peer
    for method, spec_of, label in (("shade", shade_spec, "SHADE (population 10 D)"),
                                   ("lshade", lshade_spec, "L-SHADE (population 18 D -> 4)")):
        peer, rates = fastest_peer(method, args.budget_per_dim)
        trial = ", ".join(f"{name} {fmt_rate(r).strip()}" for name, r in sorted(rates.items()))
        print(f"\n== {label} against {peer or 'no installed peer'} (f1 D=10 trial: {trial or 'none'})")
        if peer is None:
            continue
        run_peer = installed_peers(method)[peer]
        print(f"{'fid':>3} {'D':>3} | {peer:>11} {'ours ioh':>11} {'ours own':>11} |"
              f" {'x peer':>7} {'x (own)':>7} | {'prec peer':>10} {'prec ours':>10} {'prec own':>10}")
        for dim in dims:
            budget, pop = args.budget_per_dim * dim, POPS[method](dim)
            for fid in fids:
                pe, oi, oo = Tally(), Tally(), Tally()
                for seed in seeds:
                    used, secs, prec = run_peer(method, fid, dim, budget, pop, seed)
                    check_evals(peer, fid, dim, used, budget, pop)
                    pe.add(used, secs, prec)
                    oi.add(*ours_callable(spec_of(dim, budget), fid, dim, budget, pop, seed))
                    oo.add(*ours_own(spec_of(dim, budget), fid, dim, budget, pop, seed))
                print(f"{fid:>3} {dim:>3} | {fmt_rate(pe.rate())} {fmt_rate(oi.rate())} {fmt_rate(oo.rate())} |"
                      f" {oi.rate() / pe.rate():7.0f} {oo.rate() / pe.rate():7.0f} |"
                      f" {pe.quality():10.3g} {oi.quality():10.3g} {oo.quality():10.3g}")


if __name__ == "__main__":
    main()
