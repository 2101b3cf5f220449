"""Independent model of the stateless swarm generators' draws and moves.

Written from the behaviour of grey wolf, whale, harmony search, grasshopper,
sine cosine, Jaya, salp swarm, firefly, flower pollination, the two
teaching-learning phases and the ant lion optimiser, over the model of the
random streams in tests/oracle/stream_model.py. Fitness is ranked with every
NaN after +inf (a NaN never wins); -0 ranks before +0.

Run as a script it writes swarm2_draws.txt beside itself. Format: a line
"case NAME" opens a case; each following line until the next case is one
record, tokens separated by spaces. Reals are written in C99 hexadecimal form
(float.hex), integers in decimal. Records of a case:
  kind NAME                 the generator's registry name
  stream SEED               the generator's stream is (SEED, [0, 1])
  space LO HI N             one float block
  clock BUDGET USED ITER    the evaluator's budget and count, the iteration
  member F X0 X1 ...        one member: its fitness, then its real vector
  child X0 X1 ...           one offspring, in the order returned
  draws K                   raw 64-bit outputs the call consumed
"""
import ctypes
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "oracle"))
from stream_model import Stream, hex_real, libm, sample  # noqa: E402

libm.cos.restype = ctypes.c_double
libm.cos.argtypes = [ctypes.c_double]

NAN = float("nan")
INF = float("inf")
TWO_PI = 6.283185307179586


# ------------------------------------------------------------ fitness order
def key(f):
    if math.isnan(f):
        return (1 << 64) - 1
    bits = struct.unpack("<Q", struct.pack("<d", f))[0]
    return (~bits) & ((1 << 64) - 1) if bits >> 63 else bits | (1 << 63)


def ranked(fit):
    return sorted(range(len(fit)), key=lambda i: key(fit[i]))


def best(fit):
    b = 0
    for i in range(1, len(fit)):
        if key(fit[i]) < key(fit[b]):
            b = i
    return b


def worst(fit):
    w = 0
    for i in range(1, len(fit)):
        if not key(fit[i]) < key(fit[w]):
            w = i
    return w


def worse_than(a, b):
    """a is strictly worse than b: a number beats a NaN."""
    if math.isnan(a):
        return not math.isnan(b)
    return b < a


def progress(budget, used):
    if budget == 0:
        return 0.0
    return min(1.0, used / budget)


# --------------------------------------------------------------- generators
# Each takes (xs, fit, rng, ctx) with ctx = (lo, hi, budget, used, iteration)
# and returns the offspring vectors in the order returned.
def gwo(xs, fit, rng, ctx):
    t = progress(ctx[2], ctx[3])
    a = 2.0 - t * 2.0
    order = ranked(fit)
    leaders = [xs[order[0]], xs[order[1]], xs[order[2]]]
    out = []
    for x in xs:
        y = []
        for d in range(len(xs[0])):
            s = 0.0
            for lead in leaders:
                r1 = rng.f64()
                r2 = rng.f64()
                big_a = r1 * (2.0 * a) - a
                c = 2.0 * r2
                s = s + (lead[d] - abs(c * lead[d] - x[d]) * big_a)
            y.append(s / 3.0)
        out.append(y)
    return out


def woa(xs, fit, rng, ctx):
    t = progress(ctx[2], ctx[3])
    a = 2.0 - (t + t)
    a2 = -1.0 - t
    b = xs[best(fit)]
    n = len(xs)
    out = []
    for x in xs:
        p = rng.f64()
        v = rng.f64()
        y = []
        if p < 0.5:
            big_a = (a + a) * v - a
            c = 2.0 * rng.f64()
            for d in range(len(xs[0])):
                ref = b if abs(big_a) < 1.0 else xs[rng.below(n)]
                y.append(ref[d] - abs(c * ref[d] - x[d]) * big_a)
        else:
            l = (a2 - 1.0) * v + 1.0
            for d in range(len(xs[0])):
                y.append(libm.cos(l * TWO_PI) * (libm.exp(l) * abs(b[d] - x[d])) + b[d])
        out.append(y)
    return out


