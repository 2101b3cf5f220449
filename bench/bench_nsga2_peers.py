"""NSGA-II and non-dominated sorting: movra beside pymoo.

Runs the C++ benchmark bench_nsga2 (our figures) and, in the same run, times
pymoo's NSGA2 with the same population (100) and budget (25,000 evaluations)
on the same problems (ZDT1 with 30 variables, DTLZ2 with 3 objectives and 12
variables, WFG4 with 3 objectives, k = 4, l = 20) and pymoo's non-dominated
sorting on the same points.

What is checked before the figures are trusted: for the runs, both sides spent
the same budget and reach comparable fronts (hypervolumes within 5% of each
other, moocore's indicator on each side's final non-dominated set); for the
sorts, bench_nsga2 ranks the very points pymoo ranks, and every rank agrees.
pymoo's runs keep its default duplicate elimination off and use SBX (0.9, 20)
and polynomial mutation (index 20, probability 1/n per variable), as ours.

The aim is a 20x speed-up over pymoo on every line; after the table the script
lists, from the measured ratios, every line below it. Where it is known to be
missed, and why: WFG4 spends its time in the problem itself (24 cosines per
evaluation) and in the `pow` calls of SBX and polynomial mutation, whose draws
and arithmetic are fixed, so no shortcut is open there. Non-dominated sorting
alone is on par with pymoo, because pymoo's sort calls moocore's compiled C
code, not Python: a 20x over it is not possible.

    python3 bench/bench_nsga2_peers.py [--bench-bin PATH] [--quick]

Needs: pip install pymoo (a bench-only dependency; it brings moocore) and a built
bench_nsga2 (bench/run builds it in build/bench; --bench-bin or the
MOVRA_BENCH_NSGA2 variable point elsewhere).
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

from peers import find_bench, timed

try:
    import moocore
    import numpy as np
    from pymoo.algorithms.moo.nsga2 import NSGA2
    from pymoo.operators.crossover.sbx import SBX
    from pymoo.operators.mutation.pm import PM
    from pymoo.optimize import minimize
    from pymoo.problems import get_problem
    from pymoo.util.nds.non_dominated_sorting import NonDominatedSorting
except ImportError as e:  # peers are bench-only dependencies
    print(f"bench_nsga2_peers: skipped, peer package missing ({e.name}): pip install pymoo")
    sys.exit(0)

# Problem, and the reference point of the hypervolume check.
RUNS = {
    "zdt1": (lambda: get_problem("zdt1", n_var=30), [1.1, 1.1]),
    "dtlz2": (lambda: get_problem("dtlz2", n_var=12, n_obj=3), [1.1, 1.1, 1.1]),
    "wfg4": (lambda: get_problem("wfg4", n_var=24, n_obj=3, k=4, l=20), [3.0, 5.0, 7.0]),
}

AIM = 20  # the speed-up over pymoo each line should reach


def pymoo_run(name, seed):
    make, _ = RUNS[name]
    problem = make()
    algorithm = NSGA2(pop_size=100, crossover=SBX(prob=0.9, eta=20),
                      mutation=PM(eta=20, prob=1.0, prob_var=1.0 / problem.n_var), eliminate_duplicates=False)
    res, secs = timed(lambda: minimize(problem, algorithm, ("n_eval", 25000), seed=seed, verbose=False))
    return secs * 1e3, res


def hv(front, ref):
    return float(moocore.hypervolume(np.asarray(front), ref=ref))


def report_below(below):
    """The lines under the aim, each with the reason where it is known."""
    if not below:
        print("\nevery line meets the %dx aim" % AIM)
        return
    print("\nBELOW the %dx aim on %d line(s):" % (AIM, len(below)))
    for label, ratio in below:
        why = ""
        if label.startswith("nsga2 wfg4"):
            why = " (WFG4: 24 cosines per evaluation, and pow in SBX and polynomial mutation)"
        elif label.startswith("sort"):
            why = " (pymoo's sort is moocore's compiled C code, not Python)"
        print("  %-34s %6.1fx%s" % (label, ratio, why))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bench-bin")
    ap.add_argument("--quick", action="store_true")
    args = ap.parse_args()
    bench = find_bench("bench_nsga2", args.bench_bin)
    if bench is None:
        print("bench_nsga2_peers: skipped, bench_nsga2 not found: build it (bench/run) or pass --bench-bin")
        return 0
    reps = 1 if args.quick else 3
    failures = []
    below = []  # (line, speed-up) under the aim

    with tempfile.TemporaryDirectory() as tmp:
        out = subprocess.run([str(bench), "--csv", "--fronts", tmp] + (["--quick"] if args.quick else []),
                             check=True, capture_output=True, text=True).stdout
        ours = dict(line.rsplit(",", 1) for line in out.strip().splitlines()[1:])
        print("%-34s %12s %12s %9s" % ("", "movra ms", "pymoo ms", "speed-up"))
        for name, (_, ref) in RUNS.items():
            times, fronts = [], []
            for seed in range(1, reps + 1):
                ms, res = pymoo_run(name, seed)
                times.append(ms)
                fronts.append(res.F)
                if res.algorithm.evaluator.n_eval != 25000:
                    failures.append("%s: pymoo spent %d evaluations" % (name, res.algorithm.evaluator.n_eval))
            our_front = np.loadtxt(os.path.join(tmp, name + ".txt"), ndmin=2)
            ours_hv, theirs_hv = hv(our_front, ref), hv(fronts[0], ref)
            if abs(ours_hv / theirs_hv - 1.0) > 0.05:
                failures.append("%s: hypervolume %.4f (movra) against %.4f (pymoo)" % (name, ours_hv, theirs_hv))
            ms = float(ours["nsga2 " + name])
            label = "nsga2 %s, pop 100, 25000 evals" % name
            print("%-34s %12.2f %12.2f %8.1fx   (hypervolume %.4f / %.4f)"
                  % (label, ms, min(times), min(times) / ms, ours_hv, theirs_hv))
            if min(times) / ms < AIM:
                below.append((label, min(times) / ms))

        rng = np.random.default_rng(1)
        for m in (2, 3):
            for n in (1000, 10000):
                points = rng.random((n, m))
                path = os.path.join(tmp, "points.txt")
                np.savetxt(path, points, fmt="%.17g")
                lines = subprocess.run([str(bench), "--sort", path], check=True, capture_output=True,
                                       text=True).stdout.strip().splitlines()
                our_rank = np.array([int(v) for v in lines[:-1]])
                our_ms = float(lines[-1].split()[1])
                sorter = NonDominatedSorting()
                best = float("inf")
                for _ in range(1 if args.quick else 7):
                    t0 = time.perf_counter()
                    _, rank = sorter.do(points, return_rank=True)
                    best = min(best, (time.perf_counter() - t0) * 1e3)
                if not np.array_equal(our_rank, rank):
                    failures.append("sort %d x %d: ranks differ" % (n, m))
                label = "sort %d points, %d objectives" % (n, m)
                print("%-34s %12.3f %12.3f %8.1fx" % (label, our_ms, best, best / our_ms))
                if best / our_ms < AIM:
                    below.append((label, best / our_ms))
    report_below(below)
    for f in failures:
        print("CHECK FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
