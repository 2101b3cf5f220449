"""What the Python benchmarks share: the built C++ benchmark a peer script
drives and its CSV table, the JSON spec of a one-off algorithm, the timing of
calls (one call, the median of identical runs, ns per point) and the lines
that say which peers are missing or how fast a run went.

A helper module, not a benchmark: bench/run does not run it.
"""

import argparse
import csv
import importlib
import importlib.metadata
import io
import json
import os
import pathlib
import platform
import subprocess
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]

# The BBOB functions' names, fid 1 first.
BBOB_NAMES = [
    "Sphere", "Ellipsoidal", "Rastrigin", "BucheRastrigin", "LinearSlope", "AttractiveSector",
    "StepEllipsoidal", "Rosenbrock", "RosenbrockRotated", "EllipsoidalRotated", "Discus",
    "BentCigar", "SharpRidge", "DifferentPowers", "RastriginRotated", "Weierstrass",
    "SchaffersF7", "SchaffersF7Ill", "GriewankRosenbrock", "Schwefel", "Gallagher101",
    "Gallagher21", "Katsuura", "LunacekBiRastrigin",
]


def find_bench(name, explicit=None):
    """The built C++ benchmark `name` (e.g. "bench_cec"): the path given, else
    the one the variable MOVRA_<NAME> names (MOVRA_BENCH_CEC), else the first
    found in build/bench (what bench/run builds), build/ci, build/dev or any
    other build*/ tree; None when there is none."""
    cands = []
    if explicit:
        cands.append(pathlib.Path(explicit))
    var = "MOVRA_" + name.upper()
    if os.environ.get(var):
        cands.append(pathlib.Path(os.environ[var]))
    cands += [ROOT / "build" / "bench" / "bench" / name, ROOT / "build" / "ci" / "bench" / name,
              ROOT / "build" / "dev" / "bench" / name]
    cands += sorted(ROOT.glob(f"build*/bench/{name}"))
    for c in cands:
        if c.is_file() and os.access(c, os.X_OK):
            return c
    return None


def peer_arguments(dims=None):
    """The command line of a script that drives a C++ benchmark: --bench-bin,
    --quick and, when `dims` (the default list, e.g. "10,20,40") is given,
    --dims; parsed, with args.dims_list the dimensions as numbers."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--bench-bin")
    ap.add_argument("--quick", action="store_true")
    if dims is not None:
        ap.add_argument("--dims", default=dims)
    args = ap.parse_args()
    if dims is not None:
        args.dims_list = [int(d) for d in args.dims.split(",")]
    return args


def bench_or_skip(script, name, explicit):
    """The built C++ benchmark `name` as find_bench finds it; None, after
    saying that `script` is skipped and how to build it, when there is none."""
    bench = find_bench(name, explicit)
    if bench is None:
        print(f"{script}: skipped, {name} not found: build it (bench/run, or cmake --build"
              f" <dir> --target {name}) or pass --bench-bin")
    return bench


def pinned_peer_unusable(name):
    """Why the peer `name`, pinned to one release in bench/requirements.txt
    (the release the figures and value checks were made with), cannot be
    used here (the file's marker excludes this Python, another release or
    none is installed, or it does not import), or None when it can."""
    from packaging.requirements import Requirement
    lines = (ROOT / "bench" / "requirements.txt").read_text(encoding="utf-8").splitlines()
    req = next(r for r in (Requirement(l.split("#", 1)[0]) for l in lines
                           if l.split("#", 1)[0].strip()) if r.name == name)
    pin = next(iter(req.specifier)).version
    try:
        version = importlib.metadata.version(name)
    except importlib.metadata.PackageNotFoundError:
        version = None
    if version != pin:
        if req.marker is not None and not req.marker.evaluate():
            return (f"{name} {pin} is not for Python {platform.python_version()}: "
                    f"bench/requirements.txt lists it only where {req.marker}")
        found = "not installed" if version is None else f"{version} installed"
        return f"{name} {pin} needed ({found}): pip install {name}=={pin}"
    try:
        importlib.import_module(name)
    except ImportError as e:
        return f"{name} {pin} does not import ({e})"
    return None


def csv_rows(bench, quick, extra=()):
    """The rows (dicts by column) of the benchmark's --csv table, with
    --quick when asked and the `extra` arguments."""
    cmd = [str(bench), "--csv"] + (["--quick"] if quick else []) + list(extra)
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    return list(csv.DictReader(io.StringIO(out)))


def algorithm_spec(name, pop_size, stages, budget, target=None):
    """A one-off algorithm spec as JSON text: uniform initialiser, clamp at the
    bounds, the given stages (dicts of generator, replacer and adapter) and
    the budget (and the target, when given)."""
    termination = {"budget": budget}
    if target is not None:
        termination["target"] = target
    return json.dumps({
        "name": name,
        "pop_size": pop_size,
        "init": {"kind": "init/uniform"},
        "boundary": {"kind": "boundary/clamp"},
        "stages": stages,
        "termination": termination,
    })


def timed(fn):
    """fn's result and the seconds the call took."""
    t0 = time.perf_counter()
    out = fn()
    return out, time.perf_counter() - t0


def median_timed(repeats, fn, same="the same call gave different results"):
    """The first result of `repeats` calls of fn and their median time; unless
    `same` is None every call must give the same result (`same` is the
    assertion's message otherwise)."""
    runs = [timed(fn) for _ in range(repeats)]
    if same is not None:
        assert all(r == runs[0][0] for r, _ in runs), same
    return runs[0][0], sorted(t for _, t in runs)[repeats // 2]


def best_ns_per_point(run, count, reps, min_s):
    """The best ns per point of `run` (which evaluates `count` points) over
    `reps` repetitions of at least `min_s` seconds each, after one call to
    warm up."""
    run()
    best = float("inf")
    for _ in range(reps):
        calls = 0
        t0 = time.perf_counter()
        while True:
            run()
            calls += 1
            el = time.perf_counter() - t0
            if el >= min_s:
                break
        best = min(best, el * 1e9 / (calls * count))
    return best


def solve_median(spec_json, problem, seed, repeats, same="solve is not deterministic"):
    """Evaluations, precision (best - optimum) and median seconds of `repeats`
    identical movra.solve runs on a BBOB problem handle: ours take
    milliseconds, so one run is at the mercy of a cold cache; every repeat
    must give the same result."""
    import movra

    r, secs = median_timed(repeats, lambda: movra.solve(spec_json, problem, master_seed=seed), same)
    return {"evals": r["evals_used"], "precision": r["best_f"] - problem.optimum(), "secs": secs}


def ioh_bbob(fid, dim):
    """ioh's BBOB function `fid`, instance 1, in dimension `dim`."""
    import ioh
    return ioh.get_problem(fid, instance=1, dimension=dim, problem_class=ioh.ProblemClass.BBOB)


def peers_available(bench, names):
    """Whether every peer package in `names` imports; otherwise says which
    to install."""
    missing = []
    for name in names:
        try:
            __import__(name)
        except ImportError:
            missing.append(name)
    if missing:
        print(f"{bench} needs the peers: pip install " + " ".join(missing))
    return not missing


def rate_row(label, r, width):
    """Prints one run's line (evaluations, seconds, rate, precision) and
    returns its rate in evaluations per second."""
    rate = r["evals"] / r["secs"]
    print(f"  {label:<{width}} {r['evals']:>8} evals {r['secs']:>9.3f} s {rate:>14,.0f} evals/s"
          f"   best - f_opt {r['precision']:.3e}")
    return rate
