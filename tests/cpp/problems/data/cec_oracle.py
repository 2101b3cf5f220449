"""Reference values for the CEC 2014, 2017 and 2022 suites (writes cec_oracle.txt).

Three sources, each evaluated at the same points:

- "ioh": the CEC 2022 problems of the `ioh` package (ids 1001..1012), which
  read the same published data files. D = 10 and 20.
- "opfunu": the CEC 2014 and CEC 2017 functions of the `opfunu` package
  (1.0.4). opfunu renumbers CEC 2017 after the withdrawn F2 (its class F{k}
  is the suite's F{k+1}), so each of its classes is given the suite's own
  data files and bias explicitly. D = 10 and 30.
- "model": a plain NumPy transcription of the suites' definitions in this
  repository's own words, term by term, over the files in data/cec. It shares
  no code with the C++ library; it guards the C++ against slips (indices,
  section bounds, working-vector reuse) on every function, including those
  where the peers compute something else.

Which peer rows are expected to differ, and why, is written down in
test_cec_oracle.cpp beside the comparison.

Points per (suite, fid, dim): one near the optimum (the function's first
shift plus uniform noise of +-5), and two uniform in [-100, 100]^D.

Row format: suite fid dim source value x_0 ... x_{D-1} (values as repr()).

    python3 tests/cpp/problems/data/cec_oracle.py      # needs numpy, ioh, opfunu
"""

import inspect
import math
import pathlib
import warnings

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE.parents[3] / "data" / "cec"
OUT = HERE / "cec_oracle.txt"

PI = 3.141592653589793
TWO_PI = 6.283185307179586
E = 2.718281828459045


# ---------------------------------------------------------------------------
# Data files

def floats(suite, name):
    return [float(t) for t in (DATA / suite / name).read_text().split()]


def shift(suite, fid, dim):
    return floats(suite, f"shift_data_{fid}.txt")[:dim]


def comp_shifts(suite, fid, dim, n):
    lines = [l for l in (DATA / suite / f"shift_data_{fid}.txt").read_text().split("\n") if l.strip()]
    return [[float(t) for t in lines[k].split()][:dim] for k in range(n)]


def matrices(suite, fid, dim, n):
    v = floats(suite, f"M_{fid}_D{dim}.txt")
    return [[v[k * dim * dim + i * dim: k * dim * dim + (i + 1) * dim] for i in range(dim)] for k in range(n)]


def shuffles(suite, fid, dim, n):
    v = [int(t) for t in (DATA / suite / f"shuffle_data_{fid}_D{dim}.txt").read_text().split()]
    return [[i - 1 for i in v[k * dim:(k + 1) * dim]] for k in range(n)]


# ---------------------------------------------------------------------------
# Model: base functions (sums from 0 in index order, products from 1)

def ssr(x, o, scale, m, rotate):
    n = min(len(x), len(o))
    y = [(x[i] - o[i]) * scale for i in range(n)]
    if not rotate:
        return y
    out = []
    for row in m:
        s = 0.0
        for j in range(min(len(row), n)):
            s += row[j] * y[j]
        out.append(s)
    return out


def weights(x, shifts, sigma):
    d = float(len(x))
    w = []
    for k, o in enumerate(shifts):
        d2 = 0.0
        for j in range(min(len(o), len(x))):
            t = x[j] - o[j]
            d2 += t * t
        w.append(1e99 if d2 == 0.0 else math.exp(((d2 * -0.5) / d) / (sigma[k] * sigma[k])) * math.sqrt(1.0 / d2))
    if max([0.0] + w) == 0.0:
        return [1.0 / len(w)] * len(w)
    s = 0.0
    for v in w:
        s += v
    return [v / s for v in w]


def elliptic(z):
    d = len(z)
    s = 0.0
    for i, v in enumerate(z):
        s += (math.pow(10.0, (i * 6.0) / (d - 1)) * v) * v
    return s


def bent_cigar(z):
    s = 0.0
    for v in z[1:]:
        s += (v * 1e6) * v
    return z[0] * z[0] + s


def discus(z):
    s = 0.0
    for v in z[1:]:
        s += v * v
    return (1e6 * z[0]) * z[0] + s


def rosenbrock(z):
    s = 0.0
    for i in range(len(z) - 1):
        u, n = z[i] + 1.0, z[i + 1] + 1.0
        s += (u - 1.0) * (u - 1.0) + ((u * u - n) * (u * u - n)) * 100.0
    return s