def hs(xs, fit, rng, ctx):
    lo, hi = ctx[0], ctx[1]
    y = []
    for d in range(len(xs[0])):
        column = [x[d] for x in xs]
        bw = (hi - lo) * 0.01
        if rng.f64() < 0.9:
            v = column[rng.below(len(column))]
            if rng.f64() < 0.3:
                v = v + bw * (2.0 * rng.f64() - 1.0)
        else:
            v = (hi - lo) * rng.f64() + lo
        y.append(v)
    return [y]


def goa(xs, fit, rng, ctx):
    lo, hi = ctx[0], ctx[1]
    t = progress(ctx[2], ctx[3])
    c = 1.0 - t * 0.99999
    h = (hi - lo) * 0.5
    target = xs[best(fit)]
    dim = len(xs[0])
    out = []
    for i, xi in enumerate(xs):
        dist = []
        for xj in xs:
            sq = 0.0
            for d in range(dim):
                sq = sq + (xi[d] - xj[d]) * (xi[d] - xj[d])
            dist.append(libm.sqrt(sq))
        y = []
        for d in range(dim):
            s = 0.0
            for j, xj in enumerate(xs):
                if j == i:
                    continue
                r = 2.0 + math.fmod(dist[j], 2.0)
                force = libm.exp(r / -1.5) * 0.5 - libm.exp(-r)
                s = s + ((force * (h * c)) * (xj[d] - xi[d])) / (dist[j] + 1e-12)
            y.append(s * c + target[d])
        out.append(y)
    return out


def sca(xs, fit, rng, ctx):
    t = progress(ctx[2], ctx[3])
    r1 = (1.0 - t) * 2.0
    p = xs[best(fit)]
    out = []
    for x in xs:
        y = []
        for d in range(len(xs[0])):
            r2 = rng.f64() * TWO_PI
            r3 = 2.0 * rng.f64()
            s = libm.sin(r2) if rng.f64() < 0.5 else libm.cos(r2)
            y.append(abs(r3 * p[d] - x[d]) * (r1 * s) + x[d])
        out.append(y)
    return out


def jaya(xs, fit, rng, ctx):
    b, w = xs[best(fit)], xs[worst(fit)]
    dim = len(xs[0])
    r1, r2 = [], []
    for _ in range(dim):
        r1.append(rng.f64())
        r2.append(rng.f64())
    return [[((b[d] - abs(x[d])) * r1[d] + x[d]) - (w[d] - abs(x[d])) * r2[d] for d in range(dim)]
            for x in xs]


def ssa(xs, fit, rng, ctx):
    lo, hi = ctx[0], ctx[1]
    q = 4.0 * progress(ctx[2], ctx[3])
    h = libm.exp(-(q * q))
    c1 = h + h
    food = xs[best(fit)]
    out = []
    for j, x in enumerate(xs):
        if j < len(xs) // 2:
            y = []
            for d in range(len(xs[0])):
                u2 = rng.f64()
                u3 = rng.f64()
                s = ((hi - lo) * u2 + lo) * c1
                y.append(food[d] + s if u3 < 0.5 else food[d] - s)
        else:
            y = [(x[d] + out[-1][d]) * 0.5 for d in range(len(xs[0]))]
        out.append(y)
    return out


def fa(xs, fit, rng, ctx):
    lo, hi = ctx[0], ctx[1]
    order = ranked(fit)
    sf = [fit[k] for k in order]
    start = [list(xs[k]) for k in order]
    moving = [list(v) for v in start]
    alpha = libm.pow(1.0 / 9000.0, progress(ctx[2], ctx[3])) * 0.5
    dim = len(xs[0])
    n = len(xs)
    for i in range(n):
        for j in range(n):
            r2 = 0.0
            for d in range(dim):
                r2 = r2 + (moving[i][d] - moving[j][d]) ** 2
            if worse_than(sf[i], sf[j]):
                beta = libm.exp(-r2) * 0.8 + 0.2
                for d in range(dim):
                    u = rng.f64()
                    moving[i][d] = (start[j][d] * beta + moving[i][d] * (1.0 - beta)) + ((u - 0.5) * alpha) * (hi - lo)
    return moving


