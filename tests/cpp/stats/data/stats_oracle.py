"""Reference values for the statistics tests (tests/cpp/stats).

Two kinds of reference are written to stats_oracle.txt, one record a line:

* Published packages used as independent oracles: scipy.stats (Friedman,
  Wilcoxon, Mann-Whitney U for Cliff's delta, Kolmogorov-Smirnov, the
  Studentized range), statsmodels (Holm), scikit-posthocs (the pairwise
  Holm-Wilcoxon table), baycomp (Bayesian signed-rank, in distribution) and
  choix (Plackett-Luce maximum likelihood).
* Models written from the behaviour for the seeded operations, whose results
  are fixed bit for bit by their stream: the Bayesian signed-rank test and the
  Plackett-Luce Gibbs sampler, on the stream model of tests/oracle; and for
  the special functions behind the Friedman p-value (ln Gamma and the
  regularised incomplete gamma function), whose operation order fixes their
  last bits.

A record is a kind followed by key=value fields; lists are comma-separated,
reals in C99 hexadecimal form so that they read back exactly.

Run: python3 stats_oracle.py [out_path]   (about a minute; baycomp dominates)
"""
import itertools
import os
import sys

import baycomp
import choix
import numpy as np
import scikit_posthocs as sp
import scipy.special
import scipy.stats as ss
from statsmodels.stats.multitest import multipletests

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "oracle"))
from stream_model import MASK, PI, Stream, gamma_variate, libm  # noqa: E402


def hx(v):
    return float(v).hex()


def reals(vs):
    return ",".join(hx(v) for v in vs)


def ints(vs):
    return ",".join(str(int(v)) for v in vs)


class Out:
    def __init__(self):
        self.lines = []

    def add(self, kind, **fields):
        parts = [kind]
        for key, value in fields.items():
            parts.append(f"{key}={value}")
        self.lines.append(" ".join(parts))


# ------------------------------------------------------------------ Friedman
def friedman_cases(out, rng):
    # No ties within a row: scipy's tie correction is then 1 and the
    # statistic is the plain Friedman chi-square (scipy wants k >= 3).
    for n, k in [(2, 3), (5, 3), (10, 4), (24, 10), (40, 7), (7, 20)]:
        m = np.array([rng.permutation(k) + rng.random() for _ in range(n)], dtype=float)
        m = m * rng.uniform(0.5, 3.0)
        stat, p = ss.friedmanchisquare(*m.T)
        out.add("friedman", cols=k, values=reals(m.ravel()), statistic=hx(stat), p=hx(p))


# ---------------------------------------------------------------------- Holm
def holm_cases(out, rng):
    families = [
        [0.01, 0.04, 0.03],
        [0.5, 0.6],
        [0.02, 0.02],
        [0.001, 0.2, 0.001, 0.03, 0.5, 0.04, 0.9],
        list(rng.random(25) ** 3),
        list(rng.random(45) * 0.1),
        [1.0, 0.0, 0.3, 0.3, 0.3, 1e-12],
    ]
    for p in families:
        adj = multipletests(p, method="holm")[1]
        out.add("holm", p=reals(p), adjusted=reals(adj))


# ------------------------------------------------------------------ Wilcoxon
def mean_gap(x, y):
    """|W - mean of W+| for the Pratt ranking, the quantity where the two
    continuity corrections part ways."""
    d = np.asarray(x) - np.asarray(y)
    r = ss.rankdata(np.abs(d))
    w_plus = r[d > 0].sum()
    w_minus = r[d < 0].sum()
    n, z0 = len(d), int((d == 0).sum())
    mean = (n * (n + 1) - z0 * (z0 + 1)) / 4.0
    return abs(min(w_plus, w_minus) - mean)


