"""The default bias report at D = 30 and a budget of 10,000 evaluations: 30
structural runs on the null problem and 240 central runs on BBOB f1, f4 and
f13 (instances 1 and 2, 20 pairs each), that is 2.7 million evaluations.

It prints the wall time of the whole report for three algorithms (the median
of a few identical calls, which must agree bit for bit), the LaTeX verdict
table of the first, and where the time goes: the structural scan alone and the
central scan of each function alone.

Peers, measured in the same run:
- the statistical half: scipy's Kolmogorov-Smirnov test on every column of
  the report's final positions (clamped to [0, 1], D must agree to 1e-15),
  statsmodels' Holm correction, and scipy's Wilcoxon signed-rank test of the
  shifted against the centred gaps (z must agree to 1e-12; p to 3e-7, since
  our normal tail takes erf from Abramowitz and Stegun 7.1.26, absolute
  error below 1.5e-7), against
  movra.bias.structural_positions on the same positions. scipy has no
  uniform Anderson-Darling test, so ours also runs one test scipy does not;
  our KS p-value adds Stephens' small-sample correction to scipy's asymptotic
  series, so only D is compared.
- the runs: nothing else runs an algorithm spec on these problems, so the
  figure beside ours is the evaluation speed of the same BBOB functions
  (fid, D = 30; the instances differ) in the `ioh` package, against ours
  through an EvalSession, both on the same random batch from Python.

Bench-only dependencies: pip install scipy statsmodels ioh

Run: python3 bench/bench_bias.py [--repeats N]
"""

import argparse

import numpy as np

import movra
from peers import algorithm_spec, ioh_bbob, median_timed, timed

D, BUDGET = 30, 10_000
AIM_SECS = 2.0


def spec(name, generator, replacer, pop_size):
    return algorithm_spec(name, pop_size, [{"generator": generator, "replacer": {"kind": replacer}}], BUDGET)


ALGORITHMS = [
    ("de/rand/1/bin, pop 30",
     spec("de/rand/1/bin", {"kind": "gen/de", "strategy": "rand1", "f": 0.5, "cr": 0.9},
          "replace/one-to-one-greedy", 30)),
    ("random search, pop 30",
     spec("random-search", {"kind": "gen/uniform-resample"}, "replace/mu-plus-lambda", 30)),
    ("(mu+lambda) ES, sigma 0.5, pop 30",
     spec("es/mu+lambda", {"kind": "gen/step", "rate": 1.0,
                           "dist": {"kind": "gaussian", "mean": 0.0, "sigma": 0.5}},
          "replace/mu-plus-lambda", 30)),
]


def statistical_peer(report, repeats):
    try:
        import scipy.stats
        from statsmodels.stats.multitest import multipletests
    except ImportError as e:  # peers are bench dependencies only
        print(f"  statistical peer skipped: {e}")
        return
    s, c = report["structural"], report["central"]
    positions = np.array(s["final_positions"])
    cols = np.clip(positions, 0.0, 1.0).T

    def scipy_battery():
        ks = [scipy.stats.kstest(col, "uniform") for col in cols]
        holm = multipletests([k.pvalue for k in ks], method="holm")[1]
        w = scipy.stats.wilcoxon(c["gap_shifted"], c["gap_centered"], correction=True,
                                 zero_method="pratt", method="approx")
        return ks, holm, w

    (ks, _, w), t_peer = median_timed(repeats, scipy_battery, same=None)
    for ours, theirs in zip(s["per_dim_ks"], ks):
        assert abs(ours["d"] - theirs.statistic) <= 1e-15, (ours["d"], theirs.statistic)
    ours_w = c["wilcoxon"]
    if ours_w["method"] == "normal_approx":
        assert abs(ours_w["z"] - w.zstatistic) <= 1e-12 * abs(w.zstatistic), (ours_w, w)
        assert abs(ours_w["p_value"] - w.pvalue) <= 3e-7, (ours_w["p_value"], w.pvalue)
    rows = s["final_positions"]
    _, t_ours = median_timed(repeats, lambda: movra.bias.structural_positions(rows))
    print(f"  tests on {len(rows)} x {D} positions and {len(c['gap_centered'])} gap pairs: "
          f"ours (KS + AD + Holm) {t_ours * 1e3:.2f} ms, "
          f"scipy + statsmodels (KS + Holm + Wilcoxon) {t_peer * 1e3:.2f} ms")


def evaluation_peer(points):
    try:
        import ioh  # noqa: F401
    except ImportError as e:
        print(f"  evaluation peer skipped: {e}")
        return
    x = np.random.default_rng(1).uniform(-5.0, 5.0, size=(points, D))
    rows = x.tolist()
    for fid in (1, 4, 13):
        session = movra.EvalSession(fid, D, 1, points)
        ours, t_ours = timed(lambda: session.evaluate(x))
        problem = ioh_bbob(fid, D)
        theirs, t_peer = timed(lambda: problem(rows))
        assert len(ours) == len(theirs) == points and problem.state.evaluations == points
        print(f"  f{fid:<2} {points} evaluations: ours {points / t_ours / 1e6:.2f} M/s, "
              f"ioh {points / t_peer / 1e6:.2f} M/s")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()

    print(f"default bias report, D = {D}, budget {BUDGET}: 30 + 240 runs "
          f"(aim: under {AIM_SECS:.0f} s)")
    first = None
    for name, spec_json in ALGORITHMS:
        repeats = args.repeats if first is None else 1
        report, secs = median_timed(repeats, lambda: movra.bias.report(spec_json, D, BUDGET))
        mark = "" if secs < AIM_SECS else "  (over the aim)"
        print(f"  {name:<36} {secs:6.2f} s{mark}  structural: {report['structural']['verdict']}, "
              f"central: {report['central']['verdict']}")
        if first is None:
            first = (name, spec_json, report)

    name, spec_json, report = first
    print(f"\nverdict table of {name}:")
    print(report["latex_summary"], end="")

    print(f"\nwhere the time goes ({name}):")
    _, secs = median_timed(1, lambda: movra.bias.structural(spec_json, D, BUDGET))
    print(f"  structural scan, 30 runs on the null problem      {secs:6.2f} s")
    for fid in (1, 4, 13):
        _, secs = median_timed(1, lambda: movra.bias.central(spec_json, D, BUDGET, fids=[fid]))
        print(f"  central scan, f{fid:<2} (2 instances x 20 pairs, 80 runs) {secs:6.2f} s")

    print("\npeers:")
    statistical_peer(report, args.repeats)
    evaluation_peer(200_000)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
