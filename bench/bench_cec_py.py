"""Cost of the CEC functions from Python: movra beside opfunu and ioh.

1. One direct call: `cec2014_evaluate(23, 30, x)` (the function is built for
   the call, the point converted from a list or read from a float64 array)
   beside opfunu 1.0.4's F232014: `evaluate(x)` on an object built once (its
   usual use), and building the object for the call as our direct function
   does.
2. Per point through a problem handle, in batches of 100 points: the handle's
   evaluation session (`EvalSession.for_problem(p).evaluate(X)`) where this
   build has it, otherwise the engine itself (`solve` with random search,
   population 100: uniform draws, evaluation, replacement; the figure then
   includes the engine's own work). Beside opfunu (one point per call, its
   only path) and, for CEC 2022, ioh (`p(X)` on the whole batch, its fastest
   path).

Before timing, the values at the first point are compared where the peer
computes the same function as movra (the organisers' reference code); the
other rows are marked "other" (see tests/python/test_cec.py and
tests/cpp/problems/test_cec_oracle.cpp for where and why they differ).

    python3 bench/bench_cec_py.py [--quick]

Needs the package installed (pip install .) and pip install opfunu==1.0.4 ioh;
opfunu 1.0.4 requires Python < 3.12; without that release the script says it
is skipped, and why.
"""
import argparse
import sys
import warnings

from peers import algorithm_spec, pinned_peer_unusable
from peers import best_ns_per_point as best_ns  # the peer scripts' timing rule

BATCH = 100

# (suite, fid, dim) of the batch table.
CASES = [(2014, 1, 10), (2014, 9, 30), (2014, 23, 30), (2014, 28, 30),
         (2022, 1, 10), (2022, 2, 20), (2022, 4, 20), (2022, 7, 20), (2022, 12, 20)]
# Where a peer computes the same function as movra.
SAME = {
    ("opfunu", 2014): set(range(1, 17)) | {28},
    ("opfunu", 2022): {2},
    ("ioh", 2022): set(range(1, 13)) - {3, 5, 9},
}


def rel_diff(a, b):
    return abs(a - b) / max(1.0, abs(b))


def opfunu_class(suite, fid):
    from opfunu.cec_based import cec2014, cec2022
    return getattr({2014: cec2014, 2022: cec2022}[suite], f"F{fid}{suite}")


def ioh_problem(fid, dim):
    import ioh
    return getattr(ioh.problem, ioh.problem.CEC2022.problems[1000 + fid])(1, dim)