def wilcoxon_cases(out, rng):
    cases = []
    # Exact-eligible: no zeros, no ties, n <= 25.
    for n in (1, 5, 9, 16, 25):
        x = rng.normal(size=n)
        y = x + rng.normal(0.3, 1.0, size=n)
        cases.append((x, y, "exact"))
    # Normal approximation: more than 25 pairs, ties, zeros.
    for n in (26, 40, 100):
        x = rng.normal(size=n)
        cases.append((x, x + rng.normal(0.2, 1.0, size=n), "approx"))
    x = np.round(rng.normal(size=30) * 3)
    cases.append((x, np.round(x + rng.normal(0.5, 2.0, size=30)), "approx"))  # ties and zeros
    x = np.arange(12, dtype=float)
    cases.append((x, x - np.array([0, 0, 1, -1, 2, 2, -2, 3, 3, 3, -4, 5.0]), "approx"))
    cases.append(([1, 2, 3, 4, 5, 6, 7, 8], [1, 0, 5, 0, 0, 0, 0, 0], "approx"))
    cases.append(([1, 2, 3, 4, 5, 6], [2, 1, 4, 3, 6, 5], "approx"))
    for x, y, method in cases:
        res = ss.wilcoxon(x, y, zero_method="pratt", correction=True, method=method)
        z = getattr(res, "zstatistic", float("nan"))
        out.add("wilcoxon", x=reals(x), y=reals(y), method=method, w=hx(res.statistic),
                p=hx(res.pvalue), z=hx(z), mean_gap=hx(mean_gap(x, y)))


# ------------------------------------------------------------ Cliff's delta
def cliffs_cases(out, rng):
    cases = [
        (rng.normal(size=13), rng.normal(0.4, 1.0, size=7)),
        (np.round(rng.normal(size=40)), np.round(rng.normal(0.2, 1.0, size=55))),  # many ties
        ([3.0, 4.0], [1.0, 2.0]),
        ([1.0, 1.0], [1.0]),
        ([0.0, -0.0, 1.0], [-0.0, 2.0]),
    ]
    for x, y in cases:
        u1 = ss.mannwhitneyu(x, y, alternative="two-sided", method="asymptotic").statistic
        nm = len(x) * len(y)
        out.add("cliffs", x=reals(x), y=reals(y), delta=hx((2.0 * u1 - nm) / nm))


# ---------------------------------------------------------- Kolmogorov-Smirnov
def ks_cases(out, rng):
    samples = [
        [0.1, 0.3, 0.5, 0.7, 0.9],
        [0.01, 0.02, 0.03, 0.04, 0.05],
        list(rng.random(12)),
        list(rng.random(200)),
        list(rng.random(1000) ** 1.1),
        list(rng.beta(2.0, 2.0, size=60)),
    ]
    for x in samples:
        res = ss.kstest(x, "uniform")
        n = len(x)
        lam = (0.11 / np.sqrt(n) + (0.12 + np.sqrt(n))) * res.statistic
        out.add("ks", x=reals(x), d=hx(res.statistic), p_series=hx(scipy.special.kolmogorov(lam)),
                p_scipy=hx(res.pvalue))


# ------------------------------------------------------------- Nemenyi table
def nemenyi_cases(out):
    for k in range(2, 21):
        q = ss.studentized_range.ppf(0.95, k, np.inf) / np.sqrt(2.0)
        out.add("nemenyi", k=k, q_exact=hx(q))


# ------------------------------------------ pairwise Holm-Wilcoxon (posthocs)
def posthoc_cases(out, rng):
    # 20 problems without ties: exact on both sides.
    m = rng.normal(size=(20, 5)) + np.array([0.0, 0.1, 0.6, 0.7, 1.5])
    # 30 problems with rounding ties and zeros: the normal approximation.
    t = np.round(rng.normal(size=(30, 4)) * 2 + np.array([0.0, 0.5, 0.5, 1.5]))
    for mat, method, zero, corr in [(m, "exact", "wilcox", False), (t, "approx", "pratt", True)]:
        cols = [mat[:, c] for c in range(mat.shape[1])]
        table = sp.posthoc_wilcoxon(cols, method=method, zero_method=zero, correction=corr,
                                    p_adjust="holm").to_numpy()
        k = mat.shape[1]
        upper = [table[i, j] for i, j in itertools.combinations(range(k), 2)]
        gaps = [mean_gap(mat[:, i], mat[:, j]) for i, j in itertools.combinations(range(k), 2)]
        out.add("posthoc", cols=k, method=method, values=reals(mat.ravel()), adjusted=reals(upper),
                mean_gaps=reals(gaps))


# ------------------------------------------ Bayesian signed-rank (baycomp)
BAYCOMP_SAMPLES = 200_000


