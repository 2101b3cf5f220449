"""Peers of bench_stats.cpp on the same data: baycomp's Bayesian signed-rank
test (24 pairs, 20,000 draws) and autorank's comparison of 10 algorithms
over 24 problems (its frequentist path, and its Bayesian path with 20,000
draws per pair, which runs baycomp for every pair).

baycomp is called with prior=1 on the pseudo-observation (the weight our test
gives it; baycomp's default is 0.5) and its left and right swapped back (it
takes the differences the other way round). The shares are Monte Carlo
estimates from different random numbers, so they agree to about 0.01.

When the C++ benchmark is built (build/bench/bench/bench_stats, as bench/run
builds it) it is run too and the ratios are printed.
"""
import contextlib
import io
import os
import re
import subprocess
import sys
import time

PROBLEMS, ALGOS, SAMPLES, ROPE = 24, 10, 20000, 0.05


def cell(r, c):
    # The formula of bench_stats.cpp.
    return ((r * 7919 + c * 104729) % 1000) / 1000.0 + 0.05 * c


def median_s(reps, f):
    t = []
    for _ in range(reps):
        t0 = time.perf_counter()
        f()
        t.append(time.perf_counter() - t0)
    t.sort()
    return t[len(t) // 2]


def ours():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    exe = os.path.join(root, "build", "bench", "bench", "bench_stats")
    if not os.path.exists(exe):
        return None
    out = subprocess.run([exe], capture_output=True, text=True, check=True).stdout
    shares = re.search(r"p_left=([\d.]+) p_rope=([\d.]+) p_right=([\d.]+)", out)
    figures = re.search(r"signed_rank_ms=([\d.]+) paper_package_ms=([\d.]+)", out)
    return [float(v) for v in shares.groups()], [float(v) for v in figures.groups()]


def main():
    try:
        import warnings

        import baycomp
        import numpy as np
        import pandas as pd
        from autorank import autorank
    except ImportError as e:  # the peers are test dependencies only
        print(f"skipped: {e}")
        return 0
    warnings.filterwarnings("ignore")

    x = np.array([cell(r, 0) for r in range(PROBLEMS)])
    y = np.array([cell(r, 1) for r in range(PROBLEMS)])
    right, rope, left = baycomp.SignedRankTest.probs(x, y, rope=ROPE, prior=1.0, nsamples=SAMPLES,
                                                     random_state=1)
    t_baycomp = median_s(5, lambda: baycomp.SignedRankTest.probs(
        x, y, rope=ROPE, prior=1.0, nsamples=SAMPLES, random_state=1))

    def quiet_autorank(*args, **kwargs):
        with contextlib.redirect_stdout(io.StringIO()):  # autorank prints its tables
            return autorank(*args, **kwargs)

    data = pd.DataFrame([[cell(r, c) for c in range(ALGOS)] for r in range(PROBLEMS)],
                        columns=[f"algo_{c}" for c in range(ALGOS)])
    t_freq = median_s(3, lambda: quiet_autorank(data, order="ascending", approach="frequentist"))
    t_bayes = median_s(1, lambda: quiet_autorank(data, order="ascending", approach="bayesian",
                                                 rope=ROPE, rope_mode="absolute",
                                                 nsamples=SAMPLES, random_state=1))

    print(f"baycomp signed rank n={PROBLEMS} samples={SAMPLES}: p_left={left:.5f} "
          f"p_rope={rope:.5f} p_right={right:.5f}")
    mine = ours()
    if mine is not None:
        (m_left, m_rope, m_right), (m_sr, m_pkg) = mine
        if max(abs(m_left - left), abs(m_rope - rope), abs(m_right - right)) > 0.02:
            print("the two signed-rank tests disagree beyond Monte Carlo error")
            return 1
    print(f"{'':44s} {'peer ms':>10s} {'movra ms':>10s} {'ratio':>8s}")

    def row(label, peer_s, ours_ms):
        if ours_ms is None:
            print(f"{label:44s} {peer_s * 1e3:10.2f} {'-':>10s} {'-':>8s}")
        else:
            print(f"{label:44s} {peer_s * 1e3:10.2f} {ours_ms:10.2f} {peer_s * 1e3 / ours_ms:8.1f}")

    row("baycomp signed rank (24, 20000)", t_baycomp, mine[1][0] if mine else None)
    row("autorank bayesian (10 x 24, 20000) / package", t_bayes, mine[1][1] if mine else None)
    row("autorank frequentist (10 x 24) / package", t_freq, mine[1][1] if mine else None)
    return 0


if __name__ == "__main__":
    sys.exit(main())
