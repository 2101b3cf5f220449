"""What Ctrl-C watching and archive finishing cost a solve from Python.

1. The signal check: solve on the main thread takes the interpreter lock
   every 100 ms of a run to look for pending signals; on another thread it
   never does (only the main thread runs signal handlers). The same run of
   1,000,000 evaluations on BBOB f1 on both threads, checked to give the
   same result, shows what the check costs.
2. The finish of a logged run: solve with log_dir against the same solve
   without, for many short runs into one archive (each finish merges with
   the archive under its folder lock, syncs and renames, with the
   interpreter lock released). Beside it, the peer: the `ioh` package's
   Analyzer logger filing the same number of runs of the same length on its
   BBOB f1 (checked: both archives list every run with its evaluations).
   Last, how fast a busy Python thread runs beside logged solves.
3. Ctrl-C in an experiment of many short runs (1,000 runs of BBOB f15,
   dim 10, budget 2,000, about 3 ms each): the seconds from SIGINT to
   KeyboardInterrupt, sequentially (the runner looks between runs as well
   as inside them) beside the parallel runner on two threads (the calling
   thread wakes every 100 ms to look), after both are checked to give the
   same records. Each runner's signal comes at a random time within that
   runner's own plan time; a trial whose plan ends first (no signal is then
   sent, or the one sent as it ended is absorbed) counts as missed, is drawn
   again and is reported. Last, what looking costs the whole sequential
   plan, on the main thread against a worker thread (which never looks).

Bench-only dependency: pip install ioh

Run: python3 bench/bench_interrupt.py [--runs 200] [--trials 20]
"""

import argparse
import json
import os
import random
import signal
import statistics
import tempfile
import threading
import time

import numpy as np

import movra
from peers import algorithm_spec, timed

DIM = 2
BUDGET = 100


def spec(name, generator, pop_size, budget):
    stage = {"generator": generator, "replacer": {"kind": "replace/mu-plus-lambda"}}
    return algorithm_spec(name, pop_size, [stage], budget)


ES = spec("es", {"kind": "gen/step", "rate": 1.0,
                 "dist": {"kind": "gaussian", "mean": 0.0, "sigma": 0.3}}, 1, 1_000_000)
RANDOM = spec("random-search", {"kind": "gen/uniform-resample"}, 10, BUDGET)


def on_worker_thread(fn):
    box = []
    t = threading.Thread(target=lambda: box.append(timed(fn)))
    t.start()
    t.join()
    return box[0]


def signal_check(pairs=9):
    problem = movra.problems.bbob(1, DIM, 1)
    run = lambda: movra.solve(ES, problem, master_seed=3)
    main, _ = timed(run)
    worker, _ = on_worker_thread(run)
    assert main == worker, "the watched run differs"
    ratios, best_main, best_worker = [], 1e300, 1e300
    for i in range(pairs):
        order = [timed, on_worker_thread] if i % 2 == 0 else [on_worker_thread, timed]
        secs = {}
        for f in order:
            secs[f] = f(run)[1]
        best_main = min(best_main, secs[timed])
        best_worker = min(best_worker, secs[on_worker_thread])
        ratios.append(secs[timed] / secs[on_worker_thread])
    print(f"(1+1) ES on BBOB f1, dim {DIM}, {main['evals_used']} evaluations, {pairs} pairs")
    print(f"  worker thread, no check (baseline) {best_worker * 1e3:8.1f} ms")
    print(f"  main thread, checked every 100 ms  {best_main * 1e3:8.1f} ms")
    print(f"  overhead {100 * (statistics.median(ratios) - 1):+.2f} % (median of the pairs)")


def archive_runs(folder):
    runs = []
    for name in os.listdir(folder):
        if name.endswith(".json"):
            with open(os.path.join(folder, name), encoding="utf-8") as fh:
                for scenario in json.load(fh)["scenarios"]:
                    runs += [r["evals"] for r in scenario["runs"]]
    return runs


def ours(runs, root):
    problem = movra.problems.bbob(1, DIM, 1)
    _, plain = timed(lambda: [movra.solve(RANDOM, problem, master_seed=s) for s in range(runs)])
    _, logged = timed(lambda: [movra.solve(RANDOM, problem, master_seed=s, log_dir=root)
                               for s in range(runs)])
    assert archive_runs(os.path.join(root, "random-search")) == [BUDGET] * runs
    return plain, logged


def peer(runs, root):
    import ioh
    rng = np.random.default_rng(1)
    points = rng.uniform(-5.0, 5.0, (runs, BUDGET, DIM))

    def loop(problem):
        for r in range(runs):
            for x in points[r]:
                problem(x)
            problem.reset()

    bare = ioh.get_problem(1, instance=1, dimension=DIM, problem_class=ioh.ProblemClass.BBOB)
    _, plain = timed(lambda: loop(bare))
    problem = ioh.get_problem(1, instance=1, dimension=DIM, problem_class=ioh.ProblemClass.BBOB)
    logger = ioh.logger.Analyzer(root=root, folder_name="ioh", algorithm_name="random-search",
                                 store_positions=False)
    problem.attach_logger(logger)

    def logged_loop():
        loop(problem)
        logger.close()

    _, logged = timed(logged_loop)
    assert archive_runs(os.path.join(root, "ioh")) == [BUDGET] * runs
    return plain, logged