def baycomp_cases(out, rng):
    x = rng.normal(size=24)
    cases = [
        (x, x + rng.normal(0.15, 0.5, size=24), 0.1),
        (x, x + rng.normal(-0.05, 0.3, size=24), 0.05),
        (x[:10], x[:10] + rng.normal(0.0, 1.0, size=10), 0.0),
        (x[:15], x[:15] + rng.normal(0.02, 0.05, size=15), 0.1),
    ]
    for a, b, rope in cases:
        # baycomp takes the differences the other way round (its left region
        # is where the second sample is better), and puts a prior weight of 1
        # on the pseudo-observation only when asked (its default is 0.5).
        probs = baycomp.SignedRankTest.probs(a, b, rope=rope, prior=1.0, nsamples=BAYCOMP_SAMPLES,
                                             random_state=1)
        if rope == 0.0:
            bc_left, bc_right = probs
            bc_rope = 0.0
        else:
            bc_left, bc_rope, bc_right = probs
        out.add("baycomp", x=reals(a), y=reals(b), rope=hx(rope), samples=BAYCOMP_SAMPLES,
                p_left=hx(bc_right), p_rope=hx(bc_rope), p_right=hx(bc_left))


# ------------------------------------------------ Plackett-Luce MLE (choix)
def pl_cases(out, rng):
    cases = []
    for k, r in [(3, 12), (5, 40), (8, 60)]:
        worth = rng.gamma(2.0, 1.0, size=k)
        rankings = []
        for _ in range(r):
            left = list(range(k))
            order = []
            while left:
                w = np.array([worth[i] for i in left])
                pick = rng.choice(len(left), p=w / w.sum())
                order.append(left.pop(pick))
            rankings.append(order)
        cases.append((k, rankings))
    cases.append((3, [[0, 1, 2], [1, 2, 0], [2, 0, 1], [0, 2, 1]]))
    for k, rankings in cases:
        params = choix.mm_rankings(k, [tuple(r) for r in rankings], max_iter=100000, tol=1e-14)
        worths = np.exp(params - params.max())
        worths = worths / worths.sum()
        out.add("pl", k=k, rankings=ints(itertools.chain(*rankings)), worths=reals(worths))


# ------------------------------- seeded operations on the stream model
def signed_rank_model(x, y, rope, samples, seed):
    """Win counts of the Bayesian signed-rank test, draw by draw."""
    z = [0.0] + [a - b for a, b in zip(x, y)]
    n1 = len(z)
    rng = Stream(seed, (0,))
    wins = [0, 0, 0]
    for _ in range(samples):
        e = []
        s = 0.0
        for _k in range(n1):
            ek = -libm.log(max(rng.f64(), 1e-300))
            e.append(ek)
            s += ek
        w = [ek / s for ek in e]
        left = mid = right = 0.0
        for i in range(n1):
            for j in range(i, n1):
                a = (z[i] + z[j]) * 0.5
                wt = w[i] * w[i] if i == j else (w[i] + w[i]) * w[j]
                if a < -rope:
                    left += wt
                elif a > rope:
                    right += wt
                else:
                    mid += wt
        top = max(left, mid, right)
        wins[0 if left == top else (1 if mid == top else 2)] += 1
    return wins


def signed_rank_model_large(x, y, rope, samples, seed):
    """The same for many pairs, with NumPy: each region's mass is a running
    (sequential) sum over the pairs in row-major order, adding +0.0 for the
    pairs of other regions, which changes no bit of a non-negative sum."""
    z = np.concatenate([[0.0], np.asarray(x) - np.asarray(y)])
    n1 = len(z)
    iu = np.triu_indices(n1)
    avg = ((z[:, None] + z[None, :]) * 0.5)[iu]
    regions = [avg < -rope, avg > rope]
    regions.insert(1, ~(regions[0] | regions[1]))
    rng = Stream(seed, (0,))
    wins = [0, 0, 0]
    for _ in range(samples):
        e = np.array([-libm.log(max(rng.f64(), 1e-300)) for _ in range(n1)])
        s = 0.0
        for ek in e:
            s += ek
        w = e / s
        wt = (w + w)[:, None] * w[None, :]
        wt[np.diag_indices(n1)] = w * w
        wt = wt[iu]
        masses = [np.cumsum(np.where(r, wt, 0.0))[-1] for r in regions]
        top = max(masses)
        wins[0 if masses[0] == top else (1 if masses[1] == top else 2)] += 1
    return wins


