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

The aims: faster than pymoo everywhere and within 2x of moocore (ratio
moocore/movra at least 0.5). After the tables the script lists, from the
ratios it measured, every case where an aim is missed. The known miss:
the hypervolume at m >= 3 is slower than both peers (about 3x slower at
m = 3 and 10x at m = 5). Our hypervolume in three or more objectives is a
fixed recursion over every objective at every level, slice by slice (the
order of its operations fixes the result to the last bit, the same on every
machine), where moocore, which pymoo now calls, has dedicated algorithms
for 3 and 4 objectives (HV3D+, HV4D+ and, above that, a recursion with
those as base cases).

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

    misses = []  # (indicator, m, n, peer, peer/movra) where an aim is missed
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
                if t_mc / t_ours < 0.5:
                    misses.append((title, m, n, "moocore", t_mc / t_ours))
                if t_pm / t_ours < 1.0:
                    misses.append((title, m, n, "pymoo", t_pm / t_ours))
        print()
    report_misses(misses)


def report_misses(misses):
    """Where the aims (faster than pymoo, within 2x of moocore) are missed."""
    if not misses:
        print("aims met everywhere: faster than pymoo and within 2x of moocore")
        return
    print("AIMS MISSED (faster than pymoo everywhere, within 2x of moocore):")
    for title, m, n, peer, ratio in misses:
        aim = "faster than pymoo" if peer == "pymoo" else "within 2x of moocore"
        print(f"  {title} m={m} n={n}: movra is {1 / ratio:.1f}x slower than {peer} (aim: {aim})")
    if any(t == "hypervolume" and m >= 3 for t, m, *_ in misses):
        print("  why (hypervolume, m >= 3): ours is a fixed recursion over every objective at every "
              "level, slice by slice, so its result is bit-identical on every machine; moocore (which "
              "pymoo calls) has dedicated 3-D and 4-D algorithms (HV3D+, HV4D+).")

if __name__ == "__main__":
    main()