def ackley(z):
    d = float(len(z))
    a = b = 0.0
    for v in z:
        a += v * v
        b += math.cos(TWO_PI * v)
    return ((E - 20.0 * math.exp(math.sqrt(a / d) * -0.2)) - math.exp(b / d)) + 20.0


def weierstrass(z):
    ak = [0.5 ** k for k in range(21)]
    bk = [(3.0 ** k) * TWO_PI for k in range(21)]
    c = 0.0
    for k in range(21):
        c += ak[k] * math.cos(bk[k] * 0.5)
    s = 0.0
    for v in z:
        inner = 0.0
        for k in range(21):
            inner += ak[k] * math.cos((v + 0.5) * bk[k])
        s += inner
    return s - len(z) * c


def griewank(z):
    s, p = 0.0, 1.0
    for i, v in enumerate(z):
        s += v * v
        p *= math.cos(v / math.sqrt(i + 1.0))
    return (s / 4000.0 + 1.0) - p


def rastrigin(z):
    s = 0.0
    for v in z:
        s += (v * v - 10.0 * math.cos(TWO_PI * v)) + 10.0
    return s


def schwefel(z):
    d = float(len(z))
    s = 0.0
    for v in z:
        t = v + 420.9687462275036
        if t > 500.0:
            r = math.fmod(t, 500.0)
            q = (t - 500.0) / 100.0
            s += -(500.0 - r) * math.sin(math.sqrt(500.0 - r)) + (q * q) / d
        elif t < -500.0:
            r = math.fmod(abs(t), 500.0)
            q = (t + 500.0) / 100.0
            s += -(r - 500.0) * math.sin(math.sqrt(500.0 - r)) + (q * q) / d
        else:
            s += -t * math.sin(math.sqrt(abs(t)))
    return 418.9828872724338 * d + s


def katsuura(z):
    d = float(len(z))
    e = 10.0 / math.pow(d, 1.2)
    c = 10.0 / (d * d)
    p = 1.0
    for i, v in enumerate(z):
        s = 0.0
        for j in range(1, 33):
            t = v * 2.0 ** j
            s += abs(t - math.floor(t + 0.5)) / 2.0 ** j
        p *= math.pow(1.0 + (i + 1) * s, e)
    return p * c - c


def sums_at_minus_one(z):
    r2 = s = 0.0
    for v in z:
        r2 += (v - 1.0) * (v - 1.0)
        s += v - 1.0
    return r2, s


def happycat(z):
    d = float(len(z))
    r2, s = sums_at_minus_one(z)
    return math.pow(abs(r2 - d), 0.25) + (0.5 * r2 + s) / d + 0.5


def hgbat(z):
    d = float(len(z))
    r2, s = sums_at_minus_one(z)
    return math.sqrt(abs(r2 * r2 - s * s)) + (0.5 * r2 + s) / d + 0.5


def grie_rosen(z):
    def t(a, b):
        return (a - 1.0) * (a - 1.0) + (100.0 * (a * a - b)) * (a * a - b)
    s = 0.0
    for i in range(len(z) - 1):
        v = t(z[i] + 1.0, z[i + 1] + 1.0)
        s += ((v * v) / 4000.0 - math.cos(v)) + 1.0
    v = t(z[-1] + 1.0, z[0] + 1.0)
    return ((s + (v * v) / 4000.0) - math.cos(v)) + 1.0


def escaffer6(z):
    def g(s):
        sn = math.sin(math.sqrt(s))
        den = 1.0 + 0.001 * s
        return (sn * sn - 0.5) / (den * den) + 0.5
    s = 0.0
    for i in range(1, len(z)):
        s += g(z[i] * z[i] + z[i - 1] * z[i - 1])
    return g(z[0] * z[0] + z[-1] * z[-1]) + s


def zakharov(z):
    s2 = p = 0.0
    for i, v in enumerate(z):
        s2 += v * v
        p += ((i + 1) * 0.5) * v
    q = p * p
    return q * q + (s2 + q)


def levy(z):
    w = [v * 0.25 + 1.0 for v in z]
    s = 0.0
    for i in range(len(z) - 1):
        sn = math.sin(PI * w[i] + 1.0)
        s += ((w[i] - 1.0) * (w[i] - 1.0)) * (10.0 * (sn * sn) + 1.0)
    s0 = math.sin(PI * w[0])
    sl = math.sin(TWO_PI * w[-1])
    return ((w[-1] - 1.0) * (w[-1] - 1.0)) * (1.0 + sl * sl) + (s + s0 * s0)


