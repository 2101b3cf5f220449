"""Independent model of the BBOB suite, written from its description in NumPy.

It regenerates every instance (the xoshiro256++ streams and polar normals of
tests/oracle/stream_model.py, Gram-Schmidt rotations), evaluates the 24
functions at a few points per instance and writes bbob_oracle.txt beside this
script. The C++ test compares its own
instances and values with that file.

    python3 tests/cpp/problems/data/bbob_oracle.py          # rewrite the file
    python3 tests/cpp/problems/data/bbob_oracle.py --check  # compare only

File format, one record per line, numbers in shortest round-trip form:
    case <fid> <dim> <instance>
    xopt <dim numbers>
    fopt <number>
    point <value> <dim numbers>     (several)
"""

import math
import os
import sys

import numpy as np

SEED_BASE = 24257
TWO_PI = 6.283185307179586

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "bbob_oracle.txt")

sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "oracle"))
from stream_model import Stream, polar  # noqa: E402


# ---------------------------------------------------------------------------
# Instances


def rotation(dim, seed):
    st = Stream(seed, [0])
    rows = [[polar(st) for _ in range(dim)] for _ in range(dim)]
    for i in range(dim):
        r = rows[i]
        for j in range(i):
            d = -0.0
            for c in range(dim):
                d += r[c] * rows[j][c]
            for c in range(dim):
                r[c] = r[c] - rows[j][c] * d
        ss = -0.0
        for c in range(dim):
            ss += r[c] * r[c]
        nrm = math.sqrt(ss)
        rows[i] = [v / nrm for v in r]
    return np.array(rows, dtype=float).reshape(dim, dim)


class Instance:
    def __init__(self, fid, dim, instance):
        self.fid, self.dim, self.instance = fid, dim, instance
        st = Stream(SEED_BASE + fid, [instance])
        xo = []
        for _ in range(dim):
            u = st.f64()
            if fid == 5:
                xo.append(-5.0 if u < 0.5 else 5.0)
            elif fid == 20:
                xo.append(-2.10484373165 if u < 0.5 else 2.10484373165)
            elif fid == 24:
                xo.append(-1.25 if u < 0.5 else 1.25)
            else:
                xo.append(u * 8 - 4)
        self.xopt = np.array(xo)
        self.fopt = st.f64() * 400 - 200
        self.R = rotation(dim, st.u64()) if fid not in (1, 4, 5, 20) else None
        self.Q = rotation(dim, st.u64()) if fid in (6, 7, 13, 15, 16, 17, 18, 23, 24) else None
        if fid in (21, 22):
            n = 101 if fid == 21 else 21
            peaks = [list(xo)]
            for _ in range(1, n):
                peaks.append([st.f64() * 9.8 - 4.9 for _ in range(dim)])
            self.peaks = np.array(peaks)
            self.weights = np.array([10.0] + [(k - 1) * 8 / (n - 2) + 1.1 for k in range(1, n)])
            self.cond = np.array([1000.0] + [1000.0 ** (st.f64() * 2) for _ in range(1, n)])


# ---------------------------------------------------------------------------
# Transformations and functions, one point at a time, vectorised over coordinates


def mv(m, v):
    """m @ v with each entry summed in ascending column order, as the system does;
    a reordered sum would differ in the last bits, which fids like 19 (cosine of
    large arguments) amplify far beyond 1e-12."""
    acc = np.full(m.shape[0], -0.0)
    for j in range(m.shape[1]):
        acc = acc + m[:, j] * v[j]
    return acc


def lam(alpha, n):
    return alpha ** (np.arange(n) * 0.5 / max(n - 1, 1))


def tosz(x):
    x = np.asarray(x, dtype=float)
    out = np.zeros_like(x)
    nz = x != 0
    h = np.log(np.abs(x[nz]))
    pos = x[nz] > 0
    c1 = np.where(pos, 10.0, 5.5)
    c2 = np.where(pos, 7.9, 3.1)
    out[nz] = np.sign(x[nz]) * np.exp(h + 0.049 * (np.sin(c1 * h) + np.sin(c2 * h)))
    return out


def tasy(x, beta):
    n = len(x)
    e = 1 + beta * np.arange(n) / max(n - 1, 1) * np.sqrt(np.maximum(x, 0))
    return np.where(x > 0, np.abs(x) ** e, x)


