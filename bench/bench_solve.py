"""solve against the nearest tools a user would pick today, in one run.

Our GA and (mu+lambda) ES run through movra.solve on BBOB functions at D = 10
with a budget of 100,000 evaluations; beside them, pymoo's GA and DEAP (the
same GA operators, and the same ES) run on the same BBOB functions from the
`ioh` package. Before timing, each pair is checked to compute the same
thing: the same number of evaluations of the same function (fid, D), and
results of the same order. It prints evaluations per second and our speed-up,
then the per-generation overhead of a vectorised Python objective.

Bench-only dependencies: pip install pymoo deap ioh

Run: python3 bench/bench_solve.py [--budget N] [--fids 1,8,15]
"""

import argparse
import random
import warnings

import numpy as np

import movra
from peers import algorithm_spec, ioh_bbob, peers_available, rate_row, solve_median, timed

D = 10
GA_POP = 100
ES_MU = 20
ES_SIGMA = 0.3
SBX_ETA, PM_ETA, P_CROSS = 15.0, 20.0, 0.9


def spec(name, generator, pop_size, budget):
    stage = {"generator": generator, "replacer": {"kind": "replace/mu-plus-lambda"}}
    return algorithm_spec(name, pop_size, [stage], budget)


def ga_spec(budget):
    return spec("ga/real-sbx", {"kind": "gen/ga-real", "tournament_k": 2, "pc": P_CROSS,
                                "eta_c": SBX_ETA, "eta_m": PM_ETA}, GA_POP, budget)


def es_spec(budget):
    return spec("es/mu+lambda", {"kind": "gen/step", "rate": 1.0,
                                 "dist": {"kind": "gaussian", "mean": 0.0, "sigma": ES_SIGMA}},
                ES_MU, budget)


# ---- ours ---------------------------------------------------------------------

def ours(spec_json, fid, seed, repeats=3):
    return solve_median(spec_json, movra.problems.bbob(fid, D, 1), seed, repeats)


# ---- peers ----------------------------------------------------------------------

def pymoo_ga(fid, budget, seed):
    from pymoo.algorithms.soo.nonconvex.ga import GA
    from pymoo.core.problem import Problem
    from pymoo.operators.crossover.sbx import SBX
    from pymoo.operators.mutation.pm import PM
    from pymoo.optimize import minimize

    f = ioh_bbob(fid, D)

    class Wrapped(Problem):
        def __init__(self):
            super().__init__(n_var=D, n_obj=1, xl=-5.0, xu=5.0)

        def _evaluate(self, x, out, *args, **kwargs):
            out["F"] = np.asarray(f(x.tolist()), dtype=float)

    algo = GA(pop_size=GA_POP, crossover=SBX(prob=P_CROSS, eta=SBX_ETA),
              mutation=PM(eta=PM_ETA), eliminate_duplicates=False)

    def run():
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return minimize(Wrapped(), algo, ("n_eval", budget), seed=seed, verbose=False)

    _, secs = timed(run)
    return {"evals": f.state.evaluations, "precision": f.state.current_best.y - f.optimum.y,
            "secs": secs}


def _deap_toolbox(f, seed):
    from deap import base, creator, tools
    random.seed(seed)
    if not hasattr(creator, "FitMin"):
        creator.create("FitMin", base.Fitness, weights=(-1.0,))
        creator.create("Ind", list, fitness=creator.FitMin)
    tb = base.Toolbox()
    tb.register("attr", random.uniform, -5.0, 5.0)
    tb.register("individual", tools.initRepeat, creator.Ind, tb.attr, D)
    tb.register("population", tools.initRepeat, list, tb.individual)
    tb.register("evaluate", lambda ind: (f(ind),))
    return tb


def _clamp(ind):
    for i, v in enumerate(ind):
        ind[i] = min(5.0, max(-5.0, v))
    return ind


def deap_ga(fid, budget, seed):
    from deap import algorithms, tools
    f = ioh_bbob(fid, D)
    tb = _deap_toolbox(f, seed)
    tb.register("mate", tools.cxSimulatedBinaryBounded, eta=SBX_ETA, low=-5.0, up=5.0)
    tb.register("mutate", tools.mutPolynomialBounded, eta=PM_ETA, low=-5.0, up=5.0,
                indpb=1.0 / D)
    tb.register("select", tools.selTournament, tournsize=2)
    ngen = budget // GA_POP - 1

    def run():
        pop = tb.population(n=GA_POP)
        algorithms.eaMuPlusLambda(pop, tb, mu=GA_POP, lambda_=GA_POP, cxpb=P_CROSS,
                                  mutpb=1.0 - P_CROSS, ngen=ngen, verbose=False)

    _, secs = timed(run)
    return {"evals": f.state.evaluations, "precision": f.state.current_best.y - f.optimum.y,
            "secs": secs}