def schaffer_f7(y):
    g = 0.0
    for i in range(1, len(y)):
        s = math.sqrt(y[i] * y[i] + y[i - 1] * y[i - 1])
        r = math.sqrt(s)
        u = math.sin(math.pow(s, 0.2) * 50.0)
        g += (u * u) * r + r
    l1 = float(len(y) - 1)
    return (g * g) / (l1 * l1)


def bi_rastrigin(y, o, m):
    n = len(y)
    el = float(n)
    s = 1.0 - 1.0 / (math.sqrt(el + 20.0) * 2.0 - 8.2)
    mu = math.sqrt(5.25 / s)
    t = [-(v + v) if o[i] < 0.0 else (v + v) for i, v in enumerate(y)]
    a = b = c = 0.0
    for v in t:
        a += v * v
    for v in t:
        b += ((v + 2.5) + mu) * ((v + 2.5) + mu)
    bb = s * b + el
    u = ssr(t, [0.0] * n, 1.0, m, True) if m is not None else t
    for v in u:
        c += math.cos(v * TWO_PI)
    best = bb if math.isnan(a) else a if math.isnan(bb) else min(a, bb)
    return (el - c) * 10.0 + best


BASE = {
    "Elliptic": (elliptic, 1.0), "BentCigar": (bent_cigar, 1.0), "Discus": (discus, 1.0),
    "Rosenbrock": (rosenbrock, 0.02048), "Ackley": (ackley, 1.0), "Weierstrass": (weierstrass, 0.005),
    "Griewank": (griewank, 6.0), "Rastrigin": (rastrigin, 0.0512), "Schwefel": (schwefel, 10.0),
    "Katsuura": (katsuura, 0.05), "HappyCat": (happycat, 0.05), "HGBat": (hgbat, 0.05),
    "GrieRosen": (grie_rosen, 0.05), "EScaffer6": (escaffer6, 1.0), "Zakharov": (zakharov, 1.0),
}


def hybrid(sections, y, o):
    d = len(y)
    sizes = [int(math.ceil(p * d)) for p, _ in sections[:-1]]
    sizes.append(d - sum(sizes))
    total, off = 0.0, 0
    for (p, name), size in zip(sections, sizes):
        if name == "SchafferF7Buggy":
            v = schaffer_f7(y[:size])
        elif name == "BiRastriginBuggy":
            v = bi_rastrigin([y[off + i] * 0.1 for i in range(size)], o[:size], None)
        else:
            f, sc = BASE[name]
            v = f([y[off + i] * sc for i in range(size)])
        total += v
        off += size
    return total


def permuted(x, o, m, perm):
    z = ssr(x, o, 1.0, m, True)
    return [z[i] for i in perm]


def weighted_sum(x, shifts, sigma, vals):
    w = weights(x, shifts, sigma)
    v = 0.0
    for k in range(len(vals)):
        v += w[k] * vals[k]
    return v


def composition(x, shifts, mats, comps, sigma, bias):
    vals = []
    for k, (name, rot, lam) in enumerate(comps):
        f, sc = BASE[name]
        vals.append(lam * f(ssr(x, shifts[k], sc, mats[k], rot)) + bias[k])
    return weighted_sum(x, shifts, sigma, vals)


def composition_of_hybrids(x, shifts, mats, perms, hybrids, sigma, bias):
    vals = [hybrid(h, permuted(x, shifts[k], mats[k], perms[k]), shifts[k]) + bias[k]
            for k, h in enumerate(hybrids)]
    return weighted_sum(x, shifts, sigma, vals)


# ---------------------------------------------------------------------------
# Model: the suites' tables

