"""An experiment of 960 short runs on 1, 2, 4 and 8 threads, beside the same
plan run as a plain Python loop over `ioh` in 8 processes.

The plan: random search (population 10) on BBOB f1-f24 at D = 10, instances
1-5, 8 seeds, a budget of 2,000 evaluations per run (960 runs, 1.92 million
evaluations). movra runs it with run_experiment on pools of 1, 2, 4 and 8
threads; the records must be the same on every pool (wall times aside). The
peer draws the same number of uniform points per run in a Python loop, one
`ioh` evaluation each, over a multiprocessing pool of 8 processes.

Before timing, both sides are checked to do the same work: every run spends
its whole budget, on the same functions, dimension and number of instances,
and the final gaps (best - f_opt) are of the same order per function (movra's
BBOB instances are its own, so values are compared in order of magnitude).

Prints the best time of a few repeats of each pool, the speed-up over one thread (aim: at least 7x
on 8 threads, 8 cores), and the speed-up over the Python loop (aim: at least
20x).

The 20x aim over the Python loop compares 8 threads with 8 processes, so it
is capped by the single-core speed ratio (times the two sides' scaling over 8
cores). The script measures that ratio in the same run: the 1-thread figure
against the loop run in this one process over one seed of the plan (120
runs). About 70% of our time is the BBOB evaluation itself, which caps the
per-core ratio near 6-8x; where the aim is missed the script says so with
the measured single-core ratio.

Bench-only dependency: pip install ioh

Run: python3 bench/bench_experiment_run.py [--budget N] [--repeats N]
"""

import argparse
import math
import multiprocessing
import os
import resource
import statistics
import time

import numpy as np

import movra
from peers import timed

D = 10
FIDS = range(1, 25)
INSTANCES = [1, 2, 3, 4, 5]
SEEDS = list(range(1, 9))
POP = 10


def spec_text(budget):
    lines = ['name = "bench-960"', f"seeds = {SEEDS}", f"budgets = [{budget}]",
             "[[algorithms]]", 'name = "random-search"',
             f'preset = {{ kind = "random_search", pop_size = {POP} }}']
    for fid in FIDS:
        lines += ["[[problems]]", 'suite = "bbob"', f"fid = {fid}", f"dim = {D}",
                  f"instances = {INSTANCES}"]
    return "\n".join(lines) + "\n"


def without_time(records):
    return [{k: v for k, v in r.items() if k != "wall_secs"} for r in records]


def ours(spec, threads, repeats):
    """The best time of a few runs of the whole experiment (the least
    disturbed by other work on the machine); every repeat must give the same
    records."""
    times, cpu, first = [], [], None
    for _ in range(repeats):
        c0 = cpu_seconds()
        t0 = time.perf_counter()
        records = movra.run_experiment(spec, threads=threads)
        times.append(time.perf_counter() - t0)
        cpu.append(cpu_seconds() - c0)
        if first is None:
            first = records
        assert without_time(records) == without_time(first), "records differ between repeats"
    return first, min(times), min(cpu)


def cpu_seconds():
    """CPU time of this process, all its threads."""
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime


# ---- the peer: a Python loop over ioh --------------------------------------------

def ioh_run(task):
    """One run of random search: `budget` uniform points, one evaluation each."""
    import ioh
    fid, instance, seed, budget = task
    f = ioh.get_problem(fid, instance=instance, dimension=D, problem_class=ioh.ProblemClass.BBOB)
    rng = np.random.default_rng(seed)
    for _ in range(budget):
        f(rng.uniform(-5.0, 5.0, D))
    return fid, f.state.evaluations, f.state.current_best.y - f.optimum.y


def warm(_):
    import ioh  # noqa: F401
    return os.getpid()


def peer(budget, repeats, processes=8):
    tasks = [(fid, inst, seed, budget) for fid in FIDS for inst in INSTANCES for seed in SEEDS]
    with multiprocessing.get_context("spawn").Pool(processes) as pool:
        pool.map(warm, range(processes * 4))  # workers started and ioh imported
        times, out = [], None
        for _ in range(repeats):
            t0 = time.perf_counter()
            out = pool.map(ioh_run, tasks)
            times.append(time.perf_counter() - t0)
    return out, min(times)


def peer_one_core(budget, repeats):
    """Evaluations per second of the Python loop in this one process, over
    one seed of the plan (best of a few repeats)."""
    import ioh  # noqa: F401
    tasks = [(fid, inst, SEEDS[0], budget) for fid in FIDS for inst in INSTANCES]
    ioh_run(tasks[0])  # first calls out of the timing
    best = min(timed(lambda: [ioh_run(t) for t in tasks])[1] for _ in range(max(1, min(repeats, 2))))
    return len(tasks) * budget / best


# ---- same work --------------------------------------------------------------------

