"""The points scipy's Nelder-Mead evaluates, from a given initial simplex.

scipy.optimize.minimize(method="Nelder-Mead") with its standard coefficients
(reflection 1, expansion 2, contractions 1/2, shrink 1/2), run from the
simplices below on two smooth functions; every evaluation after the initial
simplex's is recorded in order.

Run as a script it writes nm_scipy_cases.txt beside itself. Format: "case
NAME FUNCTION DIM" opens a case; DIM + 1 lines "vertex x..." give the
initial simplex; then one line "eval f x..." per evaluation. Reals in C99
hexadecimal form.
"""
import os

import numpy as np
from scipy.optimize import minimize

HERE = os.path.dirname(os.path.abspath(__file__))


def rosenbrock(x):
    return 100.0 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]) + (1.0 - x[0]) * (1.0 - x[0])


def quadratic(x):
    # sum_i (i + 1) * (x_i - 0.5 - x_{i-1} / 4)^2, coupled neighbours.
    total = 0.0
    prev = 0.0
    for i in range(len(x)):
        d = x[i] - 0.5 - prev * 0.25
        total = total + (i + 1.0) * d * d
        prev = x[i]
    return total


FUNCTIONS = {"rosenbrock": rosenbrock, "quadratic": quadratic}


def run(name, fname, simplex, evals):
    f = FUNCTIONS[fname]
    seen = []

    def recorded(x):
        v = f([float(t) for t in x])
        seen.append((v, [float(t) for t in x]))
        return v

    minimize(recorded, simplex[0], method="Nelder-Mead",
             options=dict(initial_simplex=np.array(simplex), maxfev=evals + len(simplex),
                          maxiter=10**6, xatol=0.0, fatol=0.0))
    lines = [f"case {name} {fname} {len(simplex) - 1}"]
    lines += ["vertex " + " ".join(float(t).hex() for t in v) for v in simplex]
    lines += ["eval " + " ".join(float(t).hex() for t in [v] + x) for v, x in seen[len(simplex):]]
    return lines


def main():
    rng = np.random.default_rng(7)
    out = []
    out += run("rosenbrock2", "rosenbrock", [[-1.2, 1.0], [-1.0, 1.3], [-0.9, 0.8]], 150)
    out += run("quadratic4", "quadratic", rng.uniform(-3.0, 3.0, (5, 4)).tolist(), 250)
    out += run("quadratic3", "quadratic", rng.uniform(-1.0, 4.0, (4, 3)).tolist(), 200)
    with open(os.path.join(HERE, "nm_scipy_cases.txt"), "w") as fh:
        fh.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