H14 = {
    17: [(0.3, "Schwefel"), (0.3, "Rastrigin"), (0.4, "Elliptic")],
    18: [(0.3, "BentCigar"), (0.3, "HGBat"), (0.4, "Rastrigin")],
    19: [(0.2, "Griewank"), (0.2, "Weierstrass"), (0.3, "Rosenbrock"), (0.3, "EScaffer6")],
    20: [(0.2, "HGBat"), (0.2, "Discus"), (0.3, "GrieRosen"), (0.3, "Rastrigin")],
    21: [(0.1, "EScaffer6"), (0.2, "HGBat"), (0.2, "Rosenbrock"), (0.2, "Schwefel"), (0.3, "Elliptic")],
    22: [(0.1, "Katsuura"), (0.2, "HappyCat"), (0.2, "GrieRosen"), (0.2, "Schwefel"), (0.3, "Ackley")],
}
C14 = {
    23: ([("Rosenbrock", 1, 1.0), ("Elliptic", 1, 1e-6), ("BentCigar", 1, 1e-26), ("Discus", 1, 1e-6),
          ("Elliptic", 0, 1e-6)], [10, 20, 30, 40, 50], [0, 100, 200, 300, 400]),
    24: ([("Schwefel", 0, 1.0), ("Rastrigin", 1, 1.0), ("HGBat", 1, 1.0)], [20, 20, 20], [0, 100, 200]),
    25: ([("Schwefel", 1, 0.25), ("Rastrigin", 1, 1.0), ("Elliptic", 1, 1e-7)], [10, 30, 50], [0, 100, 200]),
    26: ([("Schwefel", 1, 0.25), ("HappyCat", 1, 1.0), ("Elliptic", 1, 1e-7), ("Weierstrass", 1, 2.5),
          ("Griewank", 1, 10.0)], [10] * 5, [0, 100, 200, 300, 400]),
    27: ([("HGBat", 1, 10.0), ("Rastrigin", 1, 10.0), ("Schwefel", 1, 2.5), ("Weierstrass", 1, 25.0),
          ("Elliptic", 1, 1e-6)], [10, 10, 10, 20, 20], [0, 100, 200, 300, 400]),
    28: ([("GrieRosen", 1, 2.5), ("HappyCat", 1, 10.0), ("Schwefel", 1, 2.5), ("EScaffer6", 1, 0.0005),
          ("Elliptic", 1, 1e-6)], [10, 20, 30, 40, 50], [0, 100, 200, 300, 400]),
}
S14 = ["Elliptic", "BentCigar", "Discus", "Rosenbrock", "Ackley", "Weierstrass", "Griewank", "Rastrigin",
       "Rastrigin", "Schwefel", "Schwefel", "Katsuura", "HappyCat", "HGBat", "GrieRosen", "EScaffer6"]


def model_2014(fid, dim, x):
    if fid <= 22:
        o = shift("2014", fid, dim)
        m = matrices("2014", fid, dim, 1)[0]
        if fid <= 16:
            f, sc = BASE[S14[fid - 1]]
            return fid * 100.0 + f(ssr(x, o, sc, m, fid not in (8, 10)))
        perm = shuffles("2014", fid, dim, 1)[0]
        return fid * 100.0 + hybrid(H14[fid], permuted(x, o, m, perm), o)
    if fid <= 28:
        comps, sigma, bias = C14[fid]
        n = len(comps)
        return fid * 100.0 + composition(x, comp_shifts("2014", fid, dim, n), matrices("2014", fid, dim, n),
                                         comps, sigma, bias)
    hyb = [H14[h] for h in ((17, 18, 19) if fid == 29 else (20, 21, 22))]
    return fid * 100.0 + composition_of_hybrids(
        x, comp_shifts("2014", fid, dim, 3), matrices("2014", fid, dim, 3), shuffles("2014", fid, dim, 3),
        hyb, [10, 30, 50], [0, 100, 200])


