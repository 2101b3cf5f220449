"""Independent model of three swarm methods run through the engine.

Written from the behaviour of particle swarm optimisation ("gen/pso" with
"replace/pso-commit"), Harris hawks optimisation ("gen/hho" with
"replace/generational", its rapid dives evaluated inside the generator after
clamping) and the artificial bee colony ("gen/abc-employed",
"replace/abc-trial-greedy", "adapter/abc-onlooker-scout"), and of the run
loop's stream layout (initialiser (run, 0), stage-0 generator (run, 1),
replacer (run, 2), adapter (run, 1000000)), over the model of the random
streams in tests/oracle/stream_model.py. The objective is the sphere (the sum
of x*x in coordinate order) on a box; the boundary handler is the clamp.

Run as a script it writes swarm_draws.txt beside itself. Format: a line
"case NAME" opens a case; each following line is one record, a tag and then
tokens separated by spaces. Reals are written in C99 hexadecimal form.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "oracle"))
from stream_model import Stream, hex_real, sample  # noqa: E402


def improves(value, best):
    """A value displaces a best: a number beats a NaN, NaN never wins."""
    if math.isnan(best):
        return not math.isnan(value)
    return value < best


def first_lowest(values):
    """The first index of the lowest value; NaN ranks after every number."""
    best = 0
    for i in range(1, len(values)):
        a, b = values[i], values[best]
        if not math.isnan(a) and (math.isnan(b) or a < b):
            best = i
    return best


def sphere(x):
    acc = 0.0
    for v in x:
        acc = acc + v * v
    return acc


class Run:
    """One run's evaluator: a budget, every value seen, the clamp's box."""

    def __init__(self, lo, hi, dim, budget):
        self.lo, self.hi, self.dim, self.budget = lo, hi, dim, budget
        self.used = 0
        self.seen = []

    def evaluate(self, points):
        if self.used + len(points) > self.budget:
            return None
        values = [sphere(p) for p in points]
        self.used += len(points)
        self.seen.extend(values)
        return values

    def clamp(self, x):
        return [self.lo if v < self.lo else self.hi if v > self.hi else v for v in x]

    def progress(self):
        if self.budget == 0:
            return 0.0
        return min(1.0, self.used / self.budget)


# ------------------------------------------------------------------ PSO
class Pso:
    def __init__(self, w, c1, c2):
        self.w, self.c1, self.c2 = w, c1, c2
        self.state = None

    def generate(self, pop, fit, run, rng):
        n, dim = len(pop), len(pop[0])
        if self.state is None:
            self.state = {"v": [[0.0] * dim for _ in range(n)],
                          "pb": [list(x) for x in pop], "pbf": list(fit)}
        v, pb, pbf = self.state["v"], self.state["pb"], self.state["pbf"]
        gb = list(pb[first_lowest(pbf)])
        kids = []
        for i in range(n):
            x = pop[i]
            y = []
            for d in range(dim):
                r1 = rng.f64()
                r2 = rng.f64()
                vd = (self.c1 * r1) * (pb[i][d] - x[d]) + self.w * v[i][d]
                vd = vd + (self.c2 * r2) * (gb[d] - x[d])
                v[i][d] = vd
                y.append(x[d] + vd)
            kids.append(y)
        return kids

    def replace(self, pop, fit, kids, kid_fit, rng):
        pb, pbf = self.state["pb"], self.state["pbf"]
        for i in range(len(kids)):
            if improves(kid_fit[i], pbf[i]):
                pb[i] = list(kids[i])
                pbf[i] = kid_fit[i]
        return [list(k) for k in kids], list(kid_fit)


# ------------------------------------------------------------------ HHO
class Hho:
    def __init__(self):
        self.counts = {"dives": 0, "second_points": 0, "repaired": 0}

    def generate(self, pop, fit, run, rng):
        n, dim = len(pop), len(pop[0])
        lo, hi = run.lo, run.hi
        t = run.progress()
        rabbit = list(pop[first_lowest(fit)])
        xs = [list(p) for p in pop]

        def mean():
            out = []
            for d in range(dim):
                s = 0.0
                for k in range(n):
                    s = s + xs[k][d]
                out.append(s / n)
            return out

        for i in range(n):
            x = list(xs[i])
            f = fit[i]
            e = (2.0 * rng.f64() - 1.0) * (2.0 * (1.0 - t))
            r = rng.f64()
            if abs(e) >= 1.0:
                k = rng.below(n)
                u3 = rng.f64()
                u4 = rng.f64()
                if r < 0.5:
                    new = [xs[k][d] - u3 * abs(xs[k][d] - (2.0 * u4) * x[d]) for d in range(dim)]
                else:
                    m = mean()
                    new = [(rabbit[d] - m[d]) - u3 * ((hi - lo) * u4 + lo) for d in range(dim)]
            elif r >= 0.5 and abs(e) < 0.5:
                new = [rabbit[d] - abs(rabbit[d] - x[d]) * e for d in range(dim)]
            else:
                jump = 2.0 * (1.0 - rng.f64())
                if r >= 0.5:
                    new = [(rabbit[d] - x[d]) - abs(jump * rabbit[d] - x[d]) * e for d in range(dim)]
                else:
                    if abs(e) >= 0.5:
                        y = [rabbit[d] - abs(jump * rabbit[d] - x[d]) * e for d in range(dim)]
                    else:
                        m = mean()
                        y = [rabbit[d] - abs(jump * rabbit[d] - m[d]) * e for d in range(dim)]
                    landed = self.dive(y, f, run, rng, self.counts)
                    new = landed if landed is not None else x
            xs[i] = new
        return xs

    @staticmethod
    def dive(y, f, run, rng, counts):
        counts["dives"] += 1
        if run.clamp(y) != y:
            counts["repaired"] += 1
        y = run.clamp(y)
        values = run.evaluate([y])
        if values is None:
            return None
        if improves(values[0], f):
            return y
        z = []
        for d in range(len(y)):
            s = rng.f64()
            step = sample("levy", (1.5,), rng)
            z.append(s * step + y[d])
        counts["second_points"] += 1
        z = run.clamp(z)
        values = run.evaluate([z])
        if values is None:
            return None
        return z if improves(values[0], f) else None

    def replace(self, pop, fit, kids, kid_fit, rng):
        return [list(k) for k in kids], list(kid_fit)


# ------------------------------------------------------------------ ABC
class Abc:
    def __init__(self, limit=None):
        self.limit = limit
        self.trials = None
        self.counts = {"onlookers": 0, "scouts": 0}

    @staticmethod
    def neighbour(x, y, u):
        return ((u - 0.5) * 2.0) * (x - y) + x

    def generate(self, pop, fit, run, rng):
        n, dim = len(pop), len(pop[0])
        if self.trials is None:
            self.trials = [0.0] * n
        kids = []
        for i in range(n):
            x = pop[i]
            j = rng.below(dim)
            while True:
                k = rng.below(n)
                if k != i:
                    break
            u = rng.f64()
            v = list(x)
            v[j] = self.neighbour(x[j], pop[k][j], u)
            kids.append(v)
        return kids

    def replace(self, pop, fit, kids, kid_fit, rng):
        pop, fit = [list(p) for p in pop], list(fit)
        for i in range(min(len(kids), len(pop))):
            if improves(kid_fit[i], fit[i]):
                pop[i], fit[i] = list(kids[i]), kid_fit[i]
                self.trials[i] = 0.0
            else:
                self.trials[i] += 1.0
        return pop, fit

    def adapt(self, pop, fit, run, rng):
        n, dim = len(pop), len(pop[0])
        lo, hi = run.lo, run.hi
        q = [1.0 / (f + 1.0) if f >= 0.0 else abs(f) + 1.0 for f in fit]
        qmax = -sys.float_info.max
        for v in q:
            if v > qmax:
                qmax = v
        p = [(v / qmax) * 0.9 + 0.1 for v in q]
        xs = [list(x) for x in pop]
        fs = list(fit)
        t = self.trials
        # A source with a numeric probability takes an onlooker sooner or
        # later; when none has one, the scan is one pass that places nothing.
        placeable = any(v > 0.0 for v in p)
        at = placed = steps = 0
        refused = False
        while placed < n and (placeable or steps < n):
            steps += 1
            u = rng.f64()
            if p[at] > u:
                j = rng.below(dim)
                placed += 1
                while True:
                    k = rng.below(n)
                    if k != at:
                        break
                phi = rng.f64()
                self.counts["onlookers"] += 1
                v = list(xs[at])
                c = self.neighbour(xs[at][j], xs[k][j], phi)
                v[j] = lo if c < lo else hi if c > hi else c
                values = run.evaluate([v])
                if values is None:
                    refused = True
                    break
                if improves(values[0], fs[at]):
                    xs[at], fs[at] = v, values[0]
                    t[at] = 0.0
                else:
                    t[at] += 1.0
            at = 0 if at + 1 == n else at + 1
        if refused:
            return xs, fs
        s = 0
        for i in range(1, n):
            if t[i] >= t[s]:
                s = i
        limit = float(self.limit) if self.limit is not None else float(n * dim)
        if t[s] > limit:
            z = [rng.f64() * (hi - lo) + lo for _ in range(dim)]
            self.counts["scouts"] += 1
            values = run.evaluate([z])
            if values is not None:
                xs[s], fs[s] = z, values[0]
                t[s] = 0.0
        return xs, fs


# ----------------------------------------------------------------- engine
def engine_run(method, lo, hi, dim, pop_size, budget, seed, run_id=0, adapts=False):
    """Every value the run evaluates, in order, and the number of generations."""
    run = Run(lo, hi, dim, budget)
    init = Stream(seed, [run_id, 0])
    gen = Stream(seed, [run_id, 1])
    rep = Stream(seed, [run_id, 2])
    ada = Stream(seed, [run_id, 1000000])
    pop = [[init.f64() * (hi - lo) + lo for _ in range(dim)] for _ in range(pop_size)]
    fit = run.evaluate(pop)
    generations = 0
    while True:
        kids = [run.clamp(k) for k in method.generate(pop, fit, run, gen)]
        kid_fit = run.evaluate(kids)
        if kid_fit is None:
            return run, generations
        pop, fit = method.replace(pop, fit, kids, kid_fit, rep)
        if adapts:
            pop, fit = method.adapt(pop, fit, run, ada)
        generations += 1


RUNS = [
    # name, method factory, adapts, lo, hi, dim, pop, budget, seed
    ("pso", lambda: Pso(0.7298, 1.49618, 1.49618), False, -5.0, 5.0, 4, 6, 6 + 5 * 6, 11),
    ("pso_wide", lambda: Pso(1.2, 2.5, 2.5), False, -1.0, 2.0, 3, 5, 5 + 8 * 5, 3),
    ("hho", Hho, False, -5.0, 5.0, 3, 6, 120, 5),
    ("hho_small_box", Hho, False, 0.5, 1.0, 2, 4, 60, 8),
    ("abc", Abc, True, -5.0, 5.0, 3, 6, 150, 7),
    ("abc_limit", lambda: Abc(1), True, -2.0, 2.0, 2, 4, 101, 2),
]


def main():
    out = []
    for name, make, adapts, lo, hi, dim, pop, budget, seed in RUNS:
        method = make()
        run, generations = engine_run(method, lo, hi, dim, pop, budget, seed, adapts=adapts)
        out.append("case run/" + name)
        out.append("setup %s %s %d %d %d %d" % (hex_real(lo), hex_real(hi), dim, pop, budget, seed))
        out.append("values " + " ".join(hex_real(v) for v in run.seen))
        out.append("generations %d" % generations)
        # What the case exercises, for the test to insist on.
        counts = getattr(method, "counts", {})
        out.append("covers " + " ".join("%s=%d" % kv for kv in sorted(counts.items())))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "swarm_draws.txt")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
