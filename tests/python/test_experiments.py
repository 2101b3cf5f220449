"""Experiments from Python: run_experiment's runners and record dicts, resuming
after a killed process, logged experiments read back, results matrices and
per-budget packages."""

import json
import math
import os
import signal
import subprocess
import sys
import threading
import time
import warnings

import pytest

import movra
from conftest import import_peer

RECORD_KEYS = ["algo", "fid", "dim", "instance", "seed", "budget", "suite", "best_f", "f_opt",
               "gap", "evals_used", "wall_secs"]
DAT_HEADER = 'evaluations raw_y'


def spec_text(name="exp", seeds=(1, 2), budgets=(300,), algos=None, problems=None):
    """An experiment spec as TOML: preset entries on BBOB problems."""
    algos = algos or [("rs", "random_search", 10), ("es", "es_mu_plus_lambda", 10)]
    problems = problems or [(1, 2, [1, 2]), (8, 3, [1])]
    out = [f'name = "{name}"', f"seeds = {list(seeds)}", f"budgets = {list(budgets)}"]
    for algo, kind, pop in algos:
        out += ["[[algorithms]]", f'name = "{algo}"',
                f'preset = {{ kind = "{kind}", pop_size = {pop} }}']
    for fid, dim, instances in problems:
        out += ["[[problems]]", 'suite = "bbob"', f"fid = {fid}", f"dim = {dim}",
                f"instances = {list(instances)}"]
    return "\n".join(out) + "\n"


def without_time(records):
    return [{k: v for k, v in r.items() if k != "wall_secs"} for r in records]


def journal_lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


def journal_records(path):
    """The record lines of a journal (dicts), once checked to be whole lines
    behind a header."""
    text = path.read_text()
    assert text.endswith("\n")
    lines = [json.loads(line) for line in text.splitlines()]
    assert "spec_hash" in lines[0]
    return lines[1:]


def key_of(record):
    """A run's key, from a record or from the "key" of a journal line."""
    return tuple(record[k] for k in ("algo", "fid", "dim", "instance", "seed", "budget", "suite"))


# ---------------------------------------------------------------- running


def test_records_are_dicts_in_plan_order_with_their_gap():
    records = movra.run_experiment(spec_text(), parallel=False)
    assert len(records) == 2 * 3 * 2
    for r in records:
        assert list(r) == RECORD_KEYS
        assert r["gap"] == r["best_f"] - r["f_opt"]
        assert r["suite"] == "movra-bbob"
        assert r["evals_used"] == 300
        assert r["wall_secs"] > 0.0
    assert [(r["algo"], r["fid"], r["instance"], r["seed"]) for r in records[:6]] == [
        ("rs", 1, 1, 1), ("rs", 1, 1, 2), ("rs", 1, 2, 1), ("rs", 1, 2, 2),
        ("rs", 8, 1, 1), ("rs", 8, 1, 2)]


def test_every_runner_gives_the_same_records():
    spec = spec_text(budgets=(200, 400))
    reference = without_time(movra.run_experiment(spec, parallel=False))
    for threads in (1, 4, 0, None):
        assert without_time(movra.run_experiment(spec, threads=threads)) == reference
    # parallel=False ignores threads.
    assert without_time(movra.run_experiment(spec, parallel=False, threads=4)) == reference


def test_empty_plans_and_bad_specs():
    assert movra.run_experiment(spec_text(seeds=())) == []
    with pytest.raises(ValueError, match=r"^could not parse experiment spec \(TOML syntax error\): "):
        movra.run_experiment("name = ")
    with pytest.raises(ValueError, match="^invalid experiment spec: `budgets` must not be empty$"):
        movra.run_experiment(spec_text(budgets=()))


def test_argument_types():
    spec = spec_text()
    with pytest.raises(TypeError, match="^argument 'threads': "):
        movra.run_experiment(spec, threads="2")
    with pytest.raises(OverflowError):
        movra.run_experiment(spec, threads=-1)
    with pytest.raises(TypeError, match="^argument 'parallel': "):
        movra.run_experiment(spec, parallel=1)
    with pytest.raises(ValueError, match="NUL"):
        movra.run_experiment(spec, journal="a\0b")


def test_the_earliest_failure_in_plan_order_is_reported():
    # Planning checks the first budget; budgets 5 and 7 fail when their runs
    # execute.
    spec = spec_text(seeds=(1, 2, 3), budgets=(300, 5, 7))
    message = "^engine error: budget \\(5\\) is smaller than population size \\(10\\)$"
    for kwargs in ({"parallel": False}, {"threads": 4}, {"threads": 1}, {}):
        with pytest.raises(ValueError, match=message):
            movra.run_experiment(spec, **kwargs)