def signed_rank_cases(out, rng):
    x = rng.normal(size=9)
    cases = [
        (list(x), list(x + rng.normal(0.1, 0.6, size=9)), 0.1, 400, 7),
        (list(x[:5]), list(x[:5] + rng.normal(0.0, 1.0, size=5)), 0.0, 300, 2**64 - 1),
        ([1.0, 2.0, 3.0], [1.5, 1.0, 3.25], 0.3, 200, 0),
        ([2.0], [1.0], 0.0, 100, 11),
    ]
    for a, b, rope, samples, seed in cases:
        wins = signed_rank_model(a, b, rope, samples, seed)
        out.add("bsr", x=reals(a), y=reals(b), rope=hx(rope), samples=samples, seed=seed,
                wins=ints(wins))
    # Enough pairs that the regions are worked out row by row.
    a = rng.normal(size=3000)
    b = a + rng.normal(0.0, 1.0, size=3000)
    wins = signed_rank_model_large(a, b, 0.02, 12, 5)
    out.add("bsr", x=reals(a), y=reals(b), rope=hx(0.02), samples=12, seed=5, wins=ints(wins))


def gibbs_model(rankings, k, samples, burn_in, seed):
    """bayesian_plackett_luce, sweep by sweep."""
    w = [0.0] * k
    for r in rankings:
        for t in range(k - 1):
            w[r[t]] += 1.0
    rng = Stream(seed, (0,))
    lam = [1.0 / k] * k
    recorded = [[] for _ in range(k)]
    best_count = [0] * k
    for sweep in range(burn_in + samples):
        rate = [1.0] * k
        for r in rankings:
            suffix = [0.0] * (k + 1)
            for j in range(k - 1, -1, -1):
                suffix[j] = suffix[j + 1] + lam[r[j]]
            for t in range(k - 1):
                q = libm.log(1.0 - rng.f64()) / suffix[t]
                for p in range(t, k):
                    rate[r[p]] = rate[r[p]] - q
        new = [gamma_variate(rng, w[i] + 1.0) / rate[i] for i in range(k)]
        if sweep >= burn_in:
            total = -0.0
            for v in new:
                total += v
            best, best_i = float("-inf"), 0
            for i in range(k):
                v = new[i] / total
                recorded[i].append(v)
                if v > best:
                    best, best_i = v, i
            best_count[best_i] += 1
        lam = new
    mean, lo, hi, p_best = [], [], [], []
    n = samples

    def index(f):
        c = int(np.ceil(f * n))
        return min(n - 1, max(c, 1) - 1)

    for i in range(k):
        vals = sorted(recorded[i])
        s = -0.0
        for v in vals:
            s += v
        mean.append(s / n)
        lo.append(vals[index(0.025)])
        hi.append(vals[index(0.975)])
        p_best.append(best_count[i] / n)
    return mean, lo, hi, p_best


def gibbs_cases(out):
    cases = [
        (3, [[0, 1, 2], [0, 2, 1], [1, 0, 2], [0, 1, 2]], 60, 10, 1),
        (4, [[3, 1, 0, 2], [1, 3, 2, 0], [3, 1, 2, 0]], 41, 0, 2**64 - 1),
        (2, [[0, 1]], 1, 5, 9),
        (5, [[4, 3, 2, 1, 0], [4, 2, 3, 1, 0], [3, 4, 2, 0, 1], [4, 3, 1, 2, 0], [2, 4, 3, 1, 0]],
         120, 30, 3),
    ]
    for k, rankings, samples, burn_in, seed in cases:
        mean, lo, hi, p_best = gibbs_model(rankings, k, samples, burn_in, seed)
        out.add("bpl", k=k, rankings=ints(itertools.chain(*rankings)), samples=samples,
                burn_in=burn_in, seed=seed, mean=reals(mean), lo=reals(lo), hi=reals(hi),
                p_best=reals(p_best))


def gamma_cases(out):
    for shape, seed in [(1.0, 1), (2.5, 2), (0.5, 3), (17.0, 4)]:
        rng = Stream(seed, (0,))
        vals = [gamma_variate(rng, shape) for _ in range(50)]
        out.add("gamma", shape=hx(shape), seed=seed, values=reals(vals), draws=rng.draws)