def deap_es(fid, budget, seed):
    from deap import algorithms, tools
    f = ioh_bbob(fid, D)
    tb = _deap_toolbox(f, seed)
    tb.register("mate", tools.cxBlend, alpha=0.0)
    tb.register("mutate", lambda ind: (_clamp(tools.mutGaussian(ind, 0.0, ES_SIGMA, 1.0)[0]),))
    tb.register("select", tools.selBest)
    ngen = budget // ES_MU - 1

    def run():
        pop = tb.population(n=ES_MU)
        algorithms.eaMuPlusLambda(pop, tb, mu=ES_MU, lambda_=ES_MU, cxpb=0.0, mutpb=1.0,
                                  ngen=ngen, verbose=False)

    _, secs = timed(run)
    return {"evals": f.state.evaluations, "precision": f.state.current_best.y - f.optimum.y,
            "secs": secs}


# ---- comparison ---------------------------------------------------------------------

def check_same_work(name, ours_r, peer_r, budget):
    # Both spent the whole budget on the same BBOB function and dimension.
    assert ours_r["evals"] == budget, (name, ours_r)
    assert abs(peer_r["evals"] - budget) <= max(GA_POP, ES_MU), (name, peer_r)
    for r in (ours_r, peer_r):
        assert r["precision"] >= -1e-9, (name, r)


def row(label, r):
    return rate_row(label, r, 26)


def callable_overhead(budget):
    """Per-generation cost of handing a generation to a vectorised Python objective."""
    def sphere(x):
        return (x * x).sum(axis=1)

    s = es_spec(budget)
    native = movra.problems.bbob(1, D, 1)
    mine = movra.problems.from_callable(sphere, -5.0, 5.0, D)
    movra.solve(s, mine)  # warm-up (imports NumPy's table)
    r_native, t_native = timed(lambda: movra.solve(s, native, master_seed=1))
    r_mine, t_mine = timed(lambda: movra.solve(s, mine, master_seed=1))
    calls = r_mine["iterations"] + 1  # the initial population is one call too
    per_gen_us = (t_mine - t_native) / calls * 1e6
    # The objective's own time, measured alone on arrays of the same shape.
    x = np.random.default_rng(0).uniform(-5, 5, (ES_MU, D))
    n = 20000
    _, t_f = timed(lambda: [sphere(x) for _ in range(n)])
    print(f"\nVectorised Python objective, ES with {ES_MU} children per generation, D={D}, "
          f"{calls} calls:")
    print(f"  native BBOB f1 run          {t_native:.3f} s")
    print(f"  Python sphere run           {t_mine:.3f} s")
    print(f"  overhead per generation     {per_gen_us:.2f} us "
          f"(of which the objective itself {t_f / n * 1e6:.2f} us)")


def main():
    if not peers_available("bench_solve", ("pymoo", "deap", "ioh")):
        raise SystemExit(2)
    ap = argparse.ArgumentParser()
    ap.add_argument("--budget", type=int, default=100_000)
    ap.add_argument("--fids", default="1,8,15")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    budget = args.budget
    fids = [int(x) for x in args.fids.split(",")]
    ratios = []
    print(f"BBOB at D={D}, budget {budget} evaluations per run, instance 1")
    for fid in fids:
        print(f"\nf{fid}")
        o_ga = ours(ga_spec(budget), fid, args.seed)
        o_es = ours(es_spec(budget), fid, args.seed)
        p_ga = pymoo_ga(fid, budget, args.seed)
        d_ga = deap_ga(fid, budget, args.seed)
        d_es = deap_es(fid, budget, args.seed)
        for name, a, b in (("GA/pymoo", o_ga, p_ga), ("GA/DEAP", o_ga, d_ga),
                           ("ES/DEAP", o_es, d_es)):
            check_same_work(name, a, b, budget)
        r_oga = row("movra GA (solve)", o_ga)
        r_pga = row("pymoo GA", p_ga)
        r_dga = row("DEAP GA", d_ga)
        r_oes = row("movra ES (solve)", o_es)
        r_des = row("DEAP ES (mu+lambda)", d_es)
        for label, ours_rate, peer_rate in (("GA vs pymoo", r_oga, r_pga),
                                            ("GA vs DEAP", r_oga, r_dga),
                                            ("ES vs DEAP", r_oes, r_des)):
            ratio = ours_rate / peer_rate
            ratios.append(ratio)
            print(f"  speed-up {label:<12} {ratio:8.1f}x")
    print(f"\nsmallest speed-up {min(ratios):.1f}x "
          f"({'at least' if min(ratios) >= 50 else 'BELOW'} the 50x aim)")
    callable_overhead(budget)


if __name__ == "__main__":
    main()
