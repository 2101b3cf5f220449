"""BBOB one point at a time against blocks, and against `ioh`, in one run.

For all 24 functions at D = 10 and 40, the cost per point by batch size
(1, 2, 7, 8, 16 and 1000 points a call):

- native: through the genotype batch that the engine and the sessions call
  (bench_bbob --sizes, C++);
- session: through `EvalSession.evaluate` from Python, rows as a 2-D
  float64 array (one row: a 1 x D view);

beside the `ioh` package's problem called on one point (a 1-D array) and on
the 1000 points at once (a 2-D array). Before timing, every split of the
points is checked to give the one-batch values bit for bit, and `ioh` to
return its optimum value at its optimum.

Each figure is the median of several timed passes over the same 1000 points
(the machine may be shared: medians, not minima). The closing lines say,
from the measured ratios, which aim is met:

1. one point through a session at least as fast as `ioh` on one point, on
   every function, and twice as fast on most;
2. a batch of 7 costs no more than 1.5 times a batch of 8 per point
   (native, and through a session);
3. Gallagher 101 and 21 (f21, f22) in batches of 1000 at least level with
   `ioh` in batches of 1000.

    python3 bench/bbob_batch_sizes.py [--bench-bin PATH] [--quick] [--dims 10,40]

Needs: movra installed (pip install .), ioh (pip install ioh; a bench-only
dependency) and a built bench_bbob (bench/run builds it in build/bench;
--bench-bin or the MOVRA_BENCH_BBOB variable point elsewhere).
"""

import statistics
import sys
import time

import numpy as np

from peers import BBOB_NAMES, bench_or_skip, csv_rows, peer_arguments, peers_available

SIZES = [1, 2, 7, 8, 16, 1000]
N = 1000


def median_ns_per_point(run, points, repeats):
    """The median over `repeats` timed calls of run(), in ns per point."""
    run()
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        run()
        times.append((time.perf_counter() - t0) * 1e9 / points)
    return statistics.median(times)


def session_figures(movra, fid, dim, X, repeats):
    """ns per point through EvalSession.evaluate by batch size, after checking
    that every split gives the one-batch values bit for bit."""
    s = movra.EvalSession(fid, dim, 1, 10**15)
    whole = np.array(s.evaluate(X))
    assert np.all(np.isfinite(whole)), (fid, dim)
    out = {}
    for size in SIZES:
        parts = [X[at:at + size] for at in range(0, N - size + 1, size)]
        got = np.array([v for xs in parts for v in s.evaluate(xs)])
        assert np.array_equal(got.view(np.uint64), whole[:len(got)].view(np.uint64)), (fid, dim, size)
        ev = s.evaluate

        def run(parts=parts, ev=ev):
            for xs in parts:
                ev(xs)

        out[size] = median_ns_per_point(run, len(parts) * size, repeats)
    return out


def ioh_figures(ioh, fid, dim, X, repeats):
    """ns per point of ioh's problem on one point (1-D arrays) and on all the
    points at once, after checking its value at its optimum."""
    p = ioh.get_problem(fid, 1, dim, ioh.ProblemClass.BBOB)
    xo = np.array(p.optimum.x, dtype=float)
    assert abs(p(xo) - p.optimum.y) <= 1e-8 * max(1.0, abs(p.optimum.y)), ("ioh", fid, dim)
    rows = list(X)

    def one():
        for x in rows:
            p(x)

    return (median_ns_per_point(one, N, repeats),
            median_ns_per_point(lambda: p(X), N, repeats))


def verdict(ok):
    return "MET" if ok else "MISSED"


def main():
    args = peer_arguments(dims="10,40")
    bench = bench_or_skip("bbob_batch_sizes", "bench_bbob", args.bench_bin)
    if bench is None or not peers_available("bbob_batch_sizes", ["ioh", "movra"]):
        return 0
    import ioh
    import movra

    dims = args.dims_list

    repeats = 3 if args.quick else 9
    native = {}
    for row in csv_rows(bench, args.quick, ["--sizes", "--dims", args.dims]):
        native[(int(row["fid"]), int(row["dim"]), int(row["size"]))] = float(row["ns"])

    print("ns per point by batch size: native = the genotype batch (C++), session ="
          " EvalSession.evaluate from Python;")
    print(f"ioh 1 = ioh's problem on one point, ioh {N} = on {N} points at once;"
          f" medians of {repeats} runs over {N} points")
    slower_one, twice_one, total = [], 0, 0
    worst7 = {"native": (0.0, None), "session": (0.0, None)}
    gallagher = []
    for dim in dims:
        rng = np.random.default_rng(dim)
        X = np.ascontiguousarray(rng.uniform(-5, 5, (N, dim)))
        print(f"\nD = {dim}")
        print(f"{'fid':>3} {'name':<19}|{'native 1':>9}{'7':>7}{'8':>7}{'1000':>7} |"
              + "".join(f"{('session ' if s == 1 else '') + str(s):>{10 if s == 1 else 7}}"
                        for s in SIZES)
              + f" |{'ioh 1':>7}{'ioh 1000':>9} |{'ioh1/s1':>8}{'7/8 n':>6}{'7/8 s':>6}")
        for fid in range(1, 25):
            ses = session_figures(movra, fid, dim, X, repeats)
            ioh1, iohN = ioh_figures(ioh, fid, dim, X, repeats)
            nat = {s: native[(fid, dim, s)] for s in (1, 7, 8, 1000)}
            one_ratio = ioh1 / ses[1]
            r7n, r7s = nat[7] / nat[8], ses[7] / ses[8]
            total += 1
            if one_ratio < 1.0:
                slower_one.append(f"f{fid} D={dim} ({one_ratio:.2f}x)")
            if one_ratio >= 2.0:
                twice_one += 1
            for key, r in (("native", r7n), ("session", r7s)):
                if r > worst7[key][0]:
                    worst7[key] = (r, f"f{fid} D={dim}")
            if fid in (21, 22):
                gallagher.append((fid, dim, iohN / ses[1000], iohN / nat[1000]))
            print(f"{fid:>3} {BBOB_NAMES[fid - 1]:<19}|{nat[1]:>9.0f}{nat[7]:>7.0f}{nat[8]:>7.0f}"
                  f"{nat[1000]:>7.0f} |" + "".join(f"{ses[s]:>{10 if s == 1 else 7}.0f}" for s in SIZES)
                  + f" |{ioh1:>7.0f}{iohN:>9.0f} |{one_ratio:>7.2f}x{r7n:>5.2f}x{r7s:>5.2f}x")
            sys.stdout.flush()

    print("\nAims, from the ratios above:")
    print(f"1. one point at least as fast as ioh on every function: {verdict(not slower_one)}"
          + (f" (slower: {', '.join(slower_one)})" if slower_one else ""))
    print(f"   twice as fast on most: {verdict(twice_one * 2 > total)}"
          f" ({twice_one} of {total} function-dimension pairs at 2x or more)")
    for key in ("native", "session"):
        r, where = worst7[key]
        print(f"2. a batch of 7 at most 1.5x a batch of 8 per point ({key}): {verdict(r <= 1.5)}"
              f" (worst {r:.2f}x, {where})")
    for fid, dim, r, rn in gallagher:
        print(f"3. f{fid} D={dim} in batches of {N} at least level with ioh: {verdict(r >= 1.0)}"
              f" (ioh / movra = {r:.2f}x through a session, {rn:.2f}x native)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