# ------------------------------------------------------- special functions
LN_PI = 1.1447298858494002
HALF_LN_2PI = 0.9189385332046727
LANCZOS_G7 = [0.99999999999980993, 676.5203681218851, -1259.1392167224028, 771.32342877765313,
              -176.61502916214059, 12.507343278686905, -0.13857109526572012,
              9.9843695780195716e-6, 1.5056327351493116e-7]


def ln_gamma_model(x):
    """ln Gamma: reflection below 0.5, else Lanczos (g = 7, 9 terms), every
    operation in its stated order."""
    if not x > 0.0:
        return float("nan")
    if x < 0.5:
        return LN_PI - libm.log(libm.sin(PI * x)) - ln_gamma_model(1.0 - x)
    y = x - 1.0
    acc = LANCZOS_G7[0] + LANCZOS_G7[1] / (y + 1.0)
    for i in range(2, 9):
        acc += LANCZOS_G7[i] / (y + i)
    t = y + 7.5
    return ((y + 0.5) * libm.log(t) + HALF_LN_2PI - t) + libm.log(acc)


def gamma_p_model(a, x):
    """P(a, x): the series below x = a + 1 (term * x / (a + n), read left to
    right), the modified Lentz continued fraction of Q above."""
    if not a > 0.0 or not x >= 0.0:
        return float("nan")
    if x == 0.0:
        return 0.0
    lp = a * libm.log(x) - x - ln_gamma_model(a)
    if x < a + 1.0:
        if lp < -700.0:
            return 0.0
        term = total = 1.0 / a
        for n in range(1, 500):
            term = term * x / (a + n)
            total = total + term
            if abs(term) < abs(total) * 1e-12:
                break
        return total * libm.exp(lp)
    if lp < -700.0:
        return 1.0
    tiny = 1e-30
    b = x + 1.0 - a
    c = 1.0 / tiny
    d = 1.0 / b
    h = d
    for i in range(1, 501):
        an = -i * (i - a)
        b = b + 2.0
        d = an * d + b
        if abs(d) < tiny:
            d = tiny
        c = b + an / c
        if abs(c) < tiny:
            c = tiny
        d = 1.0 / d
        delta = d * c
        h = h * delta
        if abs(delta - 1.0) < 1e-12:
            break
    return 1.0 - libm.exp(lp) * h


def special_cases(out, rng):
    xs = [0.01, 0.25, 0.3, 0.5, 0.75, 1.5, 2.5, 3.0, 7.25, 10.0, 33.3, 171.5, 1e4]
    xs += list(rng.uniform(0.001, 0.5, size=6)) + list(rng.uniform(0.5, 60.0, size=12))
    out.add("ln_gamma", x=reals(xs), value=reals(ln_gamma_model(x) for x in xs))
    # Chi-square tails as the Friedman test asks for them (a = (k - 1) / 2),
    # on both sides of x = a + 1, and a few other shapes.
    pairs = []
    for a in (0.5, 1.0, 1.5, 2.0, 4.5, 9.5, 0.05, 37.25):
        for x in rng.uniform(0.0, 2.5 * (a + 1.0), size=8):
            pairs.append((a, float(x)))
        pairs.append((a, a + 1.0))
    out.add("gamma_p", a=reals(a for a, _ in pairs), x=reals(x for _, x in pairs),
            value=reals(gamma_p_model(a, x) for a, x in pairs))


def main(path):
    rng = np.random.default_rng(20240611)
    out = Out()
    friedman_cases(out, rng)
    holm_cases(out, rng)
    wilcoxon_cases(out, rng)
    cliffs_cases(out, rng)
    ks_cases(out, rng)
    nemenyi_cases(out)
    posthoc_cases(out, rng)
    baycomp_cases(out, rng)
    pl_cases(out, rng)
    signed_rank_cases(out, rng)
    gibbs_cases(out)
    gamma_cases(out)
    special_cases(out, rng)
    with open(path, "w") as f:
        f.write("# written by stats_oracle.py; one record a line: kind key=value ...\n")
        for line in out.lines:
            f.write(line + "\n")


if __name__ == "__main__":
    assert MASK == (1 << 64) - 1
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "stats_oracle.txt"))
