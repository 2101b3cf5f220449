"""Reading an IOH archive back and computing ECDF curves, beside iohinspector
(the IOHprofiler analysis package) on the same archive, in one run.

The archive: two algorithms (random search and a (mu+lambda) evolution
strategy, population 10, budget 100) on the 24 BBOB functions in
dimensions 2, 3, 5, 10 and 20, instances 1 to 6 under seeds 1 to 7: 10,080
runs, each written by ``solve(..., log_dir=...)``, 240 scenarios in 48 meta
files.

Timed, best of several repeats:
1. Reading the whole archive: ``read_ioh_records(root, [])`` (every meta and
   data file parsed, nothing computed) against iohinspector's
   ``DataManager().add_folder(root)`` and ``load()``.
2. Reading it and computing the ECDF curve of each algorithm over the 51
   default targets: ``ecdf(root)`` against the same load followed by the
   same curves computed from the loaded frame with polars (first evaluation
   at which each run reached each target, counted per algorithm). The
   optimum of each problem, which iohinspector does not read, is given to
   the peer in a table made beforehand.
Before timing, both are checked to load the same runs and rows and to give
the same curves, value for value.

Aim: at least 10x faster than the peer.

Bench-only dependencies: pip install iohinspector

Run: python3 bench/bench_ioh_read.py [--root DIR] [--repeats N]
"""

import argparse
import os
import shutil
import tempfile
import time
import warnings

import movra
from peers import algorithm_spec

ALGOS = {
    "random-search": {"kind": "gen/uniform-resample"},
    "es": {"kind": "gen/step", "dist": {"kind": "gaussian", "mean": 0.0, "sigma": 0.5},
           "rate": 1.0},
}
FIDS = range(1, 25)
DIMS = (2, 3, 5, 10, 20)
INSTANCES = range(1, 7)
SEEDS = range(1, 8)
BUDGET = 100


def spec(name, generator):
    stage = {"generator": generator, "replacer": {"kind": "replace/mu-plus-lambda"}}
    return algorithm_spec(name, 10, [stage], BUDGET)


def write_archive(root):
    t0 = time.perf_counter()
    runs = 0
    optima = {}
    for fid in FIDS:
        for dim in DIMS:
            for instance in INSTANCES:
                problem = movra.problems.bbob(fid, dim, instance)
                optima[(fid, dim, instance)] = problem.optimum()
                for name, generator in ALGOS.items():
                    text = spec(name, generator)
                    for seed in SEEDS:
                        movra.solve(text, problem, master_seed=seed, log_dir=root, algo_name=name)
                        runs += 1
    return runs, optima, time.perf_counter() - t0


def best_of(fn, repeats):
    times, result = [], None
    for _ in range(repeats):
        t0 = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - t0)
    return min(times), result


# ---- the peer --------------------------------------------------------------------------

def peer_load(root):
    import iohinspector

    dm = iohinspector.DataManager()
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # a meta file it cannot read only warns
        dm.add_folder(root)
    return dm, dm.load(monotonic=False, include_meta_data=True)


def peer_ecdf(root, optima, targets):
    """The per-algorithm curves from iohinspector's frame, with polars."""
    import polars as pl

    _, frame = peer_load(root)
    f_opt = pl.DataFrame(
        [(f, d, i, y) for (f, d, i), y in optima.items()],
        schema={"function_id": pl.UInt16, "dimension": pl.UInt16, "instance": pl.UInt16,
                "f_opt": pl.Float64}, orient="row")
    runs = frame.select("algorithm_name", "data_id").unique().group_by("algorithm_name").len()
    hits = (frame.join(f_opt, on=["function_id", "dimension", "instance"])
            .with_columns(gap=pl.col("raw_y") - pl.col("f_opt"))
            .join(pl.DataFrame({"target": targets}), how="cross")
            .filter(pl.col("gap") <= pl.col("target"))
            .group_by("algorithm_name", "data_id", "target")
            .agg(pl.col("evaluations").min())
            .group_by("algorithm_name", "evaluations").len(name="hits")
            .sort("algorithm_name", "evaluations")
            .join(runs, on="algorithm_name")
            .with_columns(proportion=pl.col("hits").cum_sum().over("algorithm_name")
                          / (pl.col("len") * len(targets))))
    curves = {}
    for name, group in hits.group_by("algorithm_name", maintain_order=True):
        curves[name[0]] = {"evals": group["evaluations"].to_list(),
                           "proportion": group["proportion"].to_list()}
    return curves


# ---- checks ----------------------------------------------------------------------------

def check_same(root, optima, runs):
    """Both read the same runs and rows, and give the same curves."""
    import polars as pl

    dm, frame = peer_load(root)
    assert dm.n_runs == runs, (dm.n_runs, runs)
    records = movra.read_ioh_records(root, [BUDGET])
    assert len(records) == runs
    # The best value each run logged within the budget, read by both.
    theirs = (frame.group_by("algorithm_name", "function_id", "dimension", "instance", "run_id")
              .agg(pl.col("raw_y").min()))
    assert len(theirs) == runs
    ours = sorted(r["best_f"] for r in records)
    assert ours == sorted(theirs["raw_y"].to_list())
    targets = [10 ** (i * -0.2 + 2.0) for i in range(51)]
    mine = dict(movra.ecdf(root))
    peer = peer_ecdf(root, optima, targets)
    assert sorted(mine) == sorted(peer) == sorted(ALGOS)
    for name in ALGOS:
        assert mine[name]["evals"] == peer[name]["evals"], name
        assert mine[name]["proportion"] == peer[name]["proportion"], name
    return len(frame)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", help="archive folder (written when missing or empty)")
    ap.add_argument("--repeats", type=int, default=5)
    args = ap.parse_args()

    made = args.root is None
    root = args.root or tempfile.mkdtemp(prefix="movra-bench-ioh-read-")
    try:
        os.makedirs(root, exist_ok=True)
        runs = len(ALGOS) * len(FIDS) * len(DIMS) * len(INSTANCES) * len(SEEDS)
        if os.listdir(root):
            optima = {(f, d, i): movra.problems.bbob(f, d, i).optimum()
                      for f in FIDS for d in DIMS for i in INSTANCES}
            print(f"archive {root}: reused")
        else:
            written, optima, secs = write_archive(root)
            assert written == runs
            print(f"archive {root}: {runs} runs written by solve in {secs:.1f} s "
                  f"({secs / runs * 1e3:.2f} ms per run, each a finish into the archive)")
        rows = check_same(root, optima, runs)
        size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(root) for f in fs)
        print(f"{runs} runs, {rows} data rows, {size / 1e6:.1f} MB; both read the same runs and "
              f"rows and give the same curves")

        targets = [10 ** (i * -0.2 + 2.0) for i in range(51)]
        ours, _ = best_of(lambda: movra.read_ioh_records(root, []), args.repeats)
        theirs, _ = best_of(lambda: peer_load(root), args.repeats)
        print(f"{'read the archive':<38} movra {ours * 1e3:9.1f} ms   iohinspector "
              f"{theirs * 1e3:9.1f} ms   {theirs / ours:6.1f}x")
        ours, _ = best_of(lambda: movra.ecdf(root), args.repeats)
        theirs, _ = best_of(lambda: peer_ecdf(root, optima, targets), args.repeats)
        print(f"{'read and ECDF per algorithm':<38} movra {ours * 1e3:9.1f} ms   iohinspector "
              f"{theirs * 1e3:9.1f} ms   {theirs / ours:6.1f}x")
    finally:
        if made:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
