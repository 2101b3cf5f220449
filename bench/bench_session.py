"""Ask-and-tell evaluation and Python generators, beside the tools a user
would pick today, in one run.

1. An ask-and-tell loop evaluating batches of 20 points of BBOB f1 (sphere)
   at D = 10: through a movra EvalSession, and through the `ioh` package's
   problem. Both functions cost a few tens of nanoseconds per point in
   native code, so the figures are the cost of the round trip: converting
   the batch, counting, tracking the best, handing back the values. The
   same loop is timed with batches of 2000 (the per-point floor: the
   function and the per-point copying) so that the per-batch share shows.
   Beside them, the cost per point of `cma`'s own ask and tell (an
   algorithm's overhead, for scale). Before timing, both packages are
   checked to evaluate their sphere: every value equals
   |x - x_opt|^2 + f_opt, computed here with NumPy.
2. A Python generator (a mutation drawing through ctx.rng) run by
   solve_with_py_generator, against the same generator driven by a plain
   Python loop (clamp, evaluation through an EvalSession, (mu+lambda)
   replacement in Python). Both start from the same Python initialiser and
   draw from the same streams, and are checked to end with the same best
   value, bit for bit, before they are timed.

Aim: a session adds under 1 microsecond per point in batches of 20.

Bench-only dependencies: pip install ioh cma

Run: python3 bench/bench_session.py [--points N] [--generations G]
"""

import argparse
import time
import types

import numpy as np

import movra

D = 10
BATCH = 20
FID, INSTANCE = 1, 1


def best_of(fn, repeats=5):
    return min(fn() for _ in range(repeats))


# ---- 1. ask-and-tell evaluation -------------------------------------------------------

def sphere_optimum_of_session():
    """x_opt and f_opt of movra's f1 instance, read off its values: f(e_i) - f(0)
    = 1 - 2 x_opt_i for the sphere."""
    s = movra.EvalSession(FID, D, INSTANCE, 2 * D + 1)
    f0 = s.evaluate([[0.0] * D])[0]
    unit = s.evaluate(np.eye(D))
    x_opt = np.array([(1.0 - (u - f0)) / 2.0 for u in unit])
    return x_opt, s.f_opt()


def check_spheres(points):
    import ioh

    x_opt, f_opt = sphere_optimum_of_session()
    ours = np.array(movra.EvalSession(FID, D, INSTANCE, len(points)).evaluate(points))
    assert np.allclose(ours, ((points - x_opt) ** 2).sum(axis=1) + f_opt, rtol=1e-12, atol=1e-9)
    f = ioh.get_problem(FID, INSTANCE, D)
    theirs = np.array(f(points))
    x_opt, f_opt = np.array(f.optimum.x), f.optimum.y
    assert np.allclose(theirs, ((points - x_opt) ** 2).sum(axis=1) + f_opt, rtol=1e-12, atol=1e-9)
    assert f.state.evaluations == len(points)


def session_loop(batches):
    s = movra.EvalSession(FID, D, INSTANCE, batches.shape[0] * batches.shape[1])
    t0 = time.perf_counter()
    for xs in batches:
        s.evaluate(xs)
    secs = time.perf_counter() - t0
    assert s.evals_used() == batches.shape[0] * batches.shape[1]
    return secs / s.evals_used()


def session_loop_lists(batches):
    rows = [xs.tolist() for xs in batches]
    s = movra.EvalSession(FID, D, INSTANCE, len(rows) * len(rows[0]))
    t0 = time.perf_counter()
    for xs in rows:
        s.evaluate(xs)
    return (time.perf_counter() - t0) / s.evals_used()


def ioh_loop(batches):
    import ioh

    f = ioh.get_problem(FID, INSTANCE, D)
    t0 = time.perf_counter()
    for xs in batches:
        f(xs)
    secs = time.perf_counter() - t0
    assert f.state.evaluations == batches.shape[0] * batches.shape[1]
    return secs / f.state.evaluations


def cma_ask_tell(points):
    import cma

    es = cma.CMAEvolutionStrategy(D * [0.0], 1.0, {"popsize": BATCH, "verbose": -9, "seed": 1})
    values = list(np.zeros(BATCH))
    generations = points // BATCH
    t0 = time.perf_counter()
    for _ in range(generations):
        xs = es.ask()
        es.tell(xs, values)
    return (time.perf_counter() - t0) / (generations * BATCH)