def movra_batch(m, suite, fid, dim, points, evals):
    """The per-point runner through the handle, and its label."""
    p = getattr(m, f"cec{suite}")(fid, dim)
    try:
        session = m.EvalSession.for_problem(p, budget=2 ** 62)
        session.evaluate(points[:1])
    except NotImplementedError:
        session = None
    if session is not None:
        return (lambda: session.evaluate(points)), len(points), "session"
    spec = algorithm_spec("random-search", BATCH, [{"generator": {"kind": "gen/uniform-resample"},
                                                     "replacer": {"kind": "replace/mu-plus-lambda"}}], evals)
    return (lambda: m.solve(spec, p)), evals, "engine"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quick", action="store_true")
    args = ap.parse_args()
    reps, min_s = (3, 0.05) if args.quick else (5, 0.2)
    try:
        import movra._movra as m
    except ImportError as e:
        print(f"cec_py: skipped, the package is not installed ({e}): pip install .")
        return 0
    try:
        import ioh  # noqa: F401
        import numpy as np
    except ImportError as e:
        print(f"cec_py: skipped, peer package missing ({e.name}): pip install ioh numpy")
        return 0
    why = pinned_peer_unusable("opfunu")
    if why is not None:
        print(f"cec_py: skipped, {why}")
        return 0
    warnings.filterwarnings("ignore")
    rng = np.random.default_rng(2024)

    # ---- one direct call ------------------------------------------------------------
    x = rng.uniform(-100.0, 100.0, 30)
    xl = x.tolist()
    F23 = opfunu_class(2014, 23)
    peer = F23(ndim=30)
    ours_v, peer_v = m.cec2014_evaluate(23, 30, xl), float(peer.evaluate(x))
    # opfunu builds this composition its own way (see the tests): the values
    # differ, the work per call is alike (five rotated components).
    agree = "same value" if rel_diff(ours_v, peer_v) <= 1e-11 else "other value"
    print(f"cec2014_evaluate(23, 30, x), one call (opfunu: {agree})")
    print(f"{'':46s} {'ns/call':>10s} {'ratio':>8s}")
    t_list = best_ns(lambda: m.cec2014_evaluate(23, 30, xl), 1, reps, min_s)
    t_arr = best_ns(lambda: m.cec2014_evaluate(23, 30, x), 1, reps, min_s)
    t_peer = best_ns(lambda: peer.evaluate(x), 1, reps, min_s)
    t_peer_new = best_ns(lambda: F23(ndim=30).evaluate(x), 1, max(1, reps // 2), min_s)
    print(f"{'movra, x a list':46s} {t_list:10.0f}")
    print(f"{'movra, x a float64 array':46s} {t_arr:10.0f}")
    print(f"{'opfunu F232014 built once, evaluate(x)':46s} {t_peer:10.0f} {t_peer / t_list:8.1f}")
    print(f"{'opfunu F232014 built for the call':46s} {t_peer_new:10.0f} "
          f"{t_peer_new / t_list:8.1f}")
    print("(ratio: peer ns / movra ns with x a list)")
    print()

    # ---- per point through the handle, in batches ------------------------------------
    print(f"per point, batches of {BATCH}: movra through the handle beside opfunu (one point "
          "per call) and ioh (whole batch)")
    print(f"{'suite':>5s} {'fid':>4s} {'D':>3s} {'path':>8s} {'movra ns':>9s} "
          f"{'opfunu ns':>10s} {'ratio':>7s} {'ioh ns':>8s} {'ratio':>7s}  values")
    for suite, fid, dim in CASES:
        points = rng.uniform(-100.0, 100.0, (BATCH, dim))
        rows = points.tolist()
        evaluate = getattr(m, f"cec{suite}_evaluate")
        ours0 = evaluate(fid, dim, rows[0])
        run, units, path = movra_batch(m, suite, fid, dim, points, BATCH * 20)
        t_ours = best_ns(run, units, reps, min_s)
        notes = []
        op = opfunu_class(suite, fid)(ndim=dim)
        same = rel_diff(ours0, float(op.evaluate(points[0]))) <= 1e-11
        if same != (fid in SAME[("opfunu", suite)]):
            print(f"opfunu {suite} F{fid}: agreement changed (same={same})")
            return 1
        notes.append("opfunu " + ("same" if same else "other"))
        t_op = best_ns(lambda: [op.evaluate(p) for p in points], BATCH, reps, min_s)
        t_ioh = None
        if suite == 2022:
            ip = ioh_problem(fid, dim)
            same = rel_diff(ours0, float(ip(rows[0]))) <= 1e-11
            if same != (fid in SAME[("ioh", suite)]):
                print(f"ioh F{fid}: agreement changed (same={same})")
                return 1
            notes.append("ioh " + ("same" if same else "other"))
            t_ioh = best_ns(lambda: ip(rows), BATCH, reps, min_s)
        ioh_cols = (f"{t_ioh:8.0f} {t_ioh / t_ours:7.1f}" if t_ioh is not None
                    else f"{'-':>8s} {'-':>7s}")
        print(f"{suite:5d} {fid:4d} {dim:3d} {path:>8s} {t_ours:9.0f} {t_op:10.0f} "
              f"{t_op / t_ours:7.1f} {ioh_cols}  {', '.join(notes)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