def fpa(xs, fit, rng, ctx):
    b = xs[best(fit)]
    n = len(xs)
    out = []
    for x in xs:
        if rng.f64() > 0.8:
            y = [(x[d] - b[d]) * (0.01 * sample("levy", (1.5,), rng)) + x[d] for d in range(len(x))]
        else:
            eps = rng.f64()
            j = rng.below(n)
            k = rng.below(n)
            while k == j:
                k = rng.below(n)
            y = [(xs[j][d] - xs[k][d]) * eps + x[d] for d in range(len(x))]
        out.append(y)
    return out


def tlbo_teacher(xs, fit, rng, ctx):
    dim = len(xs[0])
    mean = [0.0] * dim
    for x in xs:
        for d in range(dim):
            mean[d] = mean[d] + x[d]
    mean = [m / len(xs) for m in mean]
    teacher = xs[best(fit)]
    out = []
    for x in xs:
        tf = float(rng.below(2) + 1)
        out.append([(teacher[d] - mean[d] * tf) * rng.f64() + x[d] for d in range(dim)])
    return out


def tlbo_learner(xs, fit, rng, ctx):
    n = len(xs)
    out = []
    for i, x in enumerate(xs):
        j = rng.below(n)
        while j == i:
            j = rng.below(n)
        towards = worse_than(fit[i], fit[j])
        y = []
        for d in range(len(x)):
            u = rng.f64()
            y.append(x[d] + u * (xs[j][d] - x[d]) if towards else x[d] + u * (x[d] - xs[j][d]))
        out.append(y)
    return out


def alo_ratio(e):
    if e > 0.95:
        return 1000000.0 * e + 1.0
    if e > 0.9:
        return 100000.0 * e + 1.0
    if e > 0.75:
        return 10000.0 * e + 1.0
    if e > 0.5:
        return 1000.0 * e + 1.0
    if e > 0.1:
        return 100.0 * e + 1.0
    return 1.0


