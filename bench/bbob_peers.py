"""Cost per BBOB evaluation: movra beside the ioh and coco-experiment packages.

Runs the C++ benchmark bench_bbob (our figures, through the raw batch path)
and, in the same run, times the same functions and dimensions in `ioh` and
`coco-experiment` through their fastest batch path: one call on a 2-D NumPy
array of points (ioh's problem(X); cocoex's BareProblem(X)).

Our instances are our own (generator, optimum values, and functions 2, 3 and
8 differ from the published suite by design), so values cannot be compared
point by point. What is checked before timing is that each side evaluates the
function it claims: at its optimum location each returns its optimum value,
and on the timed batch each returns one finite value per point.

    python3 bench/bbob_peers.py [--bench-bin PATH] [--quick] [--dims 10,20,40]

Needs: pip install ioh coco-experiment (bench-only dependencies) and a built
bench_bbob (bench/run builds it in build/bench; --bench-bin or the
MOVRA_BENCH_BBOB variable point elsewhere).
"""

import sys

import numpy as np

from peers import BBOB_NAMES, bench_or_skip, best_ns_per_point, csv_rows, peer_arguments


# Functions where the peers may stay ahead: they precompute the rotated peaks,
# which changes the order of the arithmetic our definition fixes.
EXEMPT = {21, 22}


def ours(bench, quick):
    return {(int(row["fid"]), int(row["dim"])): row for row in csv_rows(bench, quick)}


def peers(fid, dim, X, reps, min_s):
    import ioh
    from cocoex.bare_problem import BareProblem

    res = {}
    p = ioh.get_problem(fid, 1, dim, ioh.ProblemClass.BBOB)
    xo = np.array(p.optimum.x, dtype=float)
    assert abs(p(xo) - p.optimum.y) <= 1e-8 * max(1.0, abs(p.optimum.y)), ("ioh", fid, dim)
    y = p(X)
    assert len(y) == len(X) and np.all(np.isfinite(y)), ("ioh", fid, dim)
    res["ioh"] = best_ns_per_point(lambda: p(X), len(X), reps, min_s)

    c = BareProblem("bbob", fid, dim, 1)
    xo = np.array(c.best_parameter(), dtype=float)
    assert abs(c(xo) - c.best_value()) <= 1e-8 * max(1.0, abs(c.best_value())), ("coco", fid, dim)
    y = c(X)
    assert len(y) == len(X) and np.all(np.isfinite(y)), ("coco", fid, dim)
    res["coco"] = best_ns_per_point(lambda: c(X), len(X), reps, min_s)
    return res


def main():
    args = peer_arguments(dims="10,20,40")
    dims = args.dims_list
    bench = bench_or_skip("bbob_peers", "bench_bbob", args.bench_bin)
    if bench is None:
        return 0
    try:
        import ioh  # noqa: F401
        import cocoex  # noqa: F401
    except ImportError as e:
        print(f"bbob_peers: skipped, peer package missing ({e.name}):"
              " pip install ioh coco-experiment")
        return 0

    mine = ours(bench, args.quick)
    reps, min_s = (1, 0.02) if args.quick else (3, 0.1)
    rng = np.random.default_rng(7)
    n = 1024

    print(f"ns per evaluation, batch of {n} points uniform in [-5, 5]^D; ours = {bench}")
    print("movra: raw batch of points; movra(g): the engine's genotype batch")
    print(f"{'fid':>3} {'name':<20} {'D':>3} {'movra':>9} {'movra(g)':>9} {'ioh':>9} {'coco':>9}"
          f" {'peer/movra':>10}")
    slower = []
    for dim in dims:
        X = np.ascontiguousarray(rng.uniform(-5, 5, (n, dim)))
        for fid in range(1, 25):
            row = mine[(fid, dim)]
            me = float(row["batch_ns"])
            pr = peers(fid, dim, X, reps, min_s)
            best_peer = min(pr.values())
            ratio = best_peer / me
            flag = ""
            if me >= best_peer:
                flag = "exempt" if fid in EXEMPT else "SLOWER"
                if fid not in EXEMPT:
                    slower.append((fid, dim))
            geno = float(row["genotype_ns"])
            print(f"{fid:>3} {BBOB_NAMES[fid - 1]:<20} {dim:>3} {me:>9.1f} {geno:>9.1f} {pr['ioh']:>9.1f} "
                  f"{pr['coco']:>9.1f} {ratio:>10.2f}  {flag}")
            sys.stdout.flush()
    if slower:
        print("slower than a peer: " + ", ".join(f"f{f} D={d}" for f, d in slower))
    else:
        print("movra is faster than both peers on every function except the exempt 21 and 22")
    return 0


if __name__ == "__main__":
    sys.exit(main())
