#!/usr/bin/env python3
"""Independent model of the genetic operators, written from their behaviour
description, that produces ga_cases.txt: seeded calls of every genetic
generator (and the permutation initialiser) with the children they must give
and the next raw draw of the stream afterwards. The streams themselves come
from the shared model in tests/oracle/stream_model.py.

Run: python3 ga_oracle.py > ga_cases.txt

Format, one item per line, tokens separated by spaces:
  case <label> <component> <seed>          stream: master seed, empty path
  params <count> (<key> <u|f> <value>)*    u: JSON integer, f: JSON float
  subs <count>, then per line: <kind> <count> (<key> <u|f> <value>)*
  space <count>, then per line: float lo hi n | int lo hi n | cat k n | perm n | bin n
  pop <count>, then per line: <fitness> <values of every block in order>
  children <count>, then per line: <values of every block in order>
  next <u64>
  end
Reals are written with float.hex (nan, inf included).
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "oracle"))
from stream_model import Stream, hex_real, libm, shuffle  # noqa: E402

cpow = libm.pow


def clamp(x, lo, hi):
    assert lo <= hi
    if x < lo:
        return lo
    if x > hi:
        return hi
    return x


def tournament(fit, k, rng):
    # A later draw replaces the incumbent when strictly lower; NaN never
    # wins: any number replaces a NaN incumbent, a NaN replaces nothing.
    n = len(fit)
    best = rng.below(n)
    for _ in range(k - 1):
        c = rng.below(n)
        if (fit[best] != fit[best] and fit[c] == fit[c]) or fit[c] < fit[best]:
            best = c
    return best


def pick_pair(fit, k, rng):
    a = tournament(fit, k, rng)
    b = tournament(fit, k, rng)
    return a, b


def breed_pairs(count, make_pair):
    out = []
    while len(out) < count:
        c1, c2 = make_pair()
        out.append(c1)
        if len(out) < count:
            out.append(c2)
    return out


def crossover_only(cross):
    """A generator that breeds tournament winners through `cross` alone."""

    def generate(pop, fit, block, prm, rng):
        k, pc = prm.get("tournament_k", 2), prm.get("p_c", 0.9)

        def pair():
            a, b = pick_pair(fit, k, rng)
            c1, c2 = cross(pop[a][0], pop[b][0], pc, rng)
            return [c1], [c2]

        return breed_pairs(len(pop), pair)

    return generate


# ---- real-coded GA

def ga_real(pop, fit, block, prm, rng):
    _, lo, hi, n = block
    k = prm.get("tournament_k", 2)
    pc = prm.get("p_c", 0.9)
    pm = prm.get("pm_per_gene", 1.0 / n)
    eta_c = prm.get("eta_c", 15.0)
    eta_m = prm.get("eta_m", 20.0)
    span = hi - lo
    if not pop:
        return []

    def mutate(c):
        for j in range(len(c)):
            if not (rng.f64() < pm):
                continue
            u = rng.f64()
            y = clamp(c[j], lo, hi)
            if u <= 0.5:
                d = (y - lo) / span
                v = cpow(1.0 - d, eta_m + 1.0) * (1.0 - 2.0 * u) + 2.0 * u
                dq = cpow(v, 1.0 / (eta_m + 1.0)) - 1.0
            else:
                d = (hi - y) / span
                v = cpow(1.0 - d, eta_m + 1.0) * (2.0 * u - 1.0) + 2.0 * (1.0 - u)
                dq = 1.0 - cpow(v, 1.0 / (eta_m + 1.0))
            c[j] = clamp(y + dq * span, lo, hi)

    def pair():
        a, b = pick_pair(fit, k, rng)
        x1, x2 = pop[a][0], pop[b][0]
        c1, c2 = list(x1), list(x2)
        if rng.f64() < pc and n > 0:
            for i in range(n):
                u = rng.f64()
                base = 2.0 * u if u <= 0.5 else 1.0 / (2.0 * (1.0 - u))
                beta = cpow(base, 1.0 / (eta_c + 1.0))
                c1[i] = 0.5 * ((1.0 + beta) * x1[i] + (1.0 - beta) * x2[i])
                c2[i] = 0.5 * ((1.0 - beta) * x1[i] + (1.0 + beta) * x2[i])
        mutate(c1)
        mutate(c2)
        return [c1], [c2]

    return breed_pairs(len(pop), pair)


# ---- binary

def two_point(a, b, pc, rng):
    if rng.f64() > pc:
        return list(a), list(b)
    L = len(a)
    lo = hi = 0
    if L >= 2:
        t1 = min(int(math.floor(rng.f64() * L)), L - 1)
        t2 = min(int(math.floor(rng.f64() * L)), L - 1)
        lo, hi = min(t1, t2), max(t1, t2)
    c1 = [b[i] if lo <= i < hi else a[i] for i in range(L)]
    c2 = [a[i] if lo <= i < hi else b[i] for i in range(L)]
    return c1, c2


def flip_bits(bits, pm, rng):
    return [1 - x if rng.f64() <= pm else x for x in bits]


bin_2pt = crossover_only(two_point)


def bit_flip(pop, fit, block, prm, rng):
    pm = prm.get("p_m", 1.0 / block[1])
    return [[flip_bits(g[0], pm, rng)] for g in pop]


def ga_bin(pop, fit, block, prm, rng):
    k, pc = prm.get("tournament_k", 2), prm.get("p_c", 0.9)
    pm = prm.get("p_m", 1.0 / block[1])

    def pair():
        a, b = pick_pair(fit, k, rng)
        c1, c2 = two_point(pop[a][0], pop[b][0], pc, rng)
        c1 = flip_bits(c1, pm, rng)
        c2 = flip_bits(c2, pm, rng)
        return [c1], [c2]

    return breed_pairs(len(pop), pair)


# ---- categorical

def uniform_cross(a, b, pc, rng):
    if rng.f64() > pc:
        return list(a), list(b)
    c1, c2 = [], []
    for i in range(len(a)):
        if rng.f64() < 0.5:
            c1.append(b[i]); c2.append(a[i])
        else:
            c1.append(a[i]); c2.append(b[i])
    return c1, c2


def reset_genes(genes, pm, k, rng):
    out = []
    for g in genes:
        if rng.f64() < pm:
            g = rng.below(k)
        out.append(g)
    return out


cat_ux = crossover_only(uniform_cross)


def cat_reset(pop, fit, block, prm, rng):
    _, kc, n = block
    pm = prm.get("p_m", 1.0 / n)
    return [[reset_genes(g[0], pm, kc, rng)] for g in pop]


def ga_cat(pop, fit, block, prm, rng):
    _, kc, n = block
    k, pc = prm.get("tournament_k", 2), prm.get("p_c", 0.9)
    pm = prm.get("p_m", 1.0 / n)

    def pair():
        a, b = pick_pair(fit, k, rng)
        c1, c2 = uniform_cross(pop[a][0], pop[b][0], pc, rng)
        return [reset_genes(c1, pm, kc, rng)], [reset_genes(c2, pm, kc, rng)]

    return breed_pairs(len(pop), pair)


# ---- integer: bounded SBX and polynomial mutation on reals, rounded back

def bounded_sbx(x1, x2, lo, hi, eta, pc, rng):
    if rng.f64() > pc:
        return list(x1), list(x2)
    c1, c2 = [], []
    for i in range(len(x1)):
        y1, y2 = x1[i], x2[i]
        if rng.f64() > 0.5 or abs(y1 - y2) <= 1e-14:
            c1.append(y1); c2.append(y2)
            continue
        l, h = lo[i], hi[i]
        assert l <= h
        ymin, ymax = min(y1, y2), max(y1, y2)
        span = ymax - ymin
        u = rng.f64()
        beta1 = 1.0 + 2.0 * (ymin - l) / span
        alpha1 = 2.0 - cpow(beta1, -(eta + 1.0))
        beta2 = 1.0 + 2.0 * (h - ymax) / span
        alpha2 = 2.0 - cpow(beta2, -(eta + 1.0))

        def bq(alpha):
            if u <= 1.0 / alpha:
                return cpow(u * alpha, 1.0 / (eta + 1.0))
            return cpow(1.0 / (2.0 - u * alpha), 1.0 / (eta + 1.0))

        z1 = clamp(0.5 * ((y1 + y2) - bq(alpha1) * span), l, h)
        z2 = clamp(0.5 * ((y1 + y2) + bq(alpha2) * span), l, h)
        if rng.f64() <= 0.5:
            c1.append(z2); c2.append(z1)
        else:
            c1.append(z1); c2.append(z2)
    return c1, c2


def bounded_pm(x, lo, hi, eta, pm, rng):
    x = list(x)
    for i in range(len(x)):
        if rng.f64() > pm:
            continue
        l, h = lo[i], hi[i]
        d = h - l
        u = rng.f64()
        y = clamp(x[i], l, h)
        if u <= 0.5:
            xy = 1.0 - (y - l) / d
            val = 2.0 * u + (1.0 - 2.0 * u) * cpow(xy, eta + 1.0)
            dq = cpow(val, 1.0 / (eta + 1.0)) - 1.0
        else:
            xy = 1.0 - (h - y) / d
            val = 2.0 * (1.0 - u) + 2.0 * (u - 0.5) * cpow(xy, eta + 1.0)
            dq = 1.0 - cpow(val, 1.0 / (eta + 1.0))
        x[i] = clamp(y + dq * d, l, h)
    return x


def to_int(r):
    if r != r:
        return 0
    if r >= 2.0 ** 63:
        return (1 << 63) - 1
    if r < -(2.0 ** 63):
        return -(1 << 63)
    return int(round(r))  # Python rounds float halves to even


def int_setup(block, prm):
    _, lo, hi, n = block
    return [float(lo)] * n, [float(hi)] * n


def int_sbx(pop, fit, block, prm, rng):
    k, pc, eta_c = prm.get("tournament_k", 2), prm.get("p_c", 0.9), prm.get("eta_c", 15.0)
    lo, hi = int_setup(block, prm)

    def pair():
        a, b = pick_pair(fit, k, rng)
        r1, r2 = bounded_sbx([float(v) for v in pop[a][0]], [float(v) for v in pop[b][0]], lo, hi,
                             eta_c, pc, rng)
        return [[to_int(v) for v in r1]], [[to_int(v) for v in r2]]

    return breed_pairs(len(pop), pair)


def int_pm(pop, fit, block, prm, rng):
    eta_m, pm = prm.get("eta_m", 20.0), prm.get("p_m", 1.0 / block[3])
    lo, hi = int_setup(block, prm)
    return [[[to_int(v) for v in bounded_pm([float(v) for v in g[0]], lo, hi, eta_m, pm, rng)]]
            for g in pop]


def ga_int(pop, fit, block, prm, rng):
    k, pc = prm.get("tournament_k", 2), prm.get("p_c", 0.9)
    eta_c, eta_m = prm.get("eta_c", 15.0), prm.get("eta_m", 20.0)
    pm = prm.get("p_m", 1.0 / block[3])
    lo, hi = int_setup(block, prm)

    def pair():
        a, b = pick_pair(fit, k, rng)
        r1, r2 = bounded_sbx([float(v) for v in pop[a][0]], [float(v) for v in pop[b][0]], lo, hi,
                             eta_c, pc, rng)
        c1 = [to_int(v) for v in r1]
        c2 = [to_int(v) for v in r2]
        c1 = [to_int(v) for v in bounded_pm([float(v) for v in c1], lo, hi, eta_m, pm, rng)]
        c2 = [to_int(v) for v in bounded_pm([float(v) for v in c2], lo, hi, eta_m, pm, rng)]
        return [c1], [c2]

    return breed_pairs(len(pop), pair)


# ---- permutations

def order_child(s, f, lo, hi):
    n = len(s)
    child = [None] * n
    child[lo:hi + 1] = s[lo:hi + 1]
    seg = set(s[lo:hi + 1])
    rest = [g for g in f if g not in seg]
    order = list(range(hi + 1, n)) + list(range(0, lo))
    for pos, g in zip(order, rest):
        child[pos] = g
    assert None not in child
    return child


def distinct_cuts(n, rng):
    a = rng.below(n)
    b = rng.below(n)
    while b == a:
        b = rng.below(n)
    return min(a, b), max(a, b)


def swap_once(p, n, pm, rng):
    p = list(p)
    if rng.f64() < pm:
        i = rng.below(n)
        j = rng.below(n)
        while j == i:
            j = rng.below(n)
        p[i], p[j] = p[j], p[i]
    return p


def ox(pop, fit, block, prm, rng):
    k, pc = prm.get("tournament_k", 2), prm.get("p_c", 0.8)

    def pair():
        a, b = pick_pair(fit, k, rng)
        x1, x2 = pop[a][0], pop[b][0]
        if rng.f64() < pc:
            lo, hi = distinct_cuts(len(x1), rng)
            return [order_child(x1, x2, lo, hi)], [order_child(x2, x1, lo, hi)]
        return [list(x1)], [list(x2)]

    return breed_pairs(len(pop), pair)


def perm_swap(pop, fit, block, prm, rng):
    n = block[1]
    pm = prm.get("p_m", 1.0 / n)
    return [[swap_once(g[0], n, pm, rng)] for g in pop]


def ga_perm(pop, fit, block, prm, rng):
    n = block[1]
    k, pc = prm.get("tournament_k", 2), prm.get("p_c", 0.8)
    pm = prm.get("p_m", 1.0 / n)

    def pair():
        a, b = pick_pair(fit, k, rng)
        x1, x2 = pop[a][0], pop[b][0]
        if rng.f64() < pc:
            lo, hi = distinct_cuts(n, rng)
            c1, c2 = order_child(x1, x2, lo, hi), order_child(x2, x1, lo, hi)
        else:
            c1, c2 = list(x1), list(x2)
        return [swap_once(c1, n, pm, rng)], [swap_once(c2, n, pm, rng)]

    return breed_pairs(len(pop), pair)


GENERATORS = {
    "gen/ga-real": ga_real, "gen/bin-2pt": bin_2pt, "gen/bit-flip": bit_flip, "gen/ga-bin": ga_bin,
    "gen/cat-ux": cat_ux, "gen/cat-reset": cat_reset, "gen/ga-cat": ga_cat,
    "gen/int-sbx": int_sbx, "gen/int-pm": int_pm, "gen/ga-int": ga_int,
    "gen/ox": ox, "gen/perm-swap": perm_swap, "gen/ga-perm": ga_perm,
}


def compound(pop, fit, blocks, subs, rng):
    per_block = []
    for b, (kind, prm) in enumerate(subs):
        sub_pop = [[g[b]] for g in pop]
        per_block.append(GENERATORS[kind](sub_pop, fit, blocks[b], prm, rng))
    return [[per_block[b][i][0] for b in range(len(blocks))] for i in range(len(pop))]


def perm_init(count, blocks, rng):
    return [[shuffle(b[1], rng) for b in blocks] for _ in range(count)]


# ---- output

fmt_real = hex_real


def fmt_block(block, values):
    if block[0] == "float":
        return " ".join(fmt_real(v) for v in values)
    return " ".join(str(int(v)) for v in values)


def fmt_params(prm):
    toks = []
    for key, v in prm.items():
        if isinstance(v, int):
            toks += [key, "u", str(v)]
        else:
            toks += [key, "f", fmt_real(v)]
    return f"{len(prm)} " + " ".join(toks) if prm else "0"


def fmt_space_line(b):
    if b[0] == "float":
        return f"float {fmt_real(b[1])} {fmt_real(b[2])} {b[3]}"
    if b[0] == "int":
        return f"int {b[1]} {b[2]} {b[3]}"
    if b[0] == "cat":
        return f"cat {b[1]} {b[2]}"
    return f"{b[0]} {b[1]}"


def random_values(b, r):
    if b[0] == "float":
        # Spread slightly past the bounds now and then: crossover children do.
        return [r.uniform(b[1], b[2]) for _ in range(b[3])]
    if b[0] == "int":
        return [r.randint(b[1], b[2]) for _ in range(b[3])]
    if b[0] == "cat":
        return [r.randrange(b[1]) for _ in range(b[2])]
    if b[0] == "perm":
        p = list(range(b[1]))
        r.shuffle(p)
        return p
    return [r.randrange(2) for _ in range(b[1])]


def emit(label, component, seed, blocks, pop, fit, prm=None, subs=None, count=None):
    prm = prm or {}
    rng = Stream(seed)
    if component == "gen/compound":
        kids = compound(pop, fit, blocks, subs, rng)
    elif component == "init/perm-random":
        kids = perm_init(count, blocks, rng)
    else:
        kids = GENERATORS[component](pop, fit, blocks[0], prm, rng)
    lines = [f"case {label} {component} {seed}", f"params {fmt_params(prm)}"]
    subs = subs or []
    lines.append(f"subs {len(subs)}")
    for kind, sp in subs:
        lines.append(f"{kind} {fmt_params(sp)}")
    lines.append(f"space {len(blocks)}")
    lines += [fmt_space_line(b) for b in blocks]
    lines.append(f"pop {len(pop)}")
    for g, f in zip(pop, fit):
        lines.append(" ".join([fmt_real(f)] + [fmt_block(b, g[i]) for i, b in enumerate(blocks)]).rstrip())
    lines.append(f"children {len(kids)}")
    for g in kids:
        lines.append(" ".join(fmt_block(b, g[i]) for i, b in enumerate(blocks)).rstrip())
    lines.append(f"next {rng.u64()}")
    lines.append("end")
    print("\n".join(lines))


def make_pop(blocks, size, r, fitness=None):
    pop = [[random_values(b, r) for b in blocks] for _ in range(size)]
    fit = fitness if fitness is not None else [float(r.randint(0, 9)) for _ in range(size)]
    return pop, fit


def main():
    r = random.Random(20260614)
    nan = float("nan")
    fl = ("float", -5.0, 5.0, 4)
    cases = [
        ("real_odd_default", "gen/ga-real", 11, [fl], 5, {}),
        ("real_wide_spread", "gen/ga-real", 12, [("float", 0.0, 1.0, 6)], 6,
         {"eta_c": 0.5, "pm_per_gene": 0.7, "tournament_k": 3}),
        ("real_no_cross", "gen/ga-real", 13, [fl], 4, {"p_c": 0.0, "pm_per_gene": 1.0}),
        ("real_one_member", "gen/ga-real", 14, [fl], 1, {"eta_m": 3.5}),
        ("bin2pt_odd", "gen/bin-2pt", 21, [("bin", 10)], 5, {}),
        ("bin2pt_two_bits", "gen/bin-2pt", 22, [("bin", 2)], 6, {"p_c": 1.0}),
        ("bin2pt_one_bit", "gen/bin-2pt", 23, [("bin", 1)], 3, {"tournament_k": 1}),
        ("bitflip_default", "gen/bit-flip", 24, [("bin", 8)], 3, {}),
        ("bitflip_all", "gen/bit-flip", 25, [("bin", 5)], 2, {"p_m": 1.0}),
        ("gabin_odd", "gen/ga-bin", 26, [("bin", 16)], 7, {"tournament_k": 3, "p_m": 0.2}),
        ("catux_odd", "gen/cat-ux", 31, [("cat", 4, 6)], 5, {}),
        ("catreset_half", "gen/cat-reset", 32, [("cat", 3, 5)], 4, {"p_m": 0.5}),
        ("gacat_odd", "gen/ga-cat", 33, [("cat", 5, 8)], 5, {"p_c": 0.6}),
        ("gacat_k1", "gen/ga-cat", 34, [("cat", 1, 3)], 3, {"p_m": 1.0}),
        ("intsbx_odd", "gen/int-sbx", 41, [("int", -10, 10, 6)], 5, {"p_c": 1.0}),
        ("intpm_dense", "gen/int-pm", 42, [("int", 0, 100, 5)], 4, {"p_m": 0.6, "eta_m": 2.5}),
        ("gaint_odd", "gen/ga-int", 43, [("int", -50, 50, 8)], 7, {"eta_c": 1.5, "p_m": 0.4}),
        ("gaint_huge", "gen/ga-int", 44, [("int", -(1 << 62), 1 << 62, 4)], 5, {"p_c": 1.0, "p_m": 0.5}),
        ("ox_odd", "gen/ox", 51, [("perm", 7)], 5, {}),
        ("ox_two", "gen/ox", 52, [("perm", 2)], 4, {"p_c": 1.0}),
        ("permswap_all", "gen/perm-swap", 53, [("perm", 6)], 4, {"p_m": 1.0}),
        ("permswap_default", "gen/perm-swap", 54, [("perm", 10)], 6, {}),
        ("gaperm_odd", "gen/ga-perm", 55, [("perm", 9)], 5, {"p_m": 0.5, "tournament_k": 4}),
    ]
    for label, comp, seed, blocks, size, prm in cases:
        pop, fit = make_pop(blocks, size, r)
        emit(label, comp, seed, blocks, pop, fit, prm)

    # Tournaments with NaN and tied fitness values.
    pop, _ = make_pop([("bin", 6)], 5, r)
    emit("bin2pt_nan_ties", "gen/bin-2pt", 27, [("bin", 6)], pop, [nan, 1.0, 1.0, nan, 0.5],
         {"tournament_k": 3})
    # Equal parents and parents on the bounds.
    ib = ("int", -3, 3, 5)
    pop = [[[-3, -3, 3, 3, 0]], [[-3, 3, -3, 3, 0]], [[0, 0, 0, 0, 0]], [[-3, -3, 3, 3, 0]]]
    emit("intsbx_bounds", "gen/int-sbx", 45, [ib], pop, [1.0, 1.0, 2.0, 0.0], {"p_c": 1.0, "eta_c": 0.5})

    mixed = [("float", -1.0, 2.0, 3), ("int", -20, 20, 4)]
    pop, fit = make_pop(mixed, 5, r)
    emit("compound_float_int", "gen/compound", 61, mixed, pop, fit,
         subs=[("gen/ga-real", {"eta_c": 10.0}), ("gen/ga-int", {})])
    mixed = [("bin", 7), ("cat", 3, 4), ("perm", 5)]
    pop, fit = make_pop(mixed, 4, r)
    emit("compound_bin_cat_perm", "gen/compound", 62, mixed, pop, fit,
         subs=[("gen/ga-bin", {"p_m": 0.3}), ("gen/ga-cat", {}), ("gen/ga-perm", {"p_c": 1.0})])

    emit("perm_init_one", "init/perm-random", 71, [("perm", 5)], [], [], count=3)
    emit("perm_init_two_blocks", "init/perm-random", 72, [("perm", 3), ("perm", 4)], [], [], count=2)


if __name__ == "__main__":
    main()