H17 = {
    11: [(0.2, "Zakharov"), (0.4, "Rosenbrock"), (0.4, "Rastrigin")],
    12: [(0.3, "Elliptic"), (0.3, "Schwefel"), (0.4, "BentCigar")],
    13: [(0.3, "BentCigar"), (0.3, "Rosenbrock"), (0.4, "BiRastriginBuggy")],
    14: [(0.2, "Elliptic"), (0.2, "Ackley"), (0.2, "SchafferF7Buggy"), (0.4, "Rastrigin")],
    15: [(0.2, "BentCigar"), (0.2, "HGBat"), (0.3, "Rastrigin"), (0.3, "Rosenbrock")],
    16: [(0.2, "EScaffer6"), (0.2, "HGBat"), (0.3, "Rosenbrock"), (0.3, "Schwefel")],
    17: [(0.1, "Katsuura"), (0.2, "Ackley"), (0.2, "GrieRosen"), (0.2, "Schwefel"), (0.3, "Rastrigin")],
    18: [(0.2, "Elliptic"), (0.2, "Ackley"), (0.2, "Rastrigin"), (0.2, "HGBat"), (0.2, "Discus")],
    19: [(0.2, "BentCigar"), (0.2, "Rastrigin"), (0.2, "GrieRosen"), (0.2, "Weierstrass"), (0.2, "EScaffer6")],
    20: [(0.1, "HGBat"), (0.1, "Katsuura"), (0.2, "Ackley"), (0.2, "Rastrigin"), (0.2, "Schwefel"),
         (0.2, "SchafferF7Buggy")],
}
C17 = {
    21: ([("Rosenbrock", 1.0), ("Elliptic", 1e-6), ("Rastrigin", 1.0)], [10, 20, 30]),
    22: ([("Rastrigin", 1.0), ("Griewank", 10.0), ("Schwefel", 1.0)], [10, 20, 30]),
    23: ([("Rosenbrock", 1.0), ("Ackley", 10.0), ("Schwefel", 1.0), ("Rastrigin", 1.0)], [10, 20, 30, 40]),
    24: ([("Ackley", 10.0), ("Elliptic", 1e-6), ("Griewank", 10.0), ("Rastrigin", 1.0)], [10, 20, 30, 40]),
    25: ([("Rastrigin", 10.0), ("HappyCat", 1.0), ("Ackley", 10.0), ("Discus", 1e-6), ("Rosenbrock", 1.0)],
         [10, 20, 30, 40, 50]),
    26: ([("EScaffer6", 0.0005), ("Schwefel", 1.0), ("Griewank", 10.0), ("Rosenbrock", 1.0),
          ("Rastrigin", 10.0)], [10, 20, 20, 30, 40]),
    27: ([("HGBat", 10.0), ("Rastrigin", 10.0), ("Schwefel", 2.5), ("BentCigar", 1e-26), ("Elliptic", 1e-6),
          ("EScaffer6", 0.0005)], [10, 20, 30, 40, 50, 60]),
    28: ([("Ackley", 10.0), ("Griewank", 10.0), ("Discus", 1e-6), ("Rosenbrock", 1.0), ("HappyCat", 1.0),
          ("EScaffer6", 0.0005)], [10, 20, 30, 40, 50, 60]),
}


def model_2017(fid, dim, x):
    bias = fid * 100.0
    if fid <= 20:
        o = shift("2017", fid, dim)
        m = matrices("2017", fid, dim, 1)[0]
        if fid == 1:
            return bias + bent_cigar(ssr(x, o, 1.0, m, True))
        if fid == 3:
            return bias + zakharov(ssr(x, o, 1.0, m, True))
        if fid == 4:
            return bias + rosenbrock(ssr(x, o, 0.02048, m, True))
        if fid in (5, 8):
            return bias + rastrigin(ssr(x, o, 0.0512, m, True))
        if fid == 6:
            return bias + schaffer_f7(ssr(x, o, 1.0, m, False))
        if fid == 7:
            return bias + bi_rastrigin(ssr(x, o, 0.1, m, False), o, m)
        if fid == 9:
            return bias + levy([v - 1.0 for v in ssr(x, o, 1.0, m, True)])
        if fid == 10:
            return bias + schwefel(ssr(x, o, 10.0, m, True))
        perm = shuffles("2017", fid, dim, 1)[0]
        return bias + hybrid(H17[fid], permuted(x, o, m, perm), o)
    if fid <= 28:
        comps, sigma = C17[fid]
        n = len(comps)
        return bias + composition(x, comp_shifts("2017", fid, dim, n), matrices("2017", fid, dim, n),
                                  [(c, 1, lam) for c, lam in comps], sigma, [0, 100, 200, 300, 400, 500])
    hyb = [H17[h] for h in ((15, 16, 17) if fid == 29 else (15, 18, 19))]
    return bias + composition_of_hybrids(
        x, comp_shifts("2017", fid, dim, 3), matrices("2017", fid, dim, 3), shuffles("2017", fid, dim, 3),
        hyb, [10, 30, 50], [0, 100, 200])


