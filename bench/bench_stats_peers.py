"""movra's statistics functions from Python beside their peers, on the same
data (the formula of bench_stats.cpp):

- the Bayesian signed-rank test, 24 pairs and 20,000 draws:
  `movra.stats.bayesian_signed_rank` beside baycomp's SignedRankTest;
- the whole comparison package of 10 algorithms over 24 problems
  (`movra.stats.paper_package`, 20,000 draws per Bayesian test) beside
  autorank on the same matrix: its frequentist path held to the
  non-parametric tests (Friedman and Nemenyi) and its Bayesian path with
  20,000 draws per pair, which runs baycomp for every pair.

baycomp is called with prior=1 on the pseudo-observation (the weight our test
gives it; baycomp's default is 0.5) and its left and right swapped back (it
takes the differences the other way round). The shares are Monte Carlo
estimates from different random numbers, so they agree to about 0.01; the
mean ranks of the package and of autorank's Friedman path must be equal.
Inputs are float64 arrays; the signed-rank test is also timed on lists.

    python3 bench/bench_stats_peers.py

Needs the package installed (pip install .) and baycomp, autorank, pandas.
"""
import contextlib
import io
import sys
import time

PROBLEMS, ALGOS, SAMPLES, ROPE = 24, 10, 20000, 0.05


def cell(r, c):
    # The formula of bench_stats.cpp.
    return ((r * 7919 + c * 104729) % 1000) / 1000.0 + 0.05 * c


def median_s(reps, f):
    f()
    t = []
    for _ in range(reps):
        t0 = time.perf_counter()
        f()
        t.append(time.perf_counter() - t0)
    t.sort()
    return t[len(t) // 2]


def main():
    try:
        import warnings

        import baycomp
        import numpy as np
        import pandas as pd
        from autorank import autorank

        import movra
    except ImportError as e:  # the peers are benchmark dependencies only
        print(f"skipped: {e}")
        return 0
    warnings.filterwarnings("ignore")

    matrix = np.array([[cell(r, c) for c in range(ALGOS)] for r in range(PROBLEMS)])
    x, y = np.ascontiguousarray(matrix[:, 0]), np.ascontiguousarray(matrix[:, 1])
    algos = [f"algo_{c}" for c in range(ALGOS)]
    problems = [f"f{r}" for r in range(PROBLEMS)]

    # ---- the Bayesian signed-rank test ----------------------------------------------------
    ours = movra.stats.bayesian_signed_rank(x, y, ROPE, SAMPLES, 1)
    right, rope, left = baycomp.SignedRankTest.probs(x, y, rope=ROPE, prior=1.0,
                                                     nsamples=SAMPLES, random_state=1)
    print(f"signed rank n={PROBLEMS} samples={SAMPLES} rope={ROPE}")
    print(f"  movra:   p_left={ours['p_left']:.5f} p_rope={ours['p_rope']:.5f} "
          f"p_right={ours['p_right']:.5f}")
    print(f"  baycomp: p_left={left:.5f} p_rope={rope:.5f} p_right={right:.5f}")
    if max(abs(ours["p_left"] - left), abs(ours["p_rope"] - rope),
           abs(ours["p_right"] - right)) > 0.02:
        print("the two signed-rank tests disagree beyond Monte Carlo error")
        return 1
    t_sr = median_s(21, lambda: movra.stats.bayesian_signed_rank(x, y, ROPE, SAMPLES, 1))
    xl, yl = x.tolist(), y.tolist()
    t_sr_lists = median_s(21, lambda: movra.stats.bayesian_signed_rank(xl, yl, ROPE, SAMPLES, 1))
    t_baycomp = median_s(5, lambda: baycomp.SignedRankTest.probs(
        x, y, rope=ROPE, prior=1.0, nsamples=SAMPLES, random_state=1))

    # ---- the comparison package -------------------------------------------------------------
    pkg = movra.stats.paper_package(algos, problems, matrix, ROPE, SAMPLES, 1)
    data = pd.DataFrame(matrix, columns=algos)

    def quiet_autorank(**kwargs):
        with contextlib.redirect_stdout(io.StringIO()):  # autorank prints its tables
            return autorank(data, order="ascending", **kwargs)

    # Friedman and Nemenyi, the tests of the package (on this matrix autorank
    # would otherwise find the data normal and run ANOVA with Tukey's HSD).
    freq = quiet_autorank(approach="frequentist", force_mode="nonparametric")
    peer_ranks = [float(freq.rankdf.loc[a, "meanrank"]) for a in algos]
    if max(abs(a - b) for a, b in zip(pkg["friedman"]["mean_ranks"], peer_ranks)) > 1e-12:
        print("the package's mean ranks differ from autorank's")
        return 1
    print(f"package 10 x 24: Friedman p={pkg['friedman']['p_value']:.3e} (autorank "
          f"{freq.pvalue:.3e}); Nemenyi CD {pkg['nemenyi_cd']:.4f} (autorank {freq.cd:.4f}: the "
          "exact quantile, ours the published 3-decimal table)")
    package = movra.stats.paper_package
    t_pkg = median_s(5, lambda: package(algos, problems, matrix, ROPE, SAMPLES, 1))
    # The package always runs its Bayesian tests: with one draw each, what is
    # left is the frequentist part (Friedman, Nemenyi, 45 Wilcoxon tests with
    # Holm, Cliff's delta, Plackett-Luce, the tables).
    t_pkg_freq = median_s(21, lambda: package(algos, problems, matrix, ROPE, 1, 1))
    t_freq = median_s(3, lambda: quiet_autorank(approach="frequentist",
                                                 force_mode="nonparametric"))
    t_bayes = median_s(1, lambda: quiet_autorank(approach="bayesian", rope=ROPE,
                                                  rope_mode="absolute", nsamples=SAMPLES,
                                                  random_state=1))

    print()
    print(f"{'':48s} {'peer ms':>10s} {'movra ms':>10s} {'ratio':>8s}")

    def row(label, peer_s, ours_s):
        print(f"{label:48s} {peer_s * 1e3:10.2f} {ours_s * 1e3:10.2f} {peer_s / ours_s:8.1f}")

    row("baycomp signed rank (24, 20000)", t_baycomp, t_sr)
    row("  movra given lists", t_baycomp, t_sr_lists)
    row("autorank bayesian (10 x 24, 20000) / package", t_bayes, t_pkg)
    row("autorank frequentist (10 x 24) / package, 1 draw", t_freq, t_pkg_freq)
    return 0


if __name__ == "__main__":
    sys.exit(main())