def fpen(x):
    return float(np.sum(np.maximum(np.abs(x) - 5, 0) ** 2))


def rastrigin(z):
    return 10 * (len(z) - np.sum(np.cos(TWO_PI * z))) + np.sum(z * z)


def rosen(w):
    return np.sum((w[:-1] - 1) ** 2 + 100 * (w[:-1] ** 2 - w[1:]) ** 2)


def ellipsoid(z):
    n = len(z)
    return np.sum(1e6 ** (np.arange(n) / max(n - 1, 1)) * z * z)


def evaluate(ins, x):
    fid, D = ins.fid, ins.dim
    x = np.asarray(x, dtype=float)
    xo, R, Q = ins.xopt, ins.R, ins.Q
    s = x - xo
    i = np.arange(D)
    den = max(D - 1, 1)
    if fid == 1:
        v = np.sum(s * s)
    elif fid == 2:
        v = ellipsoid(mv(R, s))
    elif fid == 3:
        v = rastrigin(mv(R, s))
    elif fid == 4:
        z = tosz(s)
        f = np.where((z > 0) & (i % 2 == 0), 10.0, 1.0)
        p = z * 10 ** (i * 0.5 / den) * f
        v = rastrigin(p) + 100 * fpen(x)
    elif fid == 5:
        sig = 10 ** (i / den) * np.sign(xo)
        w = np.where(x * xo < 25, x, xo)
        v = np.sum(5 * np.abs(sig) - sig * w)
    elif fid in (6, 13):
        z = mv(Q, lam(10, D) * mv(R, s))
        if fid == 6:
            sig = np.where(z * xo > 0, 100.0, 1.0)
            v = tosz([np.sum((sig * z) ** 2)])[0] ** 0.9
        else:
            v = z[0] ** 2 + 100 * np.sqrt(np.sum(z[1:] ** 2))
    elif fid == 7:
        zh = lam(10, D) * mv(R, s)
        zt = np.where(np.abs(zh) > 0.5, np.floor(zh + 0.5), np.floor(zh * 10 + 0.5) / 10)
        z = mv(Q, zt)
        v = 0.1 * max(abs(zh[0]) / 1e4, np.sum(10 ** (2 * i / den) * z * z)) + fpen(x)
    elif fid == 8:
        v = rosen(mv(R, s) + 1)
    elif fid in (9, 19):
        w = max(math.sqrt(D) / 8, 1) * mv(R, s) + 1
        if fid == 9:
            v = rosen(w)
        else:
            t = (w[:-1] - 1) ** 2 + 100 * (w[:-1] ** 2 - w[1:]) ** 2
            v = 10 / (D - 1) * np.sum(t / 4000 - np.cos(t)) + 10
    elif fid == 10:
        v = ellipsoid(tosz(mv(R, s)))
    elif fid == 11:
        z = tosz(mv(R, s))
        v = 1e6 * z[0] ** 2 + np.sum(z[1:] ** 2)
    elif fid == 12:
        z = mv(R, tasy(mv(R, s), 0.5))
        v = z[0] ** 2 + 1e6 * np.sum(z[1:] ** 2)
    elif fid == 14:
        z = mv(R, s)
        v = math.sqrt(np.sum(np.abs(z) ** (2 + 4 * i / den)))
    elif fid == 15:
        z = mv(R, lam(10, D) * mv(Q, tasy(tosz(mv(R, s)), 0.2)))
        v = rastrigin(z)
    elif fid == 16:
        z = mv(R, lam(0.01, D) * mv(Q, tosz(mv(R, s))))
        k = np.arange(12)
        terms = 0.5**k * np.cos(TWO_PI * 3.0**k * (z[:, None] + 0.5))
        b = np.sum(terms) / D + (2 - 2.0**-11)
        v = 10 * b**3 + 10 / D * fpen(x)
    elif fid in (17, 18):
        z = lam(10 if fid == 17 else 1000, D) * mv(Q, tasy(mv(R, s), 0.5))
        q = np.sqrt(z[:-1] ** 2 + z[1:] ** 2)
        v = (np.sum(np.sqrt(q) * (1 + np.sin(50 * q**0.2) ** 2)) / (D - 1)) ** 2 + 10 * fpen(x)
    elif fid == 20:
        xh = 2 * np.sign(xo) * x
        t = 2 * np.abs(xo)
        zh = xh.copy()
        zh[1:] = xh[1:] + 0.25 * (xh[:-1] - t[:-1])
        z = 100 * (lam(10, D) * (zh - t) + t)
        v = -np.sum(z * np.sin(np.sqrt(np.abs(z)))) / (100 * D) + 4.189828872724339 + 100 * fpen(z / 100)
    elif fid in (21, 22):
        best = -np.inf
        for y, w, c in zip(ins.peaks, ins.weights, ins.cond):
            r = mv(R, x - y)
            e = np.sum(c ** (i * 0.5 / den) * r * r)
            g = w * math.exp(-e / c**0.25 / (2 * D))
            best = max(best, g)
        v = tosz([10 - best])[0] ** 2 + fpen(x)
    elif fid == 23:
        z = mv(Q, lam(100, D) * mv(R, s))
        j = 2.0 ** np.arange(1, 33)
        m = z[:, None] * j
        a = np.sum(np.abs(m - np.sign(m) * np.floor(np.abs(m) + 0.5)) / j, axis=1)
        prod = np.prod((1 + (i + 1) * a) ** (10 / D**1.2))
        v = 10 / D**2 * (prod - 1) + fpen(x)
    elif fid == 24:
        xh = 2 * np.sign(xo) * x
        z = mv(Q, lam(100, D) * mv(R, xh - 2.5))
        sigma = 1 - 1 / (2 * math.sqrt(D + 20) - 8.2)
        mu1 = -math.sqrt(5.25 / sigma)
        a = np.sum((xh - 2.5) ** 2)
        b = D + sigma * np.sum((xh - mu1) ** 2)
        v = min(a, b) + 10 * (D - np.sum(np.cos(TWO_PI * z))) + 1e4 * fpen(x)
    else:
        raise ValueError(fid)
    return float(v) + ins.fopt


