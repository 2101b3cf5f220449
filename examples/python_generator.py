"""A Python generator inside the engine: DE/rand/1/bin written in Python, run
by solve_with_py_generator with the engine's initialiser, bounds handling and
replacer, every random draw taken from the engine's own stream (PyRng), so
that a run repeats bit for bit from its seed.

    python examples/python_generator.py [--quick] [--out FOLDER]

Prints what it finds; writes no file (it takes --out like every example, and
leaves that folder alone).
"""

import numpy as np

import movra
from _gallery import options


class DifferentialEvolution:
    """DE/rand/1/bin: one trial vector per member, from ctx.rng draws only."""

    def __init__(self, f=0.5, cr=0.9):
        self.f, self.cr = f, cr
        self.calls = 0  # state between generations lives in the object itself

    def validate_space(self, space):
        """Called once before the run: refuse anything but one float block."""
        if len(space) != 1 or space[0]["kind"] != "float":
            raise ValueError("DifferentialEvolution needs one float block")

    def generate(self, pop, ctx):
        """The offspring of one generation: a list of points."""
        self.calls += 1
        rng = ctx.rng  # a PyRng over the generator's stream of this run
        xs = np.asarray(pop.individuals)
        n, d = xs.shape
        trials = []
        for i in range(n):
            # Three distinct members other than i, drawn without replacement.
            others = [k for k in range(n) if k != i]
            a, b, c = (others.pop(rng.next_below(len(others))) for _ in range(3))
            mutant = xs[a] + self.f * (xs[b] - xs[c])
            forced = rng.next_below(d)  # one coordinate always comes from the mutant
            take = [rng.next_f64() < self.cr or j == forced for j in range(d)]
            trials.append(np.where(take, mutant, xs[i]).tolist())
        return trials  # clamped to the bounds by the engine, then evaluated


class LatinHypercube:
    """An initialiser: one point per stratum of every coordinate."""

    def initialize(self, n, ctx):
        block = ctx.space[0]
        lo, hi, d = block["lo"], block["hi"], block["n"]
        rng = ctx.rng  # the initialiser's stream of this run
        columns = []
        for _ in range(d):
            strata = list(range(n))
            order = [strata.pop(rng.next_below(len(strata))) for _ in range(n)]
            columns.append([lo + (hi - lo) * (s + rng.next_f64()) / n for s in order])
        return [list(point) for point in zip(*columns)]


def main():
    args = options("python_generator", "DE written in Python, run inside the engine.", writes=False)
    budget = 2_000 if args.quick else 20_000
    problem = movra.problems.bbob(3, 5, 1)  # BBOB f3, separable Rastrigin, D = 5

    # The engine runs init -> clamp -> our generator -> one-to-one replacement.
    de = DifferentialEvolution()
    r = movra.solve_with_py_generator(de, problem, budget, master_seed=7, pop_size=20,
                                      replacer_kind="replace/one-to-one-greedy",
                                      initializer=LatinHypercube())
    print(f"Python DE on BBOB f3, D = 5: gap {r['best_f'] - problem.optimum():.4g} after "
          f"{r['evals_used']} evaluations, {de.calls} calls of generate")

    # The same seed gives the same run, bit for bit.
    again = movra.solve_with_py_generator(DifferentialEvolution(), problem, budget, master_seed=7,
                                          pop_size=20, replacer_kind="replace/one-to-one-greedy",
                                          initializer=LatinHypercube())
    print(f"  repeated with the same seed: identical = {again == r}")

    # The streams are reproducible outside a run too: the generator's first
    # draws are those of the stream [run_id, 1] of the master seed.
    class Seen(Exception):
        pass

    class FirstDraws:
        def generate(self, pop, ctx):
            self.seen = [ctx.rng.next_f64() for _ in range(3)]
            raise Seen  # ends the run and reaches the caller unchanged

    probe = FirstDraws()
    try:
        movra.solve_with_py_generator(probe, problem, 100, master_seed=7)
    except Seen:
        pass
    rng = movra.PyRng.from_master(7, [0, 1])
    print(f"  first draws in the run {probe.seen[0]:.6f} ..., "
          f"from PyRng.from_master(7, [0, 1]) {rng.next_f64():.6f} ...")

    # The native DE preset on the same problem, for comparison.
    native = movra.solve(movra.presets.de_rand_1(20, budget), problem, master_seed=7)
    print(f"native de_rand_1 preset:      gap {native['best_f'] - problem.optimum():.4g}")


if __name__ == "__main__":
    main()
