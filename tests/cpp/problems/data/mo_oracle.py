#!/usr/bin/env python3
"""Reference objective values and Pareto-front samples of the ZDT, DTLZ and
WFG problems, taken from pymoo (an independent implementation used here as an
oracle only). Run it to regenerate mo_values.txt and mo_fronts.txt beside it.

mo_values.txt, one evaluation per line:
    <family> <which> <sizes...> | <decision values> | <objective values>
  zdt <which> <dim>; zdt5 (80 bits); dtlz <which> <m> <dim>; wfg <which> <m> <k> <l>.
Points are uniform in the bounds, plus the corners, plus points at or near
the optimum of the distance variables (where the WFG shifts are evaluated
close to their cancelling point).

mo_fronts.txt, one front point per line:
    <family> <which> <sizes...> | <objective values>
pymoo's pareto_front() wherever it computes one without downloading data:
ZDT1-4 and ZDT6 (100 points), ZDT3 with 10 points (the ends of its five
pieces), ZDT5 (31 points, pymoo normalises them to [0, 1]), DTLZ1-4 for two
and three objectives, DTLZ5 and DTLZ6 for two, WFG3-9 for two and three.
DTLZ7's pymoo "front" is a random sample that keeps dominated points, and
DTLZ5/6 with three objectives are downloaded, so they are left out.
"""
import os

import numpy as np
from pymoo.problems import get_problem

HERE = os.path.dirname(os.path.abspath(__file__))


def fmt(values):
    return " ".join("%.17g" % float(v) for v in values)


def points(xl, xu, rng, count, optimum=None):
    """Uniform points in [xl, xu], both corners, and optimum-centred ones."""
    xl = np.asarray(xl, dtype=float)
    xu = np.asarray(xu, dtype=float)
    out = [xl.copy(), xu.copy()]
    for _ in range(count):
        out.append(xl + rng.random(len(xl)) * (xu - xl))
    if optimum is not None:
        for scale in (0.0, 1e-9, 1e-4, 1e-2):
            for _ in range(2):
                x = optimum(rng) + scale * (xu - xl) * (rng.random(len(xl)) - 0.5)
                out.append(np.clip(x, xl, xu))
    return np.array(out)


def value_lines(rng):
    lines = []

    def emit(head, problem, X):
        F = problem.evaluate(X, return_values_of=["F"])
        for x, f in zip(X, F):
            lines.append("%s | %s | %s" % (head, fmt(x), fmt(f)))

    for which, dim in [(1, 30), (2, 30), (3, 30), (4, 10), (6, 10), (1, 2), (3, 2), (4, 2), (6, 2)]:
        p = get_problem("zdt%d" % which, n_var=dim)

        def opt(r, p=p, dim=dim):
            x = np.zeros(dim)
            x[0] = r.random()
            return x

        emit("zdt %d %d" % (which, dim), p, points(p.xl, p.xu, rng, 12, opt))
    p = get_problem("zdt5", normalize=False)
    X = (rng.random((12, 80)) < 0.5).astype(float)
    X = np.vstack([np.zeros(80), np.ones(80), X])
    F = p.evaluate(X, return_values_of=["F"])
    for x, f in zip(X, F):
        lines.append("zdt5 | %s | %s" % (fmt(x), fmt(f)))

    for which in range(1, 8):
        for m, dim in [(2, 6), (3, 12), (5, 14)]:
            p = get_problem("dtlz%d" % which, n_var=dim, n_obj=m)
            centre = 0.0 if which in (6, 7) else 0.5

            def opt(r, m=m, dim=dim, centre=centre):
                x = np.full(dim, centre)
                x[: m - 1] = r.random(m - 1)
                return x

            emit("dtlz %d %d %d" % (which, m, dim), p, points(p.xl, p.xu, rng, 10, opt))

    for which in range(1, 10):
        for m, k, l in [(2, 4, 4), (3, 4, 10), (5, 8, 6)]:
            n = k + l
            p = get_problem("wfg%d" % which, n_var=n, n_obj=m, k=k, l=l)
            xu = 2.0 * np.arange(1, n + 1)

            def opt(r, k=k, n=n, xu=xu):
                y = np.full(n, 0.35)
                y[:k] = r.random(k)
                return y * xu

            emit("wfg %d %d %d %d" % (which, m, k, l), p, points(np.zeros(n), xu, rng, 8, opt))
    return lines


def front_lines():
    lines = []

    def emit(head, F):
        for f in F:
            lines.append("%s | %s" % (head, fmt(f)))

    for which in (1, 2, 4, 6):
        emit("zdt %d 30" % which, get_problem("zdt%d" % which).pareto_front(n_pareto_points=100))
    emit("zdt 3 30", get_problem("zdt3").pareto_front(n_points=10))
    emit("zdt5", get_problem("zdt5").pareto_front(n_pareto_points=31))
    for m, dim in [(2, 6), (3, 12)]:
        for which in (1, 2, 3, 4):
            emit("dtlz %d %d %d" % (which, m, dim), get_problem("dtlz%d" % which, n_var=dim, n_obj=m).pareto_front())
    for which in (5, 6):
        emit("dtlz %d 2 6" % which, get_problem("dtlz%d" % which, n_var=6, n_obj=2).pareto_front())
    for m, k, l in [(2, 4, 4), (3, 4, 10)]:
        for which in range(3, 10):
            p = get_problem("wfg%d" % which, n_var=k + l, n_obj=m, k=k, l=l)
            emit("wfg %d %d %d %d" % (which, m, k, l), p.pareto_front())
    return lines


def main():
    np.random.seed(7)
    rng = np.random.default_rng(20240611)
    with open(os.path.join(HERE, "mo_values.txt"), "w") as f:
        f.write("# made by mo_oracle.py from pymoo's problems\n")
        f.write("\n".join(value_lines(rng)) + "\n")
    with open(os.path.join(HERE, "mo_fronts.txt"), "w") as f:
        f.write("# made by mo_oracle.py from pymoo's pareto_front()\n")
        f.write("\n".join(front_lines()) + "\n")


if __name__ == "__main__":
    main()
