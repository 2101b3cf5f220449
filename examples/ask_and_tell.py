"""Ask-and-tell: drive an EvalSession with an optimiser you already have
(scipy.optimize.minimize, or a loop of your own) and log its evaluations as
an IOHprofiler run, next to a preset run on the same problem.

    python examples/ask_and_tell.py [--quick] [--out FOLDER]

Writes into FOLDER (default: movra-examples/ask_and_tell under the system's
temporary directory) the IOH archive FOLDER/ioh (ioh-quick with --quick) with
three runs on BBOB f10, D = 10: multi-start L-BFGS-B from scipy, a hand-written
(1+10)-ES and the cmaes_ipop preset. scipy is optional: without it, its run is
skipped.
"""

import os

import numpy as np

import movra
from _gallery import options

FID, DIM, INSTANCE = 10, 10, 1  # BBOB f10, the rotated ellipsoid


class BudgetSpent(Exception):
    """Raised by the objective once the session's budget is used up."""


def scipy_multistart(session, rng):
    """L-BFGS-B from random starts until the session's budget is spent."""
    try:
        from scipy.optimize import minimize
    except ImportError:
        print("scipy is not installed: skipping the L-BFGS-B run (pip install scipy)")
        return False

    def f(x):
        if session.evals_used() >= session.budget():
            raise BudgetSpent
        return session.evaluate([x])[0]  # one row; the session counts and logs it

    while True:
        x0 = rng.uniform(-4.0, 4.0, DIM)
        try:
            minimize(f, x0, method="L-BFGS-B", bounds=[(-5.0, 5.0)] * DIM)
        except BudgetSpent:
            return True


def one_plus_ten_es(session, rng):
    """A (1+10)-ES with the 1/5th success rule, evaluating 10 points per batch."""
    x = rng.uniform(-4.0, 4.0, DIM)
    fx = session.evaluate([x])[0]
    sigma = 1.0
    while session.evals_used() + 10 <= session.budget():
        kids = np.clip(x + sigma * rng.standard_normal((10, DIM)), -5.0, 5.0)
        values = session.evaluate(kids)  # a 2-D array: one row per point
        best = int(np.argmin(values))
        success = values[best] < fx
        if success:
            x, fx = kids[best], values[best]
        sigma *= 1.5 if success else 1.5 ** -0.25


def main():
    args = options("ask_and_tell", "Drive an EvalSession from Python optimisers.")
    budget = 2_000 if args.quick else 20_000
    log_root = os.path.join(args.out, "ioh-quick" if args.quick else "ioh")
    rng = np.random.default_rng(1)

    # A session over BBOB f10 with a fixed budget; the run is filed under
    # log_root/<algo_name> when finish() is called.
    for name, optimiser in (("scipy-lbfgsb", scipy_multistart),
                            ("hand-written-es", one_plus_ten_es)):
        session = movra.EvalSession(FID, DIM, INSTANCE, budget, log_dir=log_root,
                                    algo_name=name, seed=1)
        ran = optimiser(session, rng)
        if ran is False:
            continue  # never finished, so nothing is written
        _, fx = session.best()  # (best point, its value)
        print(f"{name:16} best gap {fx - session.f_opt():10.3g} after {session.evals_used()} "
              "evaluations")
        session.finish()

    # A preset on the same problem, logged into the same archive.
    problem = movra.problems.bbob(FID, DIM, INSTANCE)
    r = movra.solve(movra.presets.cmaes_ipop(DIM, budget), problem, master_seed=1,
                    log_dir=log_root, algo_name="cma-es")
    print(f"{'cma-es':16} best gap {r['best_f'] - problem.optimum():10.3g} after {r['evals_used']} "
          "evaluations")

    # The archive holds every run: read it back as records at three budgets.
    budgets = [budget // 10, budget // 2, budget]
    print(f"gap at {budgets} evaluations, read back from {log_root}:")
    for rec in movra.read_ioh_records(log_root, budgets):
        if rec["budget"] == budgets[0]:
            print(f"  {rec['algo']:16}", end="")
        print(f"{rec['gap']:12.3g}", end="\n" if rec["budget"] == budgets[-1] else "")


if __name__ == "__main__":
    main()
