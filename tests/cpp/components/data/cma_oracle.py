"""Independent model of CMA-ES sampling and update, generation by generation.

Written from the behaviour: the state is created from the best member (mean),
sigma0 or 0.3 (hi - lo) (step size), the identity (covariance) and zero paths;
each generation decomposes C by cyclic Jacobi rotations (eigenvalues sorted
ascending, D = sqrt(max(e, 1e-20))), draws n polar normals per child from the
generator's stream, and samples x = sigma * B (D o z) + m. The update ranks
the children (NaN last, -0 before +0, ties by position), recombines the best
half of the stored steps, clamps the mean into the box (restarting both paths
when it moves or is NaN), updates p_sigma, h_sigma (with (1 - c_sigma)^(2(g+1))
by repeated multiplication), p_c, the covariance (rank one, rank mu,
symmetrised) and sigma. A flat generation (every value equal to the first)
changes nothing.

Run as a script it writes cma_cases.txt beside itself. Format: "case NAME"
opens a case; "setup n lambda lo hi sigma0 master path..." (sigma0 "none"
when unset), then "member f x..." per initial member, then per generation
"gen k", lambda lines "child x...", lambda lines "step y...", "eig_d ...",
"fitness f...", and the state after the update: "mean ...", "sigma s",
n lines "cov ...", "ps ...", "pc ...", "count g". Reals in C99 hexadecimal
form.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "oracle"))
from stream_model import Stream, hex_real, libm, polar  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
NAN = float("nan")


def fitness_key(x):
    if math.isnan(x):
        return 1 << 64
    b = struct.unpack("<Q", struct.pack("<d", x))[0]
    return (~b) & ((1 << 64) - 1) if b >> 63 else b | (1 << 63)


# ------------------------------------------------------------ linear algebra
def jacobi(a):
    n = len(a)
    A = [row[:] for row in a]
    V = [[1.0 if i == j else 0.0 for j in range(n)] for i in range(n)]
    for _ in range(100 if n > 1 else 0):
        off = 0.0
        for p in range(n - 1):
            for q in range(p + 1, n):
                x = A[p][q]
                if abs(x) > 1e-14:
                    theta = (A[q][q] - A[p][p]) / (x + x)
                    if theta >= 0.0:
                        t = 1.0 / (theta + math.sqrt(theta * theta + 1.0))
                    else:
                        t = -1.0 / (math.sqrt(theta * theta + 1.0) - theta)
                    c = 1.0 / math.sqrt(t * t + 1.0)
                    s = t * c
                    for r in range(n):
                        if r in (p, q):
                            continue
                        u, w = A[r][p], A[r][q]
                        A[r][p] = c * u - s * w
                        A[r][q] = c * w + s * u
                        A[p][r] = A[r][p]
                        A[q][r] = A[r][q]
                    P, Q = A[p][p], A[q][q]
                    g = ((s + s) * c) * x
                    A[p][p] = s * s * Q + (c * c * P - g)
                    A[q][q] = c * c * Q + (g + s * s * P)
                    A[p][q] = A[q][p] = 0.0
                    for k in range(n):
                        u, w = V[k][p], V[k][q]
                        V[k][p] = c * u - s * w
                        V[k][q] = s * u + c * w
                off = off + x * x
        if math.sqrt(off) < 1e-12:
            break
    lam = [A[i][i] for i in range(n)]
    idx = sorted(range(n), key=lambda i: lam[i])  # stable
    return [lam[i] for i in idx], [[V[t][idx[m]] for m in range(n)] for t in range(n)]


def mat_vec(m, v):
    out = []
    for row in m:
        acc = 0.0
        for j in range(len(v)):
            acc = row[j] * v[j] + acc
        out.append(acc)
    return out


def rank_one(m, alpha, v):
    for i in range(len(v)):
        h = v[i] * alpha
        for j in range(len(v)):
            m[i][j] = v[j] * h + m[i][j]


# ------------------------------------------------------------------ strategy
def constants(lam, n):
    n = float(n)
    mu = lam // 2
    raw = [libm.log(mu + 0.5) - libm.log(float(i)) for i in range(1, mu + 1)]
    total = 0.0
    for w in raw:
        total = total + w
    w = [r / total for r in raw]
    sq = 0.0
    for x in w:
        sq = sq + x * x
    me = 1.0 / sq
    cs = (me + 2.0) / ((me + n) + 5.0)
    ds = (2.0 * max(0.0, math.sqrt((me - 1.0) / (n + 1.0)) - 1.0) + 1.0) + cs
    cc = (me / n + 4.0) / ((me + me) / n + (n + 4.0))
    c1 = 2.0 / ((n + 1.3) * (n + 1.3) + me)
    cmu = min(1.0 - c1, (2.0 * (1.0 / me + (me - 2.0))) / ((n + 2.0) * (n + 2.0) + me))
    chi = math.sqrt(n) * ((1.0 - 1.0 / (4.0 * n)) + 1.0 / (21.0 * n * n))
    return dict(mu=mu, w=w, me=me, cs=cs, ds=ds, cc=cc, c1=c1, cmu=cmu, chi=chi,
                hth=(2.0 / (n + 1.0) + 1.4) * chi)


def generate(st, pop, fit, rng, lo, hi, sigma0):
    lam, n = len(pop), len(pop[0])
    if "mean" not in st or len(st["mean"]) != n:
        best = min(range(lam), key=lambda i: (fitness_key(fit[i]), i))
        st.update(mean=pop[best][:], sigma=sigma0 if sigma0 is not None else (hi - lo) * 0.3,
                  cov=[[1.0 if i == j else 0.0 for j in range(n)] for i in range(n)],
                  ps=[0.0] * n, pc=[0.0] * n, gen=0)
    e, B = jacobi(st["cov"])
    D = [math.sqrt(max(x, 1e-20)) if not math.isnan(x) else 1e-10 for x in e]
    children, ys = [], []
    for _ in range(lam):
        z = [0.0 + 1.0 * polar(rng) for _ in range(n)]
        y = mat_vec(B, [D[i] * z[i] for i in range(n)])
        children.append([st["sigma"] * y[i] + st["mean"][i] for i in range(n)])
        ys.append(y)
    st.update(B=B, D=D, ys=ys)
    return children


def update(st, fit, lo, hi):
    lam = len(fit)
    if all(f == fit[0] for f in fit):
        return
    n = len(st["mean"])
    k = constants(lam, n)
    order = sorted(range(lam), key=lambda i: fitness_key(fit[i]))
    best = [st["ys"][order[j]] for j in range(k["mu"])]
    yw = [0.0] * n
    for j in range(k["mu"]):
        for i in range(n):
            yw[i] = best[j][i] * k["w"][j] + yw[i]
    sigma = st["sigma"]
    m = [yw[i] * sigma + st["mean"][i] for i in range(n)]
    ps, pc = st["ps"][:], st["pc"][:]
    moved = False
    for i in range(n):
        if math.isnan(m[i]):
            moved = True
        elif m[i] < lo:
            m[i], moved = lo, True
        elif m[i] > hi:
            m[i], moved = hi, True
    if moved:
        ps, pc = [0.0] * n, [0.0] * n
    B, D = st["B"], st["D"]
    u = [0.0] * n
    for r in range(n):
        for i in range(n):
            u[i] = u[i] + B[r][i] * yw[r]
    zw = mat_vec(B, [u[i] / D[i] for i in range(n)])
    rate = math.sqrt(((2.0 - k["cs"]) * k["cs"]) * k["me"])
    ps = [zw[j] * rate + ps[j] * (1.0 - k["cs"]) for j in range(n)]
    norm2 = 0.0
    for x in ps:
        norm2 = norm2 + x * x
    norm = math.sqrt(norm2)
    power = 1.0
    for _ in range(2 * (st["gen"] + 1)):
        power = power * (1.0 - k["cs"])
    hs = 1.0 if norm / math.sqrt(1.0 - power) < k["hth"] else 0.0
    prate = math.sqrt(((2.0 - k["cc"]) * k["cc"]) * k["me"]) * hs
    pc = [yw[j] * prate + pc[j] * (1.0 - k["cc"]) for j in range(n)]
    C = st["cov"]
    C2 = [[C[j][i] * ((1.0 - k["c1"]) - k["cmu"]) for i in range(n)] for j in range(n)]
    rank_one(C2, k["c1"], pc)
    lost = (2.0 - k["cc"]) * ((k["c1"] * (1.0 - hs)) * k["cc"])
    C2 = [[C[j][i] * lost + C2[j][i] for i in range(n)] for j in range(n)]
    for j in range(k["mu"]):
        rank_one(C2, k["w"][j] * k["cmu"], best[j])
    for i in range(n):
        for j in range(i + 1, n):
            C2[i][j] = C2[j][i] = (C2[i][j] + C2[j][i]) * 0.5
    s = sigma * libm.exp((norm / k["chi"] - 1.0) * (k["cs"] / k["ds"]))
    s = min(max(s, 1e-12), 1e12) if not math.isnan(s) else s
    st.update(mean=m, sigma=s, cov=C2, ps=ps, pc=pc, gen=st["gen"] + 1)


# ----------------------------------------------------------------- the cases
def ellipsoid(x):
    return sum((x[i] - 1.0) * (x[i] - 1.0) * (i + 1) for i in range(len(x)))


def run_case(out, name, n, lam, lo, hi, sigma0, master, path, gens, value):
    """`value(x, g, k)` gives the fitness of child k of generation g (g = -1:
    the initial members)."""
    init = Stream(master, (0, 0))
    pop = [[init.f64() * (hi - lo) + lo for _ in range(n)] for _ in range(lam)]
    fit = [value(x, -1, k) for k, x in enumerate(pop)]
    out.append(f"case {name}")
    out.append(f"setup {n} {lam} {hex_real(lo)} {hex_real(hi)} "
               f"{'none' if sigma0 is None else hex_real(sigma0)} {master} " + " ".join(map(str, path)))
    for f, x in zip(fit, pop):
        out.append("member " + " ".join(hex_real(v) for v in [f] + x))
    rng = Stream(master, path)
    st = {}
    for g in range(gens):
        children = generate(st, pop, fit, rng, lo, hi, sigma0)
        out.append(f"gen {g}")
        out += ["child " + " ".join(hex_real(v) for v in c) for c in children]
        out += ["step " + " ".join(hex_real(v) for v in y) for y in st["ys"]]
        out.append("eig_d " + " ".join(hex_real(v) for v in st["D"]))
        fit = [value(c, g, k) for k, c in enumerate(children)]
        out.append("fitness " + " ".join(hex_real(v) for v in fit))
        update(st, fit, lo, hi)
        pop = children
        out.append("mean " + " ".join(hex_real(v) for v in st["mean"]))
        out.append("sigma " + hex_real(st["sigma"]))
        out += ["cov " + " ".join(hex_real(v) for v in row) for row in st["cov"]]
        out.append("ps " + " ".join(hex_real(v) for v in st["ps"]))
        out.append("pc " + " ".join(hex_real(v) for v in st["pc"]))
        out.append(f"count {st['gen']}")


def main():
    out = []
    run_case(out, "ellipsoid", 3, 6, -5.0, 5.0, None, 7, (0, 1), 6, lambda x, g, k: ellipsoid(x))
    # A large step in a small box: the mean leaves it and is clamped back.
    run_case(out, "clamped", 2, 4, 0.0, 1.0, 2.0, 11, (0, 1), 4,
             lambda x, g, k: ellipsoid([v + 2.0 for v in x]))
    # Odd lambda, ties, a NaN and -0 before +0 in the ranking.
    def rough(x, g, k):
        if k == 1:
            return NAN
        if k == 4:
            return -0.0
        return float(round(ellipsoid(x)))
    run_case(out, "ties", 4, 7, -5.0, 5.0, 1.5, 3, (0, 3), 4, rough)
    # A flat generation in the middle leaves the state as it was.
    run_case(out, "flat", 2, 5, -5.0, 5.0, None, 5, (0, 1), 3,
             lambda x, g, k: 4.0 if g == 1 else ellipsoid(x))
    with open(os.path.join(HERE, "cma_cases.txt"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