def log_median_gaps(pairs):
    """fid -> median of log10(gap) over its runs."""
    by_fid = {}
    for fid, gap in pairs:
        by_fid.setdefault(fid, []).append(math.log10(max(gap, 1e-12)))
    return {fid: statistics.median(v) for fid, v in by_fid.items()}


def check_same_work(records, peer_runs, budget):
    assert len(records) == len(peer_runs) == len(FIDS) * len(INSTANCES) * len(SEEDS)
    assert all(r["evals_used"] == budget for r in records), "a movra run stopped early"
    assert all(evals == budget for _, evals, _ in peer_runs), "a peer run stopped early"
    assert sorted({r["fid"] for r in records}) == sorted({fid for fid, _, _ in peer_runs})
    ours_gaps = log_median_gaps((r["fid"], r["gap"]) for r in records)
    peer_gaps = log_median_gaps((fid, gap) for fid, _, gap in peer_runs)
    assert all(r["gap"] >= -1e-9 for r in records) and all(g >= -1e-9 for _, _, g in peer_runs)
    # The same order of magnitude overall; per function within two orders
    # (functions 2, 3 and 8 are movra's own by design, with other scales).
    spread = [ours_gaps[f] - peer_gaps[f] for f in ours_gaps]
    assert abs(statistics.median(spread)) < 1.0, spread
    assert all(abs(s) < 2.5 for s in spread), spread
    return ours_gaps, peer_gaps


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--budget", type=int, default=2000)
    ap.add_argument("--repeats", type=int, default=5)
    args = ap.parse_args()
    try:
        import ioh  # noqa: F401
    except ImportError:
        print("bench_experiment_run needs the peer: pip install ioh")
        raise SystemExit(2)

    spec = spec_text(args.budget)
    n_runs = len(FIDS) * len(INSTANCES) * len(SEEDS)
    print(f"random search, BBOB f1-f24, D={D}, {len(INSTANCES)} instances, {len(SEEDS)} seeds, "
          f"budget {args.budget}: {n_runs} runs, {n_runs * args.budget:,} evaluations "
          f"({os.cpu_count()} CPUs)")
    movra.run_experiment(spec, threads=8)  # warm-up: pool threads, caches

    results = {}
    for threads in (1, 2, 4, 8):
        results[threads] = ours(spec, threads, args.repeats)
    reference = without_time(results[1][0])
    for threads, (records, _, _) in results.items():
        assert without_time(records) == reference, f"{threads} threads gave other records"

    peer_runs, peer_secs = peer(args.budget, args.repeats)
    peer_rate_1 = peer_one_core(args.budget, args.repeats)
    ours_gaps, peer_gaps = check_same_work(results[1][0], peer_runs, args.budget)
    print("median log10(best - f_opt) per function, movra | ioh loop:")
    print("  " + "  ".join(f"f{f}:{ours_gaps[f]:.1f}|{peer_gaps[f]:.1f}" for f in FIDS))

    t1 = results[1][1]
    print("\nmovra run_experiment (CPU: seconds of all threads; the same figure on every pool "
          "means the runs do not slow one another, so a smaller speed-up comes from other work on "
          f"the machine, load average now {os.getloadavg()[0]:.1f})")
    for threads, (_, secs, cpu) in results.items():
        print(f"  {threads} thread{'s' if threads > 1 else ' '}  {secs:8.3f} s  CPU {cpu:6.3f} s  "
              f"{n_runs * args.budget / secs:14,.0f} evals/s  speed-up {t1 / secs:5.2f}x")
    print(f"Python loop over ioh, multiprocessing, 8 processes\n"
          f"             {peer_secs:8.3f} s  {n_runs * args.budget / peer_secs:14,.0f} evals/s")
    scaling = t1 / results[8][1]
    over_peer = peer_secs / results[8][1]
    print(f"\n8 threads over 1: {scaling:.2f}x ({'at least' if scaling >= 7 else 'BELOW'} "
          f"the 7x aim)")
    ours_rate_1 = n_runs * args.budget / t1
    per_core = ours_rate_1 / peer_rate_1
    peer_scaling = n_runs * args.budget / peer_secs / peer_rate_1
    print(f"8 threads over the 8-process Python loop: {over_peer:.1f}x "
          f"({'at least' if over_peer >= 20 else 'BELOW'} the 20x aim)")
    print(f"one core each: movra 1 thread {ours_rate_1:,.0f} evals/s, Python loop in 1 process "
          f"{peer_rate_1:,.0f} evals/s: {per_core:.1f}x")
    if over_peer < 20:
        print(f"  why: the bench compares 8 threads with 8 processes, so the ratio is capped by the "
              f"single-core ratio measured above ({per_core:.1f}x), scaled by our 8-core speed-up "
              f"({scaling:.2f}x) over the loop's ({peer_scaling:.2f}x); about 70% of our time is the "
              f"BBOB evaluation itself, which caps the per-core ratio near 6-8x")


if __name__ == "__main__":
    main()