# ---------------------------------------------------------------------------
# The cases

DIMS = (2, 3, 5, 10, 20, 40)


def cases():
    for fid in range(1, 25):
        for dim in DIMS:
            yield fid, dim, 1
        yield fid, 5, 0
        yield fid, 10, 123456


def points(ins, rng):
    d = ins.dim
    pts = [ins.xopt.copy()]
    pts += [rng.uniform(-5, 5, d) for _ in range(2)]
    pts.append(np.clip(ins.xopt + 0.01 * rng.standard_normal(d), -5, 5))
    pts += [rng.uniform(-8, 8, d) for _ in range(2)]
    return pts


def generate():
    rng = np.random.default_rng(20261214)
    out = []
    for fid, dim, inst in cases():
        ins = Instance(fid, dim, inst)
        out.append(f"case {fid} {dim} {inst}")
        out.append("xopt " + " ".join(repr(float(v)) for v in ins.xopt))
        out.append(f"fopt {ins.fopt!r}")
        for p in points(ins, rng):
            out.append(f"point {evaluate(ins, p)!r} " + " ".join(repr(float(v)) for v in p))
    return out


def read(path=DATA):
    """The committed records as (fid, dim, inst, xopt, fopt, [(value, point)])."""
    recs = []
    with open(path) as fh:
        for line in fh:
            tag, *rest = line.split()
            if tag == "case":
                recs.append([int(rest[0]), int(rest[1]), int(rest[2]), None, None, []])
            elif tag == "xopt":
                recs[-1][3] = [float(v) for v in rest]
            elif tag == "fopt":
                recs[-1][4] = float(rest[0])
            elif tag == "point":
                recs[-1][5].append((float(rest[0]), [float(v) for v in rest[1:]]))
    return recs


def main():
    lines = generate()
    if "--check" in sys.argv:
        old = open(DATA).read().splitlines()
        bad = sum(1 for a, b in zip(lines, old) if a != b) + abs(len(lines) - len(old))
        print(f"{bad} differing lines")
        return 1 if bad else 0
    tmp = DATA + ".tmp"
    with open(tmp, "w") as fh:
        fh.write("\n".join(lines) + "\n")
    os.replace(tmp, DATA)
    print(f"wrote {DATA}: {len(lines)} lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
