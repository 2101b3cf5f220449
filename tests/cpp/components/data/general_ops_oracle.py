"""Independent model of the general operators' draws.

Written from the behaviour of the uniform sampler, clamp repair, step
mutation, the Metropolis rule and the (mu+lambda), one-to-one and generational
replacers, and of the run loop's stream layout (initialiser (run, 0), stage-0
generator (run, 1), replacer (run, 2), boundary (run, 1000)), over the model
of the random streams and step-size distributions in
tests/oracle/stream_model.py.

Run as a script it writes general_ops_draws.txt beside itself. Format: a line
"case NAME" opens a case; each following line until the next case is one
record, tokens separated by spaces. Reals are written in C99 hexadecimal form
(float.hex), integers in decimal.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "oracle"))
from stream_model import MASK, Stream, hex_real, libm, sample, shuffle  # noqa: E402

NAN = float("nan")
INF = float("inf")


def draw(dist, rng):
    """One draw of a distribution written as (kind, parameters...)."""
    return sample(dist[0], dist[1:], rng)


# ------------------------------------------------------------- operators
# A space is a list of tuples: ("float", lo, hi, n), ("int", lo, hi, n),
# ("cat", k, n), ("perm", n), ("bin", n).
def sample_genotype(space, rng):
    g = []
    for blk in space:
        kind = blk[0]
        if kind == "float":
            lo, hi, n = blk[1], blk[2], blk[3]
            g.append(("float", [rng.f64() * (hi - lo) + lo for _ in range(n)]))
        elif kind == "int":
            lo, hi, n = blk[1], blk[2], blk[3]
            span = (hi - lo + 1) & MASK
            vals = []
            for _ in range(n):
                r = rng.below(span)
                v = (lo + r) & MASK
                vals.append(v - (1 << 64) if v >= 1 << 63 else v)
            g.append(("int", vals))
        elif kind == "cat":
            g.append(("cat", [rng.below(blk[1]) for _ in range(blk[2])]))
        elif kind == "perm":
            g.append(("perm", shuffle(blk[1], rng)))
        elif kind == "bin":
            g.append(("bin", [1 if rng.f64() < 0.5 else 0 for _ in range(blk[1])]))
    return g


def clamp(g, space):
    out = []
    for (kind, vals), blk in zip(g, space):
        if kind in ("float", "int"):
            lo, hi = blk[1], blk[2]
            vals = [lo if x < lo else hi if x > hi else x for x in vals]
        out.append((kind, list(vals)))
    return out


def step_children(pop, dist, rate, rng):
    kids = []
    for g in pop:
        child = []
        for kind, vals in g:
            vals = list(vals)
            if kind == "float":
                for i in range(len(vals)):
                    u = rng.f64()
                    if rate > u:
                        vals[i] = draw(dist, rng) + vals[i]
            child.append((kind, vals))
        kids.append(child)
    return kids


def metropolis_temperature(iteration, t0, alpha):
    k = iteration & 0xFFFFFFFF
    if k >= 1 << 31:
        k -= 1 << 32
    n = abs(k)
    r = alpha if n & 1 else 1.0
    b = alpha
    while True:
        n >>= 1
        if n == 0:
            break
        b = b * b
        if n & 1:
            r = r * b
    p = 1.0 / r if k < 0 else r
    t = p * t0
    return t if t > 1e-12 else 1e-12


def metropolis(fit, kids, kid_fit, iteration, t0, alpha, rng):
    """Returns (new fitness list, new members, accepted flags)."""
    t = metropolis_temperature(iteration, t0, alpha)
    fit = list(fit)
    kids_out = [None] * len(fit)
    accepted = []
    for i in range(min(len(kids), len(kid_fit))):
        if i >= len(fit):
            break
        f = kid_fit[i]
        old = fit[i]
        if math.isnan(old) and not math.isnan(f):
            ok = True  # any number displaces a NaN member, no draw
        else:
            delta = f - old
            if delta < 0:
                ok = True
            else:
                u = rng.f64()
                ok = u < libm.exp((-delta) / t)
        if ok:
            fit[i] = f
            kids_out[i] = kids[i]
        accepted.append(ok)
    return fit, kids_out, accepted


def sort_key(f):
    # Total order with every NaN last; -0 before +0.
    if math.isnan(f):
        return (1, 0)
    bits = struct.unpack("<q", struct.pack("<d", f))[0]
    if bits < 0:
        bits ^= (1 << 63) - 1
    return (0, bits)


def mu_plus_lambda(pop, fit, kids, kid_fit):
    mu = len(pop)
    merged = list(zip(pop, fit)) + list(zip(kids, kid_fit))
    merged.sort(key=lambda e: sort_key(e[1]))  # stable
    merged = merged[:mu]
    return [m[0] for m in merged], [m[1] for m in merged]


def sphere(g):
    acc = 0.0
    for kind, vals in g:
        for x in vals:
            acc = acc + x * x
    return acc


# ----------------------------------------------------------------- output
def genotype_tokens(g):
    out = []
    for kind, vals in g:
        out.append(kind)
        out.append(str(len(vals)))
        out.extend(hex_real(v) if kind == "float" else str(v) for v in vals)
    return " ".join(out)


MIXED = [("float", -5.0, 5.0, 3), ("int", -3, 3, 4), ("cat", 5, 3), ("perm", 6),
         ("bin", 7), ("float", 0.0, 1.0, 0), ("perm", 1), ("int", -(1 << 62), 1 << 62, 2),
         ("float", 1e-3, 2e-3, 2), ("perm", 0)]

STEP_SPACE = [("float", -5.0, 5.0, 2), ("float", -1.0, 1.0, 3)]

DISTS = {
    "uniform": ("uniform",),
    "gaussian": ("gaussian", 0.0, 0.1),
    "cauchy": ("cauchy", 0.0, 0.5),
    "levy": ("levy", 1.5),
    "student_t": ("student_t", 3.0),
    "student_t_small": ("student_t", 1.0),
    "laplace": ("laplace", 0.2, 0.3),
}


def case_uniform(out):
    for seed in (0, 42, 2**63 + 5):
        rng = Stream(seed, [0, 0])
        out.append("case uniform/%d" % seed)
        for _ in range(4):
            out.append(genotype_tokens(sample_genotype(MIXED, rng)))
        out.append("after %d" % rng.u64())


def case_step(out):
    for name, dist in DISTS.items():
        for rate in (1.0, 0.5, 0.0):
            init = Stream(7, [0, 0])
            pop = [sample_genotype(STEP_SPACE, init) for _ in range(3)]
            rng = Stream(7, [0, 1])
            kids = step_children(pop, dist, rate, rng)
            out.append("case step/%s/%s" % (name, hex_real(rate)))
            for k in kids:
                out.append(genotype_tokens(k))
            out.append("after %d" % rng.u64())


METRO_CASES = [
    # name, member fitness, child fitness, iteration, t0, alpha
    ("first", [1.0, 2.0, 3.0, 4.0], [1.5, 1.0, 3.0, 4.2], 0, 1.0, 0.995),
    ("cool", [0.0, 0.0, 0.0, 0.0, 0.0], [1e-3, 1e-2, 0.1, 1.0, 0.5], 400, 1.0, 0.995),
    ("hot", [0.0, 0.0, 0.0], [5.0, 10.0, 20.0], 3, 100.0, 0.9),
    ("frozen", [0.0, 0.0], [1e-9, 0.0], 6000, 1.0, 0.995),
    ("negative_k", [0.0, 0.0, 0.0], [0.5, 1.0, 2.0], 0xFFFFFFFF, 1.0, 0.5),
    ("wrapped_k", [0.0, 0.0, 0.0], [0.5, 1.0, 2.0], (1 << 32) + 3, 1.0, 0.5),
    ("tiny_t0", [0.0, 0.0], [1e-13, -0.0], 0, 1e-20, 0.5),
    ("nan_and_inf", [NAN, 1.0, INF, NAN, INF, 2.0], [3.0, NAN, 5.0, NAN, INF, -INF], 1, 1.0, 0.9),
    ("surplus", [1.0, 1.0], [2.0, 0.5, 0.0, 0.0], 10, 2.0, 0.9),
    ("fewer", [1.0, 1.0, 1.0], [1.2], 17, 1.0, 0.8),
    ("long_run", [0.0] * 6, [1e-4, 1e-3, 1e-2, 2e-2, 5e-2, 0.1], 2500, 1.0, 0.999),
]


def case_metropolis(out):
    for name, fit, kid_fit, it, t0, alpha in METRO_CASES:
        rng = Stream(11, [0, 2])
        kids = [[("float", [float(j)])] for j in range(len(kid_fit))]
        new_fit, _, acc = metropolis(fit, kids, kid_fit, it, t0, alpha, rng)
        out.append("case metropolis/%s" % name)
        out.append("params %d %s %s" % (it, hex_real(t0), hex_real(alpha)))
        out.append("temperature " + hex_real(metropolis_temperature(it, t0, alpha)))
        out.append("members " + " ".join(hex_real(f) for f in fit))
        out.append("children " + " ".join(hex_real(f) for f in kid_fit))
        out.append("result " + " ".join(hex_real(f) for f in new_fit))
        out.append("accepted " + " ".join("1" if a else "0" for a in acc))
        out.append("after %d" % rng.u64())


# Run-loop level: the values a sphere receives during the first generations.
def run_values(space, pop_size, gens, generate, replace, seed=3, run=0):
    init = Stream(seed, [run, 0])
    gen_rng = Stream(seed, [run, 1])
    rep_rng = Stream(seed, [run, 2])
    pop = [sample_genotype(space, init) for _ in range(pop_size)]
    fit = [sphere(g) for g in pop]
    values = list(fit)
    for it in range(gens):
        kids = [clamp(k, space) for k in generate(pop, fit, gen_rng)]
        kid_fit = [sphere(k) for k in kids]
        values.extend(kid_fit)
        pop, fit = replace(pop, fit, kids, kid_fit, it, rep_rng)
    return values


def case_runs(out):
    space = [("float", -5.0, 5.0, 4)]

    def uniform_gen(pop, fit, rng):
        return [sample_genotype(space, rng) for _ in pop]

    def generational(pop, fit, kids, kid_fit, it, rng):
        return kids, kid_fit

    def one_to_one(pop, fit, kids, kid_fit, it, rng):
        pop, fit = list(pop), list(fit)
        for i, (k, f) in enumerate(zip(kids, kid_fit)):
            if i < len(pop) and f < fit[i]:
                pop[i], fit[i] = k, f
        return pop, fit

    def worst_if_better(pop, fit, kids, kid_fit, it, rng):
        pop, fit = list(pop), list(fit)
        for k, f in zip(kids, kid_fit):
            w = 0
            for j in range(1, len(fit)):
                a, b = fit[j], fit[w]
                if (math.isnan(a) and not math.isnan(b)) or a > b:
                    w = j
            if (math.isnan(fit[w]) and not math.isnan(f)) or f < fit[w]:
                pop[w], fit[w] = k, f
        return pop, fit

    def plus(pop, fit, kids, kid_fit, it, rng):
        return mu_plus_lambda(pop, fit, kids, kid_fit)

    def sa(pop, fit, kids, kid_fit, it, rng):
        new_fit, new_kids, acc = metropolis(fit, kids, kid_fit, it, 1.0, 0.995, rng)
        pop = [new_kids[i] if i < len(acc) and acc[i] else pop[i] for i in range(len(pop))]
        return pop, new_fit

    rows = [("random_search", 6, 3, uniform_gen, generational),
            ("random_search_greedy", 6, 3, uniform_gen, one_to_one),
            ("random_search_worst", 6, 3, uniform_gen, worst_if_better)]
    for name, dist in DISTS.items():
        rows.append(("es/" + name, 5, 4,
                     lambda pop, fit, rng, d=dist: step_children(pop, d, 1.0, rng), plus))
    rows.append(("sa", 1, 30,
                 lambda pop, fit, rng: step_children(pop, ("gaussian", 0.0, 0.5), 1.0, rng), sa))
    for name, size, gens, gen, rep in rows:
        out.append("case run/%s" % name)
        out.append(" ".join(hex_real(v) for v in run_values(space, size, gens, gen, rep)))


def main():
    out = []
    case_uniform(out)
    case_step(out)
    case_metropolis(out)
    case_runs(out)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "general_ops_draws.txt")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