def finish_cost(runs):
    with tempfile.TemporaryDirectory() as root:
        plain, logged = ours(runs, root)
        peer_plain, peer_logged = peer(runs, root)
    print(f"{runs} runs of {BUDGET} evaluations on BBOB f1, dim {DIM}, filed into one archive")
    print(f"  movra: {1e3 * plain / runs:7.3f} ms/run unlogged, {1e3 * logged / runs:7.3f} ms/run "
          f"logged: finish {1e3 * (logged - plain) / runs:7.3f} ms/run (merge, fsync, rename; "
          "without the interpreter lock)")
    print(f"  ioh:   {1e3 * peer_plain / runs:7.3f} ms/run unlogged, "
          f"{1e3 * peer_logged / runs:7.3f} ms/run logged: logging "
          f"{1e3 * (peer_logged - peer_plain) / runs:7.3f} ms/run (appends, no sync)")


def concurrent_progress(runs):
    """How much a busy Python thread gets done while logged solves run on
    another thread, against the same thread alone for the same time."""
    problem = movra.problems.bbob(1, DIM, 1)

    def count_while(busy):
        counter, stop = [0], threading.Event()

        def spin():
            while not stop.is_set():
                counter[0] += 1

        t = threading.Thread(target=spin)
        t.start()
        _, secs = timed(busy)
        stop.set()
        t.join()
        return counter[0] / secs

    with tempfile.TemporaryDirectory() as root:
        during = count_while(lambda: [movra.solve(RANDOM, problem, master_seed=s, log_dir=root)
                                      for s in range(runs)])
    alone = count_while(lambda: time.sleep(1.0))
    print(f"  a busy Python thread beside {runs} logged solves runs at {100 * during / alone:.0f} % "
          "of its speed alone (the finish holds no interpreter lock)")


SHORT_RUNS = f"""name = "short-runs"
seeds = {list(range(1, 1001))}
budgets = [2000]
[[algorithms]]
name = "es"
preset = {{ kind = "es_mu_plus_lambda", pop_size = 10 }}
[[problems]]
suite = "bbob"
fid = 15
dim = 10
instances = [1]
"""


def ctrl_c_latency(delay, **how):
    """Seconds from a SIGINT sent `delay` seconds into the experiment to its
    KeyboardInterrupt; None when the plan ends first.

    The sender looks, under `gate`, whether the experiment has ended before
    it signals, and the trial notes the end under the same lock: once noted,
    no signal goes out. One sent as the plan ends may still land after
    run_experiment has returned, wherever the main thread then is; it is
    waited for and absorbed here, so no stray KeyboardInterrupt reaches the
    caller (one landing at the return of run_experiment itself is a Ctrl-C
    that reached the caller in time, and counts)."""
    gate, finished, sent = threading.Lock(), threading.Event(), []

    def send():
        if finished.wait(delay):
            return
        with gate:
            if not finished.is_set():
                sent.append(time.monotonic())
                os.kill(os.getpid(), signal.SIGINT)

    sender = threading.Thread(target=send, daemon=True)
    latency, caught = None, 0
    try:
        sender.start()  # an early signal may land here already
        movra.run_experiment(SHORT_RUNS, **how)
    except KeyboardInterrupt:
        if not sent:  # not ours: Ctrl-C from the terminal
            finished.set()
            raise
        latency, caught = time.monotonic() - sent[0], 1
    deadline = time.monotonic() + 5.0
    while True:
        try:
            with gate:
                finished.set()
            while caught < len(sent):
                assert time.monotonic() < deadline, \
                    "a SIGINT sent during the experiment never became a KeyboardInterrupt"
                time.sleep(0.001)
            sender.join()
            return latency
        except KeyboardInterrupt:
            caught += 1


def experiment_ctrl_c(trials):
    drop_time = lambda records: [{k: v for k, v in r.items() if k != "wall_secs"}
                                 for r in records]
    sequential, main = timed(lambda: movra.run_experiment(SHORT_RUNS, parallel=False))
    parallel, two = timed(lambda: movra.run_experiment(SHORT_RUNS, threads=2))
    assert drop_time(sequential) == drop_time(parallel), \
        "the sequential and the parallel records differ"
    _, worker = on_worker_thread(lambda: movra.run_experiment(SHORT_RUNS, parallel=False))
    rng = random.Random(1)
    print(f"1,000 runs of BBOB f15, dim 10, budget 2,000: {main:.2f} s sequentially "
          f"({1e3 * main / 1000:.2f} ms/run), {two:.2f} s on 2 threads; Ctrl-C at a random time "
          f"within each runner's own plan time, {trials} trials")
    for label, how, plan in [("sequential", {"parallel": False}, main),
                             ("parallel, 2 threads", {"threads": 2}, two)]:
        # A trial whose plan ends before its signal (the machine ran faster
        # than when the plan was timed) is missed and drawn again, up to
        # `trials` misses.
        latencies, missed = [], 0
        while len(latencies) < trials and missed < trials:
            latency = ctrl_c_latency(rng.uniform(min(0.2, 0.1 * plan), 0.6 * plan), **how)
            if latency is None:
                missed += 1
            else:
                latencies.append(latency)
        latencies.sort()
        misses = f"{missed} missed (the plan ended first)"
        if not latencies:
            print(f"  {label:20s} to KeyboardInterrupt: no trial interrupted the plan, {misses}")
            continue
        print(f"  {label:20s} to KeyboardInterrupt: median {1e3 * statistics.median(latencies):6.1f}"
              f" ms, max {1e3 * latencies[-1]:6.1f} ms; {misses}")
    print(f"  the whole sequential plan: {main:.3f} s watched (main thread), "
          f"{worker:.3f} s unwatched (worker thread)")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=200)
    ap.add_argument("--trials", type=int, default=20)
    args = ap.parse_args()
    signal_check()
    finish_cost(args.runs)
    concurrent_progress(args.runs // 4)
    experiment_ctrl_c(args.trials)


if __name__ == "__main__":
    main()
