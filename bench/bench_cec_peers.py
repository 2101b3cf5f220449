"""Cost per CEC evaluation: movra beside opfunu (2014, 2017) and ioh (2022).

Runs the C++ benchmark bench_cec (our figures) and, in the same run, times
the peers per point on the same points (uniform in [-100, 100]^D from
splitmix64, seed 2024, rebuilt here bit for bit):

- opfunu 1.0.4, CEC 2014 and 2017 at D = 10 and 30: `f.evaluate(x)` one point
  per call (its only path). opfunu renumbers CEC 2017 after the withdrawn F2,
  so its class F{k} is given the suite's F{k+1} data and bias.
- ioh, CEC 2022 at D = 10 and 20: `p(x)` one point per call, and `p(X)` on
  the whole batch (its fastest path).

Ours: "single" is one point on a built problem, "batch" the row-major batch
path. Ratios are peer ns / our single-point ns.

Before timing, each side's value at the first point is compared; the peers
compute the same function only where they follow the organisers' reference
code (see tests/cpp/problems/test_cec_oracle.cpp for where and why they
differ), so the check is made there and the other rows are marked "other".

    python3 bench/bench_cec_peers.py [--bench-bin PATH] [--quick]

Needs: pip install opfunu==1.0.4 ioh (bench-only dependencies) and a built
bench_cec (bench/run builds it in build/bench; --bench-bin or the
MOVRA_BENCH_CEC variable point elsewhere). opfunu 1.0.4 requires Python < 3.12;
without that release (or without ioh) the script says it is skipped, and why.
"""

import inspect
import sys
import warnings

from peers import bench_or_skip, best_ns_per_point, csv_rows, peer_arguments, pinned_peer_unusable

N_POINTS = 256

# Where the peer computes the same function as movra (value check applies).
SAME = {
    2014: set(range(1, 17)) | {28},
    2017: {1, 4, 10},
    2022: set(range(1, 13)) - {3, 5, 9},
}


def points(count, dim):
    """The benchmark's points: splitmix64 from 2024, top 53 bits, to [-100, 100)."""
    mask = (1 << 64) - 1
    state = 2024
    out = []
    for _ in range(count * dim):
        state = (state + 0x9E3779B97F4A7C15) & mask
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & mask
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & mask
        z ^= z >> 31
        out.append((z >> 11) * 2.0 ** -53 * 200.0 - 100.0)
    return [out[i * dim:(i + 1) * dim] for i in range(count)]


def ours(bench, quick):
    return {(int(r["suite"]), int(r["fid"]), int(r["dim"])): r for r in csv_rows(bench, quick)}


def opfunu_function(suite, fid, dim):
    from opfunu.cec_based import cec2014, cec2017
    if suite == 2014:
        return getattr(cec2014, f"F{fid}2014")(ndim=dim).evaluate
    cls = getattr(cec2017, f"F{1 if fid == 1 else fid - 1}2017")
    kw = dict(ndim=dim, f_shift=f"shift_data_{fid}", f_matrix=f"M_{fid}_D", f_bias=100.0 * fid)
    if "f_shuffle" in inspect.signature(cls.__init__).parameters:
        kw["f_shuffle"] = f"shuffle_data_{fid}_D"
    return cls(**kw).evaluate


def main():
    args = peer_arguments()
    bench = bench_or_skip("cec_peers", "bench_cec", args.bench_bin)
    if bench is None:
        return 0
    try:
        import numpy as np
        import ioh
    except ImportError as e:
        print(f"cec_peers: skipped, peer package missing ({e.name}): pip install ioh numpy")
        return 0
    why = pinned_peer_unusable("opfunu")
    if why is not None:
        print(f"cec_peers: skipped, {why}")
        return 0
    warnings.filterwarnings("ignore")

    mine = ours(bench, args.quick)
    reps, min_s = (1, 0.01) if args.quick else (3, 0.05)
    print(f"ns per evaluation, {N_POINTS} points uniform in [-100, 100]^D; ours = {bench}")
    print(f"{'suite':>5} {'fid':>3} {'D':>3} {'movra':>9} {'batch':>9} {'peer':>10} {'peer batch':>10}"
          f" {'peer/movra':>10}  check")
    worst = {}
    for (suite, fid, dim), row in mine.items():
        pts = points(N_POINTS, dim)
        arr = [np.array(p) for p in pts]
        me, me_batch = float(row["single_ns"]), float(row["batch_ns"])
        if suite == 2022:
            name = ioh.problem.CEC2022.problems[1000 + fid]
            p = getattr(ioh.problem, name)(1, dim)
            f0 = float(p(pts[0]))
            peer = best_ns_per_point(lambda: [p(x) for x in pts], N_POINTS, reps, min_s)
            peer_batch = best_ns_per_point(lambda: p(pts), N_POINTS, reps, min_s)
            who = "ioh"
        else:
            f = opfunu_function(suite, fid, dim)
            f0 = float(f(arr[0]))
            peer = best_ns_per_point(lambda: [f(x) for x in arr], N_POINTS, reps, min_s)
            peer_batch = float("nan")
            who = "opfunu"
        v0 = float(row["value0"])
        if fid in SAME[suite]:
            ok = abs(f0 - v0) <= 1e-11 * max(1.0, abs(v0))
            check = "same" if ok else f"MISMATCH {v0!r} vs {f0!r}"
        else:
            check = "other"
        ratio = min(peer, peer_batch) / me if who == "ioh" else peer / me
        key = (who, dim)
        worst[key] = min(worst.get(key, float("inf")), ratio)
        print(f"{suite:>5} {fid:>3} {dim:>3} {me:>9.1f} {me_batch:>9.1f} {peer:>10.1f} {peer_batch:>10.1f}"
              f" {ratio:>10.1f}  {check}")
        sys.stdout.flush()
    for (who, dim), r in sorted(worst.items()):
        best = "its batch path or one point" if who == "ioh" else "one point"
        print(f"slowest ratio vs {who} ({best}) at D={dim}: {r:.1f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
