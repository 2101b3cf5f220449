"""Hypervolume and IGD beside moocore and pymoo, in one run.

Fronts of 100, 1,000 and 10,000 points in m = 2, 3 and 5 objectives: points
of the unit sphere's positive orthant (all mutually non-dominated, the hard
case for the hypervolume), as float64 arrays; reference point 1.1 in every
objective; IGD against a second front of as many points. Each peer first
computes the same value (relative difference at most 1e-12), then every
call is timed (best of several repetitions) and the ratios peer / ours are
printed: above 1 means movra is faster.

pymoo's HV hands the front to moocore after normalising it, so its figure
is moocore's plus that work; pymoo's IGD is its own NumPy code.

Our hypervolume in three or more objectives is the WFG recursion that keeps
every objective at every level (the order of its operations fixes the
result to the last bit), where moocore uses dimension-specific algorithms
(HV3D+, HV4D+ and, above that, a recursion with those as base cases).

Bench-only dependencies: pip install moocore pymoo

Run: python3 bench/bench_indicators.py [--sizes 100,1000,10000] [--objectives 2,3,5]
"""

import argparse
import time

import numpy as np

import movra

try:
    import moocore
    from pymoo.indicators.hv import HV
    from pymoo.indicators.igd import IGD
except ImportError as e:  # pragma: no cover
    print(f"skipped: a peer is missing ({e.name}); pip install moocore pymoo")
    raise SystemExit(0)


def sphere_front(rng, n, m):
    x = np.abs(rng.normal(size=(n, m)))
    return x / np.linalg.norm(x, axis=1, keepdims=True)


def best_time(fn, budget_s=1.0, max_reps=20):
    """Best of up to max_reps calls, stopping once budget_s has been spent."""
    best, spent, reps = float("inf"), 0.0, 0
    while reps < max_reps and (reps < 2 or spent < budget_s):
        t0 = time.perf_counter()
        value = fn()
        dt = time.perf_counter() - t0
        best, spent, reps = min(best, dt), spent + dt, reps + 1
    return value, best


def check(name, ours, peer):
    rel = abs(ours - peer) / abs(peer)
    if rel > 1e-12:
        raise SystemExit(f"{name}: movra {ours!r} and peer {peer!r} differ by {rel:.2e}")


def ms(t):
    return f"{t * 1e3:10.3f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="100,1000,10000")
    ap.add_argument("--objectives", default="2,3,5")
    args = ap.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    objectives = [int(s) for s in args.objectives.split(",")]
    rng = np.random.default_rng(2024)

    def hv_case(m, n):
        x = sphere_front(rng, n, m)
        ref = np.full(m, 1.1)
        hv = HV(ref_point=ref)
        return (lambda: movra.mo.hypervolume(x, ref), lambda: moocore.hypervolume(x, ref=ref),
                lambda: hv(x))

    def igd_case(m, n):
        x = sphere_front(rng, n, m) * 1.05
        pf = sphere_front(rng, n, m)
        igd = IGD(pf)
        return lambda: movra.mo.igd(x, pf), lambda: moocore.igd(x, ref=pf), lambda: igd(x)

    for title, case in (("hypervolume", hv_case), ("IGD", igd_case)):
        print(f"{title}, time per call in ms (ratio = peer / movra)")
        print(f"{'m':>2} {'n':>6} {'movra':>10} {'moocore':>10} {'pymoo':>10} "
              f"{'moocore/movra':>14} {'pymoo/movra':>12}")
        for m in objectives:
            for n in sizes:
                ours_fn, moocore_fn, pymoo_fn = case(m, n)
                ours, t_ours = best_time(ours_fn)
                mc, t_mc = best_time(moocore_fn)
                pm, t_pm = best_time(pymoo_fn)
                check(f"{title} m={m} n={n} (moocore)", ours, mc)
                check(f"{title} m={m} n={n} (pymoo)", ours, pm)
                print(f"{m:>2} {n:>6} {ms(t_ours)} {ms(t_mc)} {ms(t_pm)} {t_mc / t_ours:14.2f} "
                      f"{t_pm / t_ours:12.2f}", flush=True)
        print()

if __name__ == "__main__":
    main()