def test_the_interpreter_lock_is_released_while_an_experiment_runs():
    spec = spec_text(seeds=tuple(range(1, 9)), budgets=(100000,))
    window = {}

    def experiment():
        window["start"] = time.perf_counter()
        movra.run_experiment(spec, threads=2)
        window["end"] = time.perf_counter()

    t = threading.Thread(target=experiment)
    ticks = []
    t.start()
    while t.is_alive():
        ticks.append(time.perf_counter())
    t.join()
    inside = [x for x in ticks if window["start"] + 0.01 < x < window["end"] - 0.01]
    assert window["end"] - window["start"] > 0.05
    assert len(inside) > 100


POOL_CHILD = r"""
import os, sys, threading
os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})  # one CPU, before the pool exists
import movra

def threads():
    return len(os.listdir("/proc/self/task"))

seen, done = [], threading.Event()
def sample():
    while not done.is_set():
        seen.append(threads())
sampler = threading.Thread(target=sample)
before = threads() + 1
sampler.start()
movra.run_experiment(sys.argv[1])
done.set()
sampler.join()
print(max(seen) - before)
"""


@pytest.mark.skipif(not hasattr(os, "sched_setaffinity"), reason="needs CPU affinity")
def test_the_process_wide_pool_takes_its_size_from_the_environment_beyond_the_cpus():
    # MOVRA_NUM_THREADS=4 on one CPU: the pool's three workers besides the
    # thread that drives it, and no complaint from the scheduler.
    spec = spec_text(seeds=(1, 2, 3, 4), budgets=(400000,), algos=[("rs", "random_search", 10)],
                     problems=[(1, 10, [1])])
    child = subprocess.run([sys.executable, "-c", POOL_CHILD, spec], capture_output=True,
                           text=True, env=dict(os.environ, MOVRA_NUM_THREADS="4"), timeout=60)
    assert child.returncode == 0, child.stderr
    assert child.stderr == ""
    assert int(child.stdout) >= 3


# ---------------------------------------------------------------- journals


KILL_SPEC = spec_text(
    name="kill", seeds=(1, 2, 3, 4, 5), budgets=(40000,),
    algos=[("rs", "random_search", 20), ("es", "es_mu_plus_lambda", 10)],
    problems=[(1, 10, [1, 2, 3, 4, 5]), (8, 10, [1, 2, 3, 4, 5])])


