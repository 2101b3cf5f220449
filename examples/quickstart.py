"""A first optimisation with movra: a (mu+lambda) evolution strategy on the
BBOB Rastrigin function (fid 15) in 10 dimensions, then the same algorithm on
a Python objective of your own."""

import json

import numpy as np

import movra

# An algorithm is a spec: an initialiser, a boundary handler, stages of
# generator and replacer, and a termination rule.
es = {
    "name": "es/mu+lambda",
    "pop_size": 20,
    "init": {"kind": "init/uniform"},
    "boundary": {"kind": "boundary/clamp"},
    "stages": [{
        "generator": {"kind": "gen/step",
                      "dist": {"kind": "gaussian", "mean": 0.0, "sigma": 0.3},
                      "rate": 1.0},
        "replacer": {"kind": "replace/mu-plus-lambda"},
    }],
    "termination": {"budget": 20000},
}
spec = json.dumps(es)

problem = movra.problems.bbob(15, 10, 1)
result = movra.solve(spec, problem, master_seed=42)
print("BBOB f15 (Rastrigin), D=10, instance 1")
print(f"  best f      {result['best_f']:.6f}   (optimum {problem.optimum():.6f})")
print(f"  best x      {np.round(result['best_x'], 3).tolist()}")
print(f"  evaluations {result['evals_used']}, generations {result['iterations']}")


# Your own objective: vectorised, one row per candidate.
def shifted_sphere(x):
    return ((x - 1.5) ** 2).sum(axis=1)


mine = movra.problems.from_callable(shifted_sphere, -5.0, 5.0, 5)
result = movra.solve(spec, mine, master_seed=7)
print("Python objective: shifted sphere, D=5")
print(f"  best f      {result['best_f']:.6g}")
print(f"  best x      {np.round(result['best_x'], 3).tolist()}")