def alo(xs, fit, rng, ctx):
    lo, hi, budget, _, iteration = ctx
    n = len(xs)
    dim = len(xs[0])
    steps = max(1, budget // n)
    at = min(steps, iteration + 1)
    ratio = alo_ratio((iteration + 2) / steps)
    finite = [f for f in fit if not math.isnan(f)]
    m = min(finite) if finite else NAN
    weights = [0.0 if math.isnan(f) else (1.0 / f if m > 0.0 else 1.0 / (f + (1.0 - m))) for f in fit]

    def roulette(u):
        cum = [0.0]
        for w in weights:
            cum.append(cum[-1] + w)
        threshold = u * cum[-1]
        for i in range(n):
            if cum[i + 1] > threshold:
                return i
        return 0

    def walk_around(centre):
        u1 = rng.f64()
        u2 = rng.f64()
        lo_s, hi_s = lo / ratio, hi / ratio
        lower = lo_s if u1 < 0.5 else -lo_s
        upper = hi_s if u2 >= 0.5 else -hi_s
        out = []
        for d in range(dim):
            walk = [0.0]
            for _ in range(steps):
                walk.append(walk[-1] + (1.0 if rng.f64() > 0.5 else -1.0))
            a, b, w = min(walk), max(walk), walk[at]
            c = lower + centre[d]
            top = centre[d] + upper
            out.append(((top - c) * (w - a)) / (b - a) + c)
        return out

    elite = list(xs[best(fit)])
    out = []
    for _ in range(n):
        lion = roulette(rng.f64())
        ra = walk_around(xs[lion])
        re = walk_around(elite)
        out.append([(ra[d] + re[d]) * 0.5 for d in range(dim)])
    return out


METHODS = {
    "gen/gwo": gwo, "gen/woa": woa, "gen/hs": hs, "gen/goa": goa, "gen/sca": sca, "gen/jaya": jaya,
    "gen/ssa": ssa, "gen/fa": fa, "gen/fpa": fpa, "gen/tlbo-teacher": tlbo_teacher,
    "gen/tlbo-learner": tlbo_learner, "gen/alo": alo,
}


# -------------------------------------------------------------------- cases
def population(seed, n, dim, lo, hi, fit=None):
    """n members uniform in [lo, hi]^dim; fitness the sphere unless given."""
    r = Stream(seed, [77])
    xs = [[r.f64() * (hi - lo) + lo for _ in range(dim)] for _ in range(n)]
    if fit is None:
        fit = [sum(v * v for v in x) for x in xs]
    return xs, fit


def cases():
    out = []

    def add(name, kind, seed, lo, hi, xs, fit, budget, used, iteration=0):
        out.append((name, kind, seed, lo, hi, xs, fit, budget, used, iteration))

    spread = [(-5.0, 5.0, 1000, 0), (-5.0, 5.0, 1000, 500), (0.0, 10.0, 1000, 970), (-5.0, 5.0, 0, 0)]
    for kind in METHODS:
        if kind == "gen/alo":
            continue
        short = kind.split("/")[1]
        for k, (lo, hi, budget, used) in enumerate(spread):
            xs, fit = population(31 * k + len(short), 7, 4, lo, hi)
            add(f"{short}_{k}", kind, 100 + k, lo, hi, xs, fit, budget, used)
        # Ties, signed zeros and NaN among the fitness values.
        xs, _ = population(5, 6, 3, -5.0, 5.0)
        add(f"{short}_odd", kind, 9, -5.0, 5.0, xs, [2.0, NAN, -0.0, 0.0, 2.0, -1.5], 1000, 250)
        # The smallest population each accepts.
        small = 1 if kind == "gen/hs" else 3 if kind == "gen/gwo" else 2
        xs, fit = population(6, small, 2, -5.0, 5.0)
        add(f"{short}_small", kind, 10, -5.0, 5.0, xs, fit, 1000, 10)
    # The ant lion: walks of 40 steps (budget 200, n 5), every ratio band of
    # the schedule and the last step, plus NaN and negative fitness values.
    for k, iteration in enumerate([0, 6, 14, 20, 35, 39, 60]):
        xs, fit = population(40 + k, 5, 3, -5.0, 5.0)
        add(f"alo_{iteration}", "gen/alo", 200 + k, -5.0, 5.0, xs, fit, 200, 5 * (iteration + 1), iteration)
    xs, _ = population(50, 5, 2, 0.0, 10.0)
    add("alo_odd", "gen/alo", 300, 0.0, 10.0, xs, [3.0, NAN, -1.0, 0.0, INF], 90, 20, 2)
    xs, fit = population(51, 4, 2, -5.0, 5.0)
    add("alo_short", "gen/alo", 301, -5.0, 5.0, xs, fit, 7, 4, 0)
    return out


def main():
    lines = []
    for name, kind, seed, lo, hi, xs, fit, budget, used, iteration in cases():
        rng = Stream(seed, [0, 1])
        kids = METHODS[kind](xs, fit, rng, (lo, hi, budget, used, iteration))
        lines.append(f"case {name}")
        lines.append(f"kind {kind}")
        lines.append(f"stream {seed}")
        lines.append(f"space {hex_real(lo)} {hex_real(hi)} {len(xs[0])}")
        lines.append(f"clock {budget} {used} {iteration}")
        for f, x in zip(fit, xs):
            lines.append("member " + " ".join(hex_real(v) for v in [f] + list(x)))
        for y in kids:
            lines.append("child " + " ".join(hex_real(v) for v in y))
        lines.append(f"draws {rng.draws}")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "swarm2_draws.txt")
    with open(path, "w") as fh:
        fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