def evaluation_figures(points):
    rng = np.random.default_rng(0)
    check_spheres(rng.uniform(-5, 5, size=(200, D)))
    small = rng.uniform(-5, 5, size=(points // BATCH, BATCH, D))
    large = small.reshape(-1, 2000, D)
    ours20, ours2000 = best_of(lambda: session_loop(small)), best_of(lambda: session_loop(large))
    lists20 = best_of(lambda: session_loop_lists(small[:2000]))
    ioh20, ioh2000 = best_of(lambda: ioh_loop(small)), best_of(lambda: ioh_loop(large))
    cma_pt = best_of(lambda: cma_ask_tell(min(points, 20000)), repeats=2)

    ns = 1e9
    print(f"ask-and-tell on BBOB f1, D = {D}, {points:,} points (ns per point)")
    print(f"  {'':<34} {'batches of 20':>14} {'of 2000':>10} {'per-batch share':>16}")
    for label, a, b in [("movra EvalSession (NumPy rows)", ours20, ours2000),
                        ("ioh problem (NumPy rows)", ioh20, ioh2000)]:
        print(f"  {label:<34} {a * ns:>14.0f} {b * ns:>10.0f} {(a - b) * ns:>16.0f}")
    print(f"  {'movra EvalSession (lists of lists)':<34} {lists20 * ns:>14.0f}")
    print(f"  {'cma ask + tell (the algorithm)':<34} {cma_pt * ns:>14.0f}")
    print(f"  ioh / movra at batches of 20: {ioh20 / ours20:.1f}x")
    verdict = "met" if ours20 < 1e-6 else "NOT met"
    print(f"  aim (a session adds < 1 us per point in batches of 20, function included): {verdict}")


# ---- 2. a Python generator --------------------------------------------------------------

POP = 20
LO, HI = -5.0, 5.0


class Mutation:
    """Each member moves by up to 0.2 per coordinate, uniformly."""

    def generate(self, pop, ctx):
        rng = ctx.rng
        return [[v + 0.4 * (rng.next_f64() - 0.5) for v in x] for x in pop.individuals]


class UniformStart:
    def initialize(self, n, ctx):
        rng = ctx.rng
        return [[LO + (HI - LO) * rng.next_f64() for _ in range(D)] for _ in range(n)]


def in_engine(budget, seed):
    t0 = time.perf_counter()
    r = movra.solve_with_py_generator(Mutation(), movra.problems.bbob(FID, D, INSTANCE), budget,
                                      master_seed=seed, pop_size=POP, initializer=UniformStart())
    return r["best_f"], time.perf_counter() - t0


def plain_loop(budget, seed):
    t0 = time.perf_counter()
    session = movra.EvalSession(FID, D, INSTANCE, budget)
    space = movra.problems.bbob(FID, D, INSTANCE).blocks()
    init_ctx = types.SimpleNamespace(iteration=0, space=space,
                                     rng=movra.PyRng.from_master(seed, [0, 0]))
    members = UniformStart().initialize(POP, init_ctx)
    fitness = session.evaluate(members)
    gen = Mutation()
    ctx = types.SimpleNamespace(iteration=0, space=space, rng=movra.PyRng.from_master(seed, [0, 1]))
    while session.evals_used() + POP <= budget:
        pop = types.SimpleNamespace(individuals=members, fitness=np.array(fitness))
        children = [[min(max(v, LO), HI) for v in x] for x in gen.generate(pop, ctx)]
        values = session.evaluate(children)
        pool = members + children
        pool_f = fitness + values
        keep = sorted(range(len(pool)), key=lambda k: (pool_f[k], k))[:POP]
        members, fitness = [pool[k] for k in keep], [pool_f[k] for k in keep]
        ctx.iteration += 1
    best = session.best()[1]
    return best, time.perf_counter() - t0


def generator_figures(generations):
    budget = POP + generations * POP
    a, _ = in_engine(budget, 3)
    b, _ = plain_loop(budget, 3)
    assert a == b, (a, b)
    engine = best_of(lambda: in_engine(budget, 3)[1], repeats=3)
    plain = best_of(lambda: plain_loop(budget, 3)[1], repeats=3)
    us = 1e6 / generations
    print(f"Python generator, pop {POP}, D = {D}, {generations:,} generations (us per generation)")
    print(f"  {'solve_with_py_generator':<34} {engine * us:>10.1f}")
    print(f"  {'the same generator, plain loop':<34} {plain * us:>10.1f}")
    print(f"  same best value: {a!r}; plain loop / engine: {plain / engine:.2f}x")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--points", type=int, default=200_000)
    parser.add_argument("--generations", type=int, default=2000)
    args = parser.parse_args()
    evaluation_figures(args.points - args.points % 2000)
    generator_figures(args.generations)


if __name__ == "__main__":
    main()
