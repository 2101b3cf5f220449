"""The benchmark scripts stay runnable: `bash bench/run` runs every benchmark
even when one fails, names it and says so in its exit status; a Ctrl-C trial
of bench/bench_interrupt.py never lets a late signal escape as a stray
KeyboardInterrupt. (What the benchmarks measure is not checked here.)"""

import os
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


@pytest.fixture
def bench_tree(tmp_path):
    """A copy of bench/run in a tree of its own, with a `cmake` that builds
    nothing (its exit status from CMAKE_STATUS) and no benchmarks yet."""
    (tmp_path / "bench").mkdir()
    shutil.copy(ROOT / "bench" / "run", tmp_path / "bench" / "run")
    (tmp_path / "bench" / "peers.py").write_text("raise SystemExit('peers.py is not a benchmark')\n")
    (tmp_path / "build" / "bench" / "bench").mkdir(parents=True)
    tools = tmp_path / "tools"
    tools.mkdir()
    (tools / "cmake").write_text("#!/bin/sh\nexit ${CMAKE_STATUS:-0}\n")
    (tools / "cmake").chmod(0o755)
    # bench/run starts the Python benchmarks with python3: this interpreter.
    (tools / "python3").write_text(f'#!/bin/sh\nexec "{sys.executable}" "$@"\n')
    (tools / "python3").chmod(0o755)
    return tmp_path


def add_benchmarks(tree, outcomes):
    """Benchmarks named after their kind and outcome, each printing its name
    and leaving a mark that it ran."""
    for name, status in outcomes.items():
        if name.endswith(".py"):
            path = tree / "bench" / name
            path.write_text(f"import pathlib, sys\nprint('figures of {name}')\n"
                            f"pathlib.Path('ran-{name}').touch()\nsys.exit({status})\n")
        else:
            path = tree / "build" / "bench" / "bench" / name
            path.write_text(f"#!/bin/sh\necho 'figures of {name}'\ntouch ran-{name}\n"
                            f"exit {status}\n")
            path.chmod(0o755)


def bench_run(tree, **env):
    return subprocess.run(["bash", str(tree / "bench" / "run")], cwd=tree, capture_output=True,
                          text=True, timeout=120,
                          env=dict(os.environ, PATH=f"{tree / 'tools'}:{os.environ['PATH']}",
                                   **env))


@pytest.mark.parametrize("outcomes,failed", [
    ({"bench_a": 0, "bench_b.py": 0}, []),
    ({"bench_a": 3, "bench_b": 0, "bench_c.py": 1, "bench_d.py": 0},
     ["bench_a", "bench_c.py"]),
    ({"bench_a.py": 2}, ["bench_a.py"]),
])
def test_bench_run_runs_every_benchmark_and_names_the_failures(bench_tree, outcomes, failed):
    add_benchmarks(bench_tree, outcomes)
    out = bench_run(bench_tree)
    assert out.returncode == (1 if failed else 0), out.stdout + out.stderr
    for name in outcomes:
        assert (bench_tree / f"ran-{name}").exists(), name
        assert f"== {name}\nfigures of {name}\n" in out.stdout
    for name in failed:
        assert f"!! {name} failed (exit status {outcomes[name]})" in out.stdout
    last = out.stdout.splitlines()[-1]
    assert last == (f"failed: {', '.join(failed)}" if failed else "all benchmarks ran")
    assert "peers.py" not in out.stdout


def test_bench_run_stops_when_the_build_fails(bench_tree):
    add_benchmarks(bench_tree, {"bench_a": 0, "bench_b.py": 0})
    out = bench_run(bench_tree, CMAKE_STATUS="2")
    assert out.returncode == 1
    assert "the build failed" in out.stderr
    assert not list(bench_tree.glob("ran-*"))


# Ctrl-C trials with the signal due before, around and well after the end of
# a short plan: a trial gives a latency or None (the plan ended first), and a
# signal sent as the plan ends is absorbed. Run in a child process: a stray
# KeyboardInterrupt ends it with a traceback and a non-zero status.
TRIALS = textwrap.dedent("""
    import re
    import sys
    sys.path.insert(0, sys.argv[1])
    import movra
    import bench_interrupt as b
    from peers import timed

    b.SHORT_RUNS = re.sub(r"(?m)^seeds = .*$", f"seeds = {list(range(1, 61))}", b.SHORT_RUNS)
    for how in ({"parallel": False}, {"threads": 2}):
        _, plan = timed(lambda: movra.run_experiment(b.SHORT_RUNS, **how))
        outcomes = []
        for k in range(40):
            latency = b.ctrl_c_latency(plan * k / 20, **how)
            assert latency is None or 0 <= latency < 5, latency
            outcomes.append(latency is not None)
        assert outcomes[0], "a signal at the start did not interrupt the plan"
        assert not outcomes[-1], "a signal due after the plan interrupted it"
    print("ok")
""")


def test_ctrl_c_trials_absorb_a_signal_that_comes_too_late():
    out = subprocess.run([sys.executable, "-c", TRIALS, str(ROOT / "bench")],
                         capture_output=True, text=True, timeout=300)
    assert out.returncode == 0, out.stderr
    assert out.stdout.strip() == "ok"
