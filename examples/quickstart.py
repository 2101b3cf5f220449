"""Quick start: a ready-made algorithm on a BBOB function, then the same
algorithm on a Python objective of your own.

    python examples/quickstart.py [--quick] [--out FOLDER]

Prints what it finds; writes no file (it takes --out like every example, and
leaves that folder alone).
"""

import json

import numpy as np

import movra
from _gallery import options


def main():
    args = options("quickstart", "A preset on BBOB f8, then on a Python objective.", writes=False)
    budget = 8_000 if args.quick else 50_000

    # 1. A preset is an algorithm spec as JSON text: here CMA-ES with IPOP
    #    restarts, sized for D = 10, stopping after `budget` evaluations.
    spec = movra.presets.cmaes_ipop(10, budget)

    # 2. A problem: BBOB f8 (Rosenbrock), D = 10, instance 1.
    problem = movra.problems.bbob(8, 10, 1)

    # 3. Run it. The same master seed gives the same result, bit for bit.
    result = movra.solve(spec, problem, master_seed=42)
    print("CMA-ES with restarts on BBOB f8 (Rosenbrock), D = 10")
    print(f"  best f        {result['best_f']:.6f}  (optimum {problem.optimum():.6f}, "
          f"gap {result['best_f'] - problem.optimum():.1e})")
    print(f"  evaluations   {result['evals_used']}, generations {result['iterations']}")

    # The spec is plain JSON: change a setting before running it, for example
    # stop as soon as the run is within 1e-8 of the optimum.
    tuned = json.loads(spec)
    tuned["termination"]["target"] = problem.optimum() + 1e-8
    result = movra.solve(json.dumps(tuned), problem, master_seed=42)
    print(f"  with a target: gap {result['best_f'] - problem.optimum():.1e} "
          f"after {result['evals_used']} evaluations")

    # 4. Your own objective: a function of a 2-D array (one row per candidate)
    #    returning one value per row, on the box [-5, 5]^5.
    def shifted_ellipsoid(x):
        weights = 10.0 ** np.linspace(0, 3, x.shape[1])
        return (weights * (x - 1.5) ** 2).sum(axis=1)

    mine = movra.problems.from_callable(shifted_ellipsoid, -5.0, 5.0, 5)
    result = movra.solve(movra.presets.cmaes_ipop(5, budget), mine, master_seed=7)
    print("The same preset on a Python objective (shifted ellipsoid, D = 5)")
    print(f"  best f        {result['best_f']:.3g}")
    print(f"  best x        {np.round(result['best_x'], 3).tolist()}")


if __name__ == "__main__":
    main()