F22 = [300, 400, 600, 800, 900, 1800, 2000, 2200, 2300, 2400, 2600, 2700]
H22 = {
    6: [(0.4, "BentCigar"), (0.4, "HGBat"), (0.2, "Rastrigin")],
    7: [(0.1, "HGBat"), (0.2, "Katsuura"), (0.2, "Ackley"), (0.2, "Rastrigin"), (0.1, "Schwefel"),
        (0.2, "SchafferF7Buggy")],
    8: [(0.3, "Katsuura"), (0.2, "HappyCat"), (0.2, "GrieRosen"), (0.1, "Schwefel"), (0.2, "Ackley")],
}
C22 = {
    9: ([("Rosenbrock", 1, 1.0), ("Elliptic", 1, 1e-6), ("BentCigar", 1, 1e-26), ("Discus", 1, 1e-6),
         ("Elliptic", 0, 1e-6)], [10, 20, 30, 40, 50], [0, 200, 300, 100, 400]),
    10: ([("Schwefel", 0, 1.0), ("Rastrigin", 1, 1.0), ("HGBat", 1, 1.0)], [20, 10, 10], [0, 200, 100]),
    11: ([("EScaffer6", 1, 0.0005), ("Schwefel", 1, 1.0), ("Griewank", 1, 10.0), ("Rosenbrock", 1, 1.0),
          ("Rastrigin", 1, 10.0)], [20, 20, 30, 30, 20], [0, 200, 300, 400, 200]),
    12: ([("HGBat", 1, 10.0), ("Rastrigin", 1, 10.0), ("Schwefel", 1, 2.5), ("BentCigar", 1, 1e-26),
          ("Elliptic", 1, 1e-6), ("EScaffer6", 1, 0.0005)], [10, 20, 30, 40, 50, 60], [0, 300, 500, 100, 400, 200]),
}


def model_2022(fid, dim, x):
    bias = float(F22[fid - 1])
    if fid <= 8:
        o = shift("2022", fid, dim)
        m = matrices("2022", fid, dim, 1)[0]
        if fid == 1:
            return zakharov(ssr(x, o, 1.0, m, True)) + bias
        if fid == 2:
            return rosenbrock(ssr(x, o, 0.02048, m, True)) + bias
        if fid == 3:
            return schaffer_f7(ssr(x, o, 1.0, m, False)) + bias
        if fid == 4:
            return rastrigin(ssr(x, o, 0.0512, m, True)) + bias
        if fid == 5:
            return levy(ssr(x, o, 1.0, m, True)) + bias
        perm = shuffles("2022", fid, dim, 1)[0]
        return hybrid(H22[fid], permuted(x, o, m, perm), o) + bias
    comps, sigma, b = C22[fid]
    n = len(comps)
    return composition(x, comp_shifts("2022", fid, dim, n), matrices("2022", fid, dim, n), comps, sigma, b) + bias


# ---------------------------------------------------------------------------
# Peers

def opfunu_2014(fid, dim):
    from opfunu.cec_based import cec2014
    return getattr(cec2014, f"F{fid}2014")(ndim=dim).evaluate


def opfunu_2017(fid, dim):
    """The opfunu class that computes the suite's F{fid}, fed the suite's own data."""
    from opfunu.cec_based import cec2017
    cls = getattr(cec2017, f"F{1 if fid == 1 else fid - 1}2017", None)
    if cls is None:
        return None
    kw = dict(ndim=dim, f_shift=f"shift_data_{fid}", f_matrix=f"M_{fid}_D", f_bias=100.0 * fid)
    if "f_shuffle" in inspect.signature(cls.__init__).parameters:
        kw["f_shuffle"] = f"shuffle_data_{fid}_D"
    return cls(**kw).evaluate


def ioh_2022(fid, dim):
    import ioh
    p = getattr(ioh.problem, ioh.problem.CEC2022.problems[1000 + fid])(1, dim)
    return lambda x: float(p(list(x)))


def main():
    warnings.filterwarnings("ignore")
    rng = np.random.default_rng(20240517)
    rows = []

    def emit(suite, fid, dim, source, fn, points):
        for x in points:
            rows.append(f"{suite} {fid} {dim} {source} {float(fn(np.array(x)))!r} "
                        + " ".join(repr(float(v)) for v in x))

    suites = [
        ("2014", list(range(1, 31)), (10, 30), model_2014, opfunu_2014, "opfunu"),
        ("2017", [1] + list(range(3, 31)), (10, 30), model_2017, opfunu_2017, "opfunu"),
        ("2022", list(range(1, 13)), (10, 20), model_2022, ioh_2022, "ioh"),
    ]
    for suite, fids, dims, model, peer, peer_name in suites:
        for fid in fids:
            for dim in dims:
                first = shift(suite, fid, dim)
                points = [[first[i] + rng.uniform(-5, 5) for i in range(dim)]]
                points += [list(rng.uniform(-100, 100, dim)) for _ in range(2)]
                emit(suite, fid, dim, "model", lambda x: model(fid, dim, list(x)), points)
                fn = peer(fid, dim)
                if fn is not None:
                    emit(suite, fid, dim, peer_name, fn, points)
    OUT.write_text("# suite fid dim source value x... (written by cec_oracle.py)\n" + "\n".join(rows) + "\n")
    print(f"wrote {len(rows)} rows to {OUT}")


if __name__ == "__main__":
    main()