def test_a_killed_experiment_resumes_to_the_uninterrupted_records(tmp_path):
    journal = tmp_path / "journal.jsonl"
    spec_file = tmp_path / "spec.toml"
    spec_file.write_text(KILL_SPEC)
    child = subprocess.Popen([
        sys.executable, "-c",
        "import sys, movra; movra.run_experiment(open(sys.argv[1]).read(), journal=sys.argv[2],"
        " threads=2)", str(spec_file), str(journal)])
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if journal.exists() and len(journal.read_bytes().splitlines()) >= 12:
                break
            if child.poll() is not None:
                break
            time.sleep(0.002)
        child.send_signal(signal.SIGKILL)
    finally:
        child.wait()
    assert child.returncode == -signal.SIGKILL, "the experiment ended before it was killed"

    # A crash in the middle of a write as well: the last line cut in half.
    text = journal.read_bytes()
    lines = text.splitlines(keepends=True)
    assert len(lines) < 101, "every run was journalled before the kill"
    journal.write_bytes(b"".join(lines[:-1]) + lines[-1][: len(lines[-1]) // 2])
    survivors = [json.loads(line) for line in lines[1:-1]]

    resumed = movra.run_experiment(KILL_SPEC, journal=str(journal), threads=4)
    reference = movra.run_experiment(KILL_SPEC, parallel=False)
    assert without_time(resumed) == without_time(reference)

    # Every run journalled exactly once; the runs that survived the kill were
    # not executed again: their records are the journalled ones, wall time
    # and all.
    after = [json.loads(line) for line in journal_lines(journal)[1:]]
    keys = [key_of(line["key"]) for line in after]
    assert len(keys) == len(set(keys)) == len(reference)
    by_key = {key_of(r): r for r in resumed}
    for line in survivors:
        r = by_key[key_of(line["key"])]
        assert r["wall_secs"] == line["wall_secs"]
        assert r["best_f"] == line["best_f"]


# One writer per function: the journal grows as each writer files its runs.
STOP_SPEC = spec_text(
    name="stop", seeds=(1, 2), budgets=(150000,), algos=[("es", "es_mu_plus_lambda", 10)],
    problems=[(fid, 10, [1, 2]) for fid in range(1, 13)])


@pytest.mark.skipif(os.name != "posix", reason="signals are POSIX")
def test_ctrl_c_ends_an_experiment_and_a_resume_completes_it(tmp_path):
    journal, log = tmp_path / "journal.jsonl", tmp_path / "log"
    spec_file = tmp_path / "spec.toml"
    spec_file.write_text(STOP_SPEC)
    child = subprocess.Popen([
        sys.executable, "-c",
        "import sys, movra; movra.run_experiment(open(sys.argv[1]).read(), journal=sys.argv[2],"
        " threads=2, log_dir=sys.argv[3])", str(spec_file), str(journal), str(log)],
        stderr=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and child.poll() is None:
            if journal.exists() and len(journal.read_bytes().splitlines()) >= 5:
                break
            time.sleep(0.002)
        child.send_signal(signal.SIGINT)
        sent = time.monotonic()
        _, err = child.communicate(timeout=10)
        took = time.monotonic() - sent
    finally:
        child.kill()
        child.wait()
    assert child.returncode != 0, "the experiment ended before Ctrl-C"
    assert err.strip().splitlines()[-1] == "KeyboardInterrupt"
    assert took < 2.0

    # Whole lines only: the header, then the runs that ended, each in the
    # archive, and no other run in the archive.
    lines = journal_records(journal)
    journalled = {key_of(line["key"]) for line in lines}
    assert 4 <= len(journalled) == len(lines) < 48
    assert {key_of(r) for r in movra.read_ioh_records(str(log), [150000])} == journalled

    resumed = movra.run_experiment(STOP_SPEC, journal=str(journal), log_dir=str(log))
    assert without_time(resumed) == without_time(movra.run_experiment(STOP_SPEC))
    assert len(journal_lines(journal)) == 1 + 48
    # Every run logged once (two runs of one instance and seed would be refused).
    assert len(movra.read_ioh_records(str(log), [150000])) == 48


# A thousand runs of about 2 ms each, far shorter than the 100 ms between two
# looks for a pending signal.
SHORT_RUNS_SPEC = spec_text(
    name="short", seeds=range(1, 1001), budgets=(2000,), algos=[("es", "es_mu_plus_lambda", 10)],
    problems=[(15, 10, [1])])

# Sends SIGINT to its own process from a thread once the sequential
# experiment has run for a while; prints the seconds from the signal to the
# KeyboardInterrupt.
SEQUENTIAL_CTRL_C_CHILD = """
import json, os, signal, sys, threading, time
import movra
journal, log_dir = sys.argv[2], sys.argv[3] or None
sent = []
def send():
    time.sleep(0.4)
    sent.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)
threading.Thread(target=send, daemon=True).start()
try:
    movra.run_experiment(open(sys.argv[1]).read(), journal=journal, parallel=False,
                         log_dir=log_dir)
except KeyboardInterrupt:
    print(json.dumps({"latency": time.monotonic() - sent[0]}))
"""


@pytest.mark.skipif(os.name != "posix", reason="signals are POSIX")
@pytest.mark.parametrize("logged", [False, True])
def test_ctrl_c_stops_a_sequential_experiment_between_short_runs(tmp_path, logged):
    journal, log = tmp_path / "journal.jsonl", tmp_path / "log"
    spec_file = tmp_path / "spec.toml"
    spec_file.write_text(SHORT_RUNS_SPEC)
    child = subprocess.run(
        [sys.executable, "-c", SEQUENTIAL_CTRL_C_CHILD, str(spec_file), str(journal),
         str(log) if logged else ""], capture_output=True, text=True, timeout=60)
    assert child.returncode == 0, child.stderr
    assert child.stdout, "the experiment ended before Ctrl-C"
    # Within 0.5 s of the signal on an idle machine (about 0.1 s); the bound
    # leaves room for a loaded one.
    assert json.loads(child.stdout)["latency"] < 2.0

    # Whole lines only: the header, then the runs that ended before the stop,
    # each one logged when the experiment is, and no other run logged.
    lines = journal_records(journal)
    journalled = {key_of(line["key"]) for line in lines}
    assert 1 <= len(journalled) == len(lines) < 1000
    if logged:
        assert {key_of(r) for r in movra.read_ioh_records(str(log), [2000])} == journalled
    else:
        assert not log.exists()

    resumed = movra.run_experiment(SHORT_RUNS_SPEC, journal=str(journal), parallel=False,
                                   log_dir=str(log) if logged else None)
    assert without_time(resumed) == without_time(movra.run_experiment(SHORT_RUNS_SPEC))
    by_key = {key_of(r): r for r in resumed}
    for line in lines:
        assert by_key[key_of(line["key"])]["wall_secs"] == line["wall_secs"]
    assert len(journal_lines(journal)) == 1 + 1000
    if logged:
        assert len(movra.read_ioh_records(str(log), [2000])) == 1000


def test_a_journal_binds_to_the_parsed_spec(tmp_path):
    journal = str(tmp_path / "j.jsonl")
    spec = spec_text()
    first = movra.run_experiment(spec, journal=journal)
    before = journal_lines(journal)
    # Comments, blank lines and key order make no difference ...
    reformatted = "seeds = [ 1,  2 ]  # moved up\n\n# the same experiment\n" + \
        spec.replace("seeds = [1, 2]\n", "")
    assert movra.run_experiment(reformatted, journal=journal) == first
    assert journal_lines(journal) == before
    # ... a value does.
    with pytest.raises(ValueError, match="^experiment spec has changed: expected hash "):
        movra.run_experiment(spec.replace("seeds = [1, 2]", "seeds = [1, 3]"), journal=journal)
    with pytest.raises(ValueError, match="^journal load error: journal experiment name mismatch"):
        movra.run_experiment(spec.replace('name = "exp"', 'name = "other"'), journal=journal)


def test_a_journal_that_cannot_be_read_is_an_error_and_left_alone(tmp_path):
    folder = tmp_path / "journal"
    folder.mkdir()
    with pytest.raises(ValueError, match="^journal load error: could not read journal file: "):
        movra.run_experiment(spec_text(), journal=str(folder))
    assert folder.is_dir()


# ---------------------------------------------------------------- IOH logs


def read_archive(root):
    """{(algo, fid, dim, instance, seed, budget): (meta run, data rows)}, parsed
    from the meta and data files without movra's reader."""
    runs = {}
    for algo in sorted(os.listdir(root)):
        folder = os.path.join(root, algo)
        for name in sorted(os.listdir(folder)):
            if not (name.startswith("IOHprofiler_f") and name.endswith(".json")):
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                meta = json.load(f)
            assert meta["algorithm"]["name"] == algo
            assert meta["suite"] == "movra-bbob"
            for scenario in meta["scenarios"]:
                with open(os.path.join(folder, scenario["path"]), encoding="utf-8") as f:
                    blocks = f.read().split(DAT_HEADER + "\n")
                assert blocks[0] == ""
                blocks = blocks[1:]
                assert len(blocks) == len(scenario["runs"])
                for run, block in zip(scenario["runs"], blocks):
                    rows = [(int(e), float(y)) for e, y in
                            (line.split(" ") for line in block.splitlines())]
                    key = (algo, meta["function_id"], scenario["dimension"], run["instance"],
                           run["seed"], run["budget"])
                    assert key not in runs
                    runs[key] = (run, rows)
    return runs


def check_logged(records, runs):
    assert len(runs) == len(records)
    for r in records:
        run, rows = runs[(r["algo"], r["fid"], r["dim"], r["instance"], r["seed"], r["budget"])]
        assert run["f_opt"] == r["f_opt"]
        assert run["evals"] == r["evals_used"]
        assert run["best"]["y"] == r["best_f"]
        # First evaluation, strict improvements of the best so far, the last
        # evaluation.
        assert rows[0][0] == 1
        assert rows[-1] == (r["evals_used"], r["best_f"])
        for (e0, y0), (e1, y1) in zip(rows, rows[1:-1]):
            assert e0 < e1 and y1 < y0


def test_a_logged_experiment_archive_reads_back(tmp_path):
    root = tmp_path / "archive"
    records = movra.run_experiment(spec_text(), log_dir=str(root), threads=3)
    assert without_time(records) == without_time(movra.run_experiment(spec_text()))
    check_logged(records, read_archive(root))

    # Our own reader gives the experiment's records back, value for value.
    budgets = sorted({r["budget"] for r in records})
    read = movra.read_ioh_records(str(root), budgets)
    assert sorted(without_time(read), key=key_of) == sorted(without_time(records), key=key_of)

    # iohinspector, an independent reader of the format.
    iohinspector = import_peer("iohinspector")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        manager = iohinspector.DataManager()
        manager.add_folder(str(root))
    if len(manager.data_sets) == 0:
        pytest.fail("iohinspector could not load the archive: " +
                    " ".join(str(w.message) for w in caught))
    assert manager.overview.height == len(records)
    data = manager.load(monotonic=True, include_meta_data=True)
    assert data.height > 0
    best = {}
    for row in data.iter_rows(named=True):
        key = (row["algorithm_name"], row["function_id"], row["dimension"], row["instance"])
        best.setdefault(key, []).append(row["raw_y"])
    for r in records:
        assert r["best_f"] in best[(r["algo"], r["fid"], r["dim"], r["instance"])]


def test_a_journal_with_a_log_folder_logs_only_the_runs_it_executes(tmp_path):
    root = tmp_path / "archive"
    journal = tmp_path / "j.jsonl"
    spec = spec_text(seeds=(1, 2, 3))
    # Half the runs journalled (no log), then the rest with a log folder.
    full = movra.run_experiment(spec, journal=str(journal))
    lines = journal_lines(journal)
    kept = lines[: 1 + len(full) // 2]
    journal.write_text("\n".join(kept) + "\n")
    resumed = movra.run_experiment(spec, journal=str(journal), log_dir=str(root))
    assert without_time(resumed) == without_time(full)
    done_before = {key_of(json.loads(line)["key"])[:6] for line in kept[1:]}
    executed = [r for r in resumed if key_of(r)[:6] not in done_before]
    check_logged(executed, read_archive(root))
    # All done: nothing executes, the archive is left alone.
    stamp = {p: p.stat().st_mtime_ns for p in root.rglob("*.json")}
    assert movra.run_experiment(spec, journal=str(journal), log_dir=str(root)) == resumed
    assert {p: p.stat().st_mtime_ns for p in root.rglob("*.json")} == stamp


def test_runs_that_succeeded_are_logged_when_another_fails(tmp_path):
    root = tmp_path / "archive"
    spec = spec_text(seeds=(1, 2), budgets=(300, 5), algos=[("rs", "random_search", 10)],
                     problems=[(1, 2, [1])])
    with pytest.raises(ValueError, match="budget \\(5\\)"):
        movra.run_experiment(spec, log_dir=str(root), threads=2)
    runs = read_archive(root)
    assert sorted(k[4:] for k in runs) == [(1, 300), (2, 300)]


# ---------------------------------------------------------------- results


def record(algo, best_f, fid=1, instance=1, seed=0, budget=100, **extra):
    r = {"algo": algo, "fid": fid, "dim": 2, "instance": instance, "seed": seed,
         "budget": budget, "best_f": best_f, "f_opt": 1.0, "evals_used": budget}
    r.update(extra)
    return r


def test_results_matrix_of_experiment_records():
    records = movra.run_experiment(spec_text(seeds=(1, 2, 3), budgets=(200, 400)))
    names, labels, rows = movra.results_matrix(records, 400, "median")
    assert names == ["rs", "es"]
    assert labels == ["f1d2i1", "f1d2i2", "f8d3i1"]
    for label, row in zip(labels, rows):
        for name, value in zip(names, row):
            gaps = sorted(r["gap"] for r in records if r["budget"] == 400 and r["algo"] == name
                          and f"f{r['fid']}d{r['dim']}i{r['instance']}" == label)
            assert value == gaps[1]
    # "gap" is ignored and recomputed; "suite" and "wall_secs" may be left out.
    stripped = [{k: v for k, v in dict(r, gap=-1.0).items() if k not in ("suite", "wall_secs")}
                for r in records]
    assert movra.results_matrix(stripped, 400, "median") == (names, labels, rows)
    assert movra.results_matrix(iter(records), 400, "mean") == movra.results_matrix(records, 400)


def test_results_matrix_edges():
    assert movra.results_matrix([], 100) == ([], [], [])
    assert movra.results_matrix([record("a", 2.0)], 7) == ([], [], [])
    assert movra.results_matrix({}, 100) == ([], [], [])
    both = [record("a", 2.0), record("b", 3.0), record("a", 4.0, fid=2)]
    with pytest.raises(ValueError, match="^missing run record for algorithm `b` on problem "
                                         "`f2d2i1` at budget 100 \\(incomplete experiment\\)$"):
        movra.results_matrix(both, 100)
    # Another suite gets rows of its own.
    mixed = [record("a", 2.0), record("a", 3.0, suite="bbob")]
    assert movra.results_matrix(mixed, 100)[1] == ["f1d2i1", "bbob-f1d2i1"]


@pytest.mark.parametrize("records,error,text", [
    ("ab", ValueError, "records must be a list of dicts (as returned by run_experiment)"),
    ({"algo": 1}, ValueError, "records must be a list of dicts (as returned by run_experiment)"),
    ([record("a", 1.0), 3], ValueError,
     "records must be a list of dicts (as returned by run_experiment)"),
    ([{k: v for k, v in record("a", 1.0).items() if k != "f_opt"}], ValueError,
     "record is missing field `f_opt`"),
    ([record("a", 1.0, wall_secs=None)], TypeError, None),
    ([record("a", 1.0, fid=-1)], OverflowError, None),
    ([record("a", 1.0, fid=3.0)], TypeError, None),
    (5, TypeError, None),
])
def test_bad_records(records, error, text):
    with pytest.raises(error) as e:
        movra.results_matrix(records, 100)
    if text is not None:
        assert str(e.value) == text


def test_aggregate_names_and_nan_gaps():
    for name in ("Mean", " mean", "median "):
        with pytest.raises(ValueError) as e:
            movra.results_matrix([record("a", 1.0)], 100, name)
        assert str(e.value) == f'unknown aggregate `{name}` (expected "mean" or "median")'
    # A bad record list is reported before a bad aggregate name.
    with pytest.raises(ValueError, match="records must be a list of dicts"):
        movra.results_matrix([1], 100, "mode")
    # A NaN gap is a ValueError naming the record, under either aggregate.
    nan = [record("a", 1.0, seed=0), record("a", math.nan, seed=1)]
    for how in ("mean", "median"):
        with pytest.raises(ValueError) as e:
            movra.results_matrix(nan, 100, how)
        assert str(e.value) == (
            "record 1 (algorithm `a` on problem `f1d2i1` at budget 100) has no gap: best_f - f_opt "
            "is NaN (best_f NaN, f_opt 1); results matrices need a number for every run")
    with pytest.raises(ValueError, match="^record 1 "):
        movra.per_budget_packages(nan, samples=100)
    # Records at other budgets play no part in the matrix of this one.
    assert movra.results_matrix(nan, 200) == ([], [], [])


def test_per_budget_packages():
    records = [record(algo, best_f=fid * (i + 1) + 0.1 * b + 0.01 * seed, fid=fid, seed=seed,
                      budget=budget)
               for b, budget in enumerate((500, 100, 1000))
               for fid in (1, 2, 3, 4)
               for i, algo in enumerate(("a", "b", "c"))
               for seed in (0, 1)]
    packages = movra.per_budget_packages(records, samples=500, seed=3)
    assert [p[0] for p in packages] == [100, 500, 1000]
    for pair in packages:
        assert isinstance(pair, list) and len(pair) == 2
        budget, package = pair
        assert list(package) == ["friedman", "nemenyi_cd", "pairwise_wilcoxon_holm", "cliffs",
                                 "bayes", "plackett_luce", "latex_summary", "latex_tests"]
        assert list(package["friedman"]) == ["statistic", "p_value", "mean_ranks"]
        assert list(package["plackett_luce"]) == ["worths", "p_best", "iterations"]
        for row in package["pairwise_wilcoxon_holm"] + package["cliffs"] + package["bayes"]:
            assert isinstance(row, list) and len(row) == 3
            assert row[0] < row[1]
        assert [list(row[2]) for row in package["bayes"]] == [["p_left", "p_rope", "p_right"]] * 3
        assert "a" in package["latex_summary"]
        # The package of the budget's results matrix, as stats_paper_package
        # gives it: the same dict, keys in the same order at every level.
        names, labels, rows = movra.results_matrix(records, budget)
        same = movra.stats.paper_package(names, labels, rows, samples=500, seed=3)
        assert repr(package) == repr(same)
    # The same seed for every budget: budgets with the same matrix give the
    # same package.
    shifted = [dict(r, budget=r["budget"] * 10) for r in records if r["budget"] == 100]
    assert movra.per_budget_packages(shifted + [r for r in records if r["budget"] == 100],
                                     samples=500, seed=3)[0][1] == \
        movra.per_budget_packages(shifted, samples=500, seed=3)[0][1]
    assert movra.per_budget_packages([]) == []
    one = [record("a", 1.0 + fid, fid=fid) for fid in (1, 2, 3)]
    with pytest.raises(ValueError, match="^stats error while building the paper package for "
                                         "budget 100: invalid input: "):
        movra.per_budget_packages(one)
