"""solve under pressure: archives filled by several processes and threads at
once, runs stopped by signals, memory running out, sizes no machine can
hold, and objective values that are not real numbers."""

import json
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

import movra._movra as m
from conftest import es, make_spec, random_search, tsplib_compiled_in

HERE = os.path.dirname(os.path.abspath(__file__))
POSIX = pytest.mark.skipif(os.name != "posix", reason="signals and rlimits are POSIX")
LINUX = pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc")


def child(script, *args, **popen):
    """Starts `script` in a fresh interpreter; `SPECS` and `m` are in scope."""
    prelude = textwrap.dedent(f"""\
        import json, os, sys
        sys.path.insert(0, {HERE!r})
        import movra._movra as m
        from conftest import es, make_spec, random_search
    """)
    return subprocess.Popen([sys.executable, "-c", prelude + textwrap.dedent(script), *args],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **popen)


def finished(proc, timeout):
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        pytest.fail(f"still running after {timeout} s\n{out}\n{err}")
    return proc.returncode, out, err


# ---- one archive, many writers ---------------------------------------------------

def read_archive(folder):
    """The runs of every meta file under an algorithm folder, each checked
    against its block of the data file: {(dim, seed): evals}."""
    runs = {}
    metas = [f for f in os.listdir(folder) if f.endswith(".json")]
    assert metas, os.listdir(folder)
    for meta_name in metas:
        with open(os.path.join(folder, meta_name), encoding="utf-8") as fh:
            meta = json.load(fh)
        for scenario in meta["scenarios"]:
            with open(os.path.join(folder, scenario["path"]), encoding="utf-8") as fh:
                text = fh.read()
            blocks = [b for b in text.split('evaluations raw_y\n') if b.strip()]
            assert text.startswith('evaluations raw_y\n')
            assert len(blocks) == len(scenario["runs"])
            for run, block in zip(scenario["runs"], blocks):
                rows = [line.split() for line in block.strip().split("\n")]
                evals = [int(r[0]) for r in rows]
                ys = [float(r[1]) for r in rows]
                assert evals == sorted(evals) and evals[0] == 1
                assert evals[-1] == run["evals"]
                assert ys[-1] == run["best"]["y"] == min(ys)
                key = (scenario["dimension"], run["seed"])
                assert key not in runs, f"run {key} filed twice"
                runs[key] = run["evals"]
    # Nothing half-written is left behind.
    for dirpath, _, files in os.walk(folder):
        for f in files:
            assert f == ".movra.lock" or f.endswith((".json", ".dat")), os.path.join(dirpath, f)
    return runs


WRITER = """
    root, first, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    spec = random_search(pop_size=5, budget=40)
    for seed in range(first, first + count):
        m.solve(spec, m.bbob(2, 2 + seed % 2, 1), master_seed=seed, log_dir=root)
"""


def test_processes_filing_into_one_archive_keep_every_run(tmp_path):
    writers, runs_each = 4, 25
    procs = [child(WRITER, str(tmp_path), str(w * runs_each), str(runs_each))
             for w in range(writers)]
    for p in procs:
        rc, _, err = finished(p, 120)
        assert rc == 0, err
    runs = read_archive(tmp_path / "random-search")
    assert runs == {(2 + s % 2, s): 40 for s in range(writers * runs_each)}


def test_threads_filing_into_one_archive_keep_every_run(tmp_path):
    spec = random_search(pop_size=5, budget=40)
    errors = []

    def write(first):
        try:
            for seed in range(first, first + 20):
                m.solve(spec, m.bbob(2, 2 + seed % 2, 1), master_seed=seed, log_dir=str(tmp_path))
        except BaseException as e:  # reported by the main thread
            errors.append(e)

    threads = [threading.Thread(target=write, args=(t * 20,)) for t in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    assert read_archive(tmp_path / "random-search") == {(2 + s % 2, s): 40 for s in range(80)}


# The two ways a run is filed in an archive from Python: a solve, and a
# session's finish().
FILINGS = {
    "solve": """
        def file_run(root):
            return m.solve(random_search(budget=50), m.bbob(1, 2, 1), log_dir=root,
                           algo_name="algo")
    """,
    "session": """
        def file_run(root):
            s = m.EvalSession(1, 2, 1, 50, log_dir=root, algo_name="algo")
            s.evaluate([[0.5, 0.5]] * 50)
            used = s.evals_used()
            s.finish()
            return {"evals_used": used}
    """,
}


@POSIX
@pytest.mark.parametrize("filing", sorted(FILINGS))
def test_finish_waits_for_the_archive_lock_without_the_interpreter_lock(tmp_path, filing):
    # Another writer holds the folder's lock: the finish waits for it, and
    # the other threads of the process keep running meanwhile (had the finish
    # kept the interpreter lock, this child would hang).
    script = FILINGS[filing] + """
        import fcntl, threading, time
        root = sys.argv[1]
        os.makedirs(os.path.join(root, "algo"))
        lock = open(os.path.join(root, "algo", ".movra.lock"), "w")
        fcntl.flock(lock, fcntl.LOCK_EX)
        done = []
        worker = threading.Thread(target=lambda: done.append(file_run(root)))
        worker.start()
        ticks, end = 0, time.monotonic() + 0.5
        while time.monotonic() < end:
            ticks += 1
            time.sleep(0.01)
        waiting = worker.is_alive()
        fcntl.flock(lock, fcntl.LOCK_UN)
        worker.join()
        print(json.dumps([ticks, waiting, done[0]["evals_used"]]))
    """
    rc, out, err = finished(child(script, str(tmp_path)), 60)
    assert rc == 0, err
    ticks, waiting, evals = json.loads(out)
    assert waiting and ticks >= 10 and evals == 50
    assert set(read_archive(tmp_path / "algo")) == {(2, 0)}


# ---- signals -------------------------------------------------------------------------

LONG_RUNS = {
    "bbob": "es(pop_size=10, budget=10**12), m.bbob(1, 10, 1)",
    "tsp": 'make_spec({"kind": "gen/ga-perm", "tournament_k": 2, "pc": 0.8}, pop_size=50, '
           'budget=10**12), m.tsp("berlin52")',
    "tournament_k": 'make_spec({"kind": "gen/ga-real", "tournament_k": 10**15, "pc": 0.9, '
                    '"eta_c": 15.0, "eta_m": 20.0}, budget=10**12), m.bbob(1, 5, 1)',
}


@POSIX
@pytest.mark.parametrize("kind", sorted(LONG_RUNS))
def test_ctrl_c_stops_a_long_run(tmp_path, kind):
    if kind == "tsp" and not tsplib_compiled_in():
        pytest.skip("built without the TSPLIB data files (configure MOVRA_TSPLIB_DIR)")
    log_dir = str(tmp_path / "archive") if kind == "bbob" else None
    script = f"""
        spec, problem = {LONG_RUNS[kind]}
        print("ready", flush=True)
        m.solve(spec, problem, log_dir={log_dir!r}, algo_name="algo")
    """
    proc = child(script)
    assert proc.stdout.readline().strip() == "ready"
    time.sleep(0.3)  # well inside the run
    proc.send_signal(signal.SIGINT)
    rc, _, err = finished(proc, 2)
    assert rc != 0
    assert err.strip().splitlines()[-1] == "KeyboardInterrupt"
    # An interrupted logged run files nothing.
    assert not (tmp_path / "archive").exists()


# An experiment with a journal and a log folder beside each other.
LONG_EXPERIMENT = """
    spec = "\\n".join([
        'name = "long"', "seeds = SEEDS", "budgets = [1000000000000]",
        "[[algorithms]]", 'name = "es"', 'preset = { kind = "es_mu_plus_lambda", pop_size = 10 }',
        "[[problems]]", 'suite = "bbob"', "fid = 1", "dim = 10", "instances = [1]"])
    call = lambda: m.run_experiment(spec, journal=LOG + ".jsonl", log_dir=LOG, HOW)
"""

# Every other call that may run long: each is set up (taking its inputs'
# time), then interrupted well inside its work. `LOG` is a folder for the
# calls that write files.
LONG_CALLS = {
    "py_generator": """
        class Same:
            def generate(self, pop, ctx):
                return pop.individuals
        call = lambda: m.solve_with_py_generator(Same(), m.bbob(1, 5, 1), 10**12, log_dir=LOG)
    """,
    # Most of a generation is spent turning points into Python lists and back.
    "py_generator_large_population": """
        class Same:
            def generate(self, pop, ctx):
                return pop.individuals
        call = lambda: m.solve_with_py_generator(Same(), m.bbob(1, 100, 1), 10**12,
                                                 pop_size=100_000)
    """,
    "nsga2": """
        call = lambda: m.mo_nsga2("zdt1", 30, 100, 10**12, log_dir=LOG, label="run")
    """,
    "nsga2_large_population": """
        call = lambda: m.mo_nsga2("dtlz2", 12, 40_000, 10**12, m=4)
    """,
    "bayesian_signed_rank": """
        a = [float(i) for i in range(40)]
        call = lambda: m.stats_bayesian_signed_rank(a, [x + 0.5 for x in a], samples=10**12)
    """,
    "bayesian_plackett_luce": """
        call = lambda: m.stats_bayesian_plackett_luce([[0, 1, 2], [1, 0, 2]], samples=10,
                                                      burn_in=10**15)
    """,
    "paper_package": """
        results = [[r + 0.1 * c for c in range(4)] for r in range(10)]
        call = lambda: m.stats_paper_package(list("abcd"), [str(r) for r in range(10)],
                                             results, samples=10**12)
    """,
    # Runs that would take for ever, one after another or one per worker:
    # the runs under way stop, and are neither journalled nor logged.
    "experiment": LONG_EXPERIMENT.replace("SEEDS", "[1, 2, 3]").replace("HOW", "threads=2"),
    "experiment_sequential": LONG_EXPERIMENT.replace("SEEDS", "[1]").replace("HOW",
                                                                             "parallel=False"),
    "bias_structural": """
        spec = es(pop_size=10, budget=10**12)
        call = lambda: m.bias_structural(spec, 10, 10**12, runs=5)
    """,
    "bias_central": """
        spec = es(pop_size=10, budget=10**12)
        call = lambda: m.bias_central(spec, 10, 10**12, fids=[1], runs_per=5)
    """,
    # Many short runs: the scan stops between them.
    "bias_report": """
        spec = es(pop_size=10, budget=200)
        call = lambda: m.bias_report(spec, 2, 200, structural_runs=10**9)
    """,
    "per_budget_packages": """
        records = [dict(algo=a, suite="movra-bbob", fid=p, dim=2, instance=1, seed=1, budget=100,
                        best_f=float(p + i), f_opt=0.0, evals_used=100, wall_secs=0.0)
                   for i, a in enumerate("abcd") for p in range(1, 11)]
        call = lambda: m.per_budget_packages(records, samples=10**12)
    """,
    "pareto_front": """
        call = lambda: m.mo_pareto_front("dtlz2", 12, 10**8, m=3)
    """,
    "hypervolume": """
        import numpy as np
        front = np.random.default_rng(1).random((250, 8))
        front /= np.linalg.norm(front, axis=1, keepdims=True)  # none dominates another
        call = lambda: m.mo_hypervolume(front, [1.1] * 8)
    """,
    "igd": """
        import numpy as np
        front = np.random.default_rng(1).random((100_000, 3))
        call = lambda: m.mo_igd(front, front)
    """,
}


@POSIX
@pytest.mark.parametrize("kind", sorted(LONG_CALLS))
def test_ctrl_c_stops_every_long_call(tmp_path, kind):
    log = tmp_path / "log"
    script = f"LOG = {str(log)!r}\n" + textwrap.dedent(LONG_CALLS[kind]) + textwrap.dedent("""
        print("ready", flush=True)
        call()
        print("finished", flush=True)
    """)
    proc = child(script)
    assert proc.stdout.readline().strip() == "ready"
    time.sleep(0.3)  # well inside the call
    proc.send_signal(signal.SIGINT)
    rc, out, err = finished(proc, 2)
    assert rc != 0 and "finished" not in out
    assert err.strip().splitlines()[-1] == "KeyboardInterrupt"
    # An interrupted logged run files nothing.
    assert not log.exists() or list(log.rglob("*")) == []
    journal = tmp_path / "log.jsonl"
    if journal.exists():  # the header alone
        lines = journal.read_text().splitlines()
        assert len(lines) == 1 and "spec_hash" in json.loads(lines[0])


@POSIX
@pytest.mark.parametrize("call", ["solve", "read"])
def test_ctrl_c_ends_a_wait_for_an_archive_lock(tmp_path, call):
    # Another process holds the algorithm folder's lock: a finish (or a
    # reader) waits for it, and Ctrl-C ends the wait; a run files nothing.
    import fcntl
    root = tmp_path / "archive"
    m.solve(random_search(budget=20), m.bbob(1, 2, 1), log_dir=str(root), algo_name="rs",
            master_seed=1)
    meta = next((root / "rs").glob("*.json"))
    before = meta.read_bytes()
    script = f"""
        spec = random_search(budget=20)
        print("ready", flush=True)
        if {call!r} == "solve":
            m.solve(spec, m.bbob(1, 2, 1), log_dir={str(root)!r}, algo_name="rs", master_seed=2)
        else:
            m.read_ioh_records({str(root)!r}, [20])
        print("finished", flush=True)
    """
    with open(root / "rs" / ".movra.lock", "a") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        proc = child(script)
        assert proc.stdout.readline().strip() == "ready"
        time.sleep(0.5)  # waiting for the lock by now
        proc.send_signal(signal.SIGINT)
        rc, out, err = finished(proc, 3)
    assert rc != 0 and "finished" not in out
    assert err.strip().splitlines()[-1] == "KeyboardInterrupt"
    assert meta.read_bytes() == before


@POSIX
def test_signal_handlers_run_during_a_run():
    # A handler that raises stops the run with its own exception; one that
    # does not raise runs (every 100 ms at most) and the run goes on.
    script = """
        import signal
        class Alarm(Exception):
            pass
        def raising(signum, frame):
            raise Alarm("time is up")
        signal.signal(signal.SIGALRM, raising)
        signal.setitimer(signal.ITIMER_REAL, 0.2)
        try:
            m.solve(es(pop_size=10, budget=10**12), m.bbob(1, 10, 1))
        except Alarm as e:
            outcome = str(e)
        calls = []
        signal.signal(signal.SIGALRM, lambda signum, frame: calls.append(signum))
        signal.setitimer(signal.ITIMER_REAL, 0.02, 0.02)
        r = m.solve(es(pop_size=1, budget=10**6), m.bbob(1, 10, 1))
        signal.setitimer(signal.ITIMER_REAL, 0)
        print(json.dumps([outcome, len(calls), r["evals_used"]]))
    """
    rc, out, err = finished(child(script), 60)
    assert rc == 0, err
    outcome, calls, evals = json.loads(out)
    assert outcome == "time is up"
    assert calls >= 1 and evals == 10**6


# ---- memory and sizes ---------------------------------------------------------------

# The start of a child script: its address space limited to 512 MiB above
# what the interpreter holds, and attempt(name, fn), which records "ok" or the
# name of the exception fn raised in `outcome`, and the exception's message in
# `messages`.
UNDER_MEMORY_LIMIT = """
        import resource, threading
        with open("/proc/self/status") as fh:
            vm = next(int(l.split()[1]) for l in fh if l.startswith("VmSize:")) * 1024
        limit = vm + (512 << 20)
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        outcome, messages = {}, {}
        def attempt(name, fn):
            try:
                fn()
                outcome[name] = "ok"
            except BaseException as e:
                outcome[name] = type(e).__name__
                messages[name] = str(e)
"""


@POSIX
@LINUX
def test_memory_running_out_is_a_memory_error_and_the_process_lives_on():
    # Under an address-space limit 512 MiB above what the interpreter holds:
    # populations that exhaust it gradually (member by member, in the main
    # thread and in a thread whose first call it is), and sizes no allocation
    # can satisfy.
    script = UNDER_MEMORY_LIMIT + """
        huge = random_search(pop_size=10**7, budget=10**12)
        thread = threading.Thread(target=attempt, args=(
            "population in a new thread", lambda: m.solve(huge, m.bbob(1, 2, 1))))
        thread.start()
        thread.join()
        attempt("population", lambda: m.solve(huge, m.bbob(1, 2, 1)))
        attempt("bbob instance", lambda: m.bbob(1, 2**40, 1))
        small = random_search(budget=100)
        attempt("onemax point", lambda: m.solve(small, m.onemax(2**40)))
        attempt("callable point", lambda: m.solve(small, m.from_callable(len, -1, 1, 2**40)))
        attempt("mixed point", lambda: m.solve(small, m.mixed_diagnostic(2**39, 0, 1, 0, 2**39)))
        attempt("a normal run afterwards", lambda: m.solve(small, m.bbob(1, 2, 1)))
        print(json.dumps(outcome))
    """
    rc, out, err = finished(child(script), 120)
    assert rc == 0, err
    outcome = json.loads(out)
    assert outcome.pop("a normal run afterwards") == "ok"
    assert outcome == dict.fromkeys(outcome, "MemoryError") and len(outcome) == 6


@POSIX
@LINUX
def test_nsga2_memory_running_out_names_the_population(tmp_path):
    # A population that exhausts the memory member by member, logged and not,
    # and one no allocation can hold; then a normal run.
    script = UNDER_MEMORY_LIMIT + """
        attempt("gradual", lambda: m.mo_nsga2("zdt1", 30, 2**22, 2**22))
        attempt("gradual, logged",
                lambda: m.mo_nsga2("zdt1", 30, 2**22, 2**22, log_dir=sys.argv[1], label="z"))
        attempt("at once", lambda: m.mo_nsga2("zdt5", None, 2**40, 2**40))
        attempt("a normal run afterwards", lambda: m.mo_nsga2("zdt1", 30, 20, 200))
        print(json.dumps([outcome, messages]))
    """
    rc, out, err = finished(child(script, str(tmp_path)), 120)
    assert rc == 0, err
    outcome, messages = json.loads(out)
    assert outcome == {"gradual": "MemoryError", "gradual, logged": "MemoryError",
                       "at once": "MemoryError", "a normal run afterwards": "ok"}
    text = "could not allocate the initial population of NSGA-II (pop_size={}, {} values per member)"
    assert messages == {"gradual": text.format(2**22, 30), "gradual, logged": text.format(2**22, 30),
                        "at once": text.format(2**40, 80)}
    assert [f for f in os.listdir(tmp_path) if f.endswith(".moa")] == []


LIMIT = r"is too large: a point holds at most 2\^40 = 1099511627776 values$"


def f(x):
    return x.sum(axis=1)


@pytest.mark.parametrize("make,text", [
    (lambda: m.bbob(1, 2**63, 1), r"^dim = 9223372036854775808 "),
    (lambda: m.bbob(1, 2**40 + 1, 1), r"^dim = 1099511627777 "),
    (lambda: m.EvalSession(1, 2**40 + 1, 1, 10), r"^dim = 1099511627777 "),
    (lambda: m.EvalSession(1, 2**64 - 1, 1, 10), r"^dim = 18446744073709551615 "),
    (lambda: m.from_callable(f, -1.0, 1.0, 2**64 - 1), r"^dim = 18446744073709551615 "),
    (lambda: m.bias_f0(2**64 - 1, 1), r"^dim = "),
    (lambda: m.onemax(2**64 - 1), r"^n_bits = 18446744073709551615 "),
    (lambda: m.int_quadratic(0, 5, 2**40 + 1), r"^n = 1099511627777 "),
    (lambda: m.cat_match(3, 2**64 - 1, 1), r"^n = "),
    (lambda: m.mixed_diagnostic(2**62, 2**62, 2, 2**62, 5), r"^n_float = "),
    (lambda: m.mixed_diagnostic(2**39, 2**39, 2, 0, 1),
     r"^n_float \+ n_int \+ n_cat \+ n_bin = 1099511627777 "),
    (lambda: m.mo_nsga2("zdt1", 2**64 - 1, 100, 1000), r"^dim = 18446744073709551615 "),
    (lambda: m.mo_nsga2("dtlz2", 12, 100, 1000, m=2**64 - 1), r"^m = 18446744073709551615 "),
    (lambda: m.mo_pareto_front("dtlz2", 2**40 + 1, 10, m=2**40 + 1), r"^dim = 1099511627777 "),
    (lambda: m.mo_evaluate("wfg4", [0.5], k=2**40 + 1, l=2), r"^k = 1099511627777 "),
])
def test_sizes_no_machine_holds_are_refused_at_construction(make, text):
    with pytest.raises(ValueError, match=text + ".*" + LIMIT):
        make()


def test_sizes_up_to_the_limit_are_accepted():
    assert m.onemax(2**40).dim() == 2**40
    assert m.from_callable(f, -1.0, 1.0, 2**40).dim() == 2**40
    assert m.mixed_diagnostic(2**38, 2**38, 2, 2**38, 2**38).dim() == 2**40


def test_an_empty_log_or_output_folder_is_refused(tmp_path, monkeypatch):
    # An empty folder name would be the current folder.
    archive = tmp_path / "archive"
    m.solve(random_search(budget=20), m.bbob(1, 2, 1), log_dir=str(archive), algo_name="rs")
    experiment = ('name = "e"\nseeds = [1]\nbudgets = [20]\n'
                  '[[algorithms]]\nname = "rs"\npreset = { kind = "random_search", pop_size = 5 }\n'
                  '[[problems]]\nsuite = "bbob"\nfid = 1\ndim = 2\ninstances = [1]\n')
    m.run_experiment(experiment)  # the document itself is sound
    work = tmp_path / "work"
    work.mkdir()
    monkeypatch.chdir(work)
    for call, text in [
        (lambda: m.solve(random_search(budget=20), m.bbob(1, 2, 1), log_dir=""), "log_dir"),
        (lambda: m.run_experiment(experiment, log_dir=""), "log_dir"),
        (lambda: m.mo_nsga2("zdt1", 30, 20, 40, log_dir="", label="run"), "log_dir"),
        (lambda: m.coco_export(str(archive), ""), "out_dir"),
    ]:
        with pytest.raises(ValueError, match=f"^invalid {text}: it is empty"):
            call()
    assert os.listdir(work) == []


# ---- objective values ------------------------------------------------------------------

def solve_callable(g, vectorized):
    return m.solve(random_search(pop_size=3, budget=9), m.from_callable(g, -1.0, 1.0, 2, vectorized))


NOT_REAL = r"^objective values must be real numbers, not "


@pytest.mark.parametrize("result,what", [
    (lambda n: np.full(n, 1 + 2j), "an array of dtype 'complex128'"),
    (lambda n: np.ones(n, dtype=np.complex64), "an array of dtype 'complex64'"),
    (lambda n: np.array(["1"] * n), "an array of dtype '<U1'"),
    (lambda n: np.array([b"1"] * n), "an array of dtype '|S1'"),
    (lambda n: b"\x01\x02\x03", "'bytes'"),
    (lambda n: bytearray(n), "'bytearray'"),
    (lambda n: [1j] * n, "'complex'"),
    (lambda n: [np.complex64(1)] * n, "'complex64'"),
    (lambda n: np.array([1j] * n, dtype=object), "'complex'"),
    (lambda n: [1.0] * (n - 1) + [b"1"], "'bytes'"),
])
def test_vectorised_values_must_be_real(result, what):
    with pytest.raises(TypeError, match=NOT_REAL + what.replace("|", r"\|") + "$"):
        solve_callable(lambda x: result(len(x)), True)


@pytest.mark.parametrize("value,what", [
    (1 + 2j, "'complex'"), (np.complex64(1), "'complex64'"), (np.complex128(1), "'complex128'"),
    (np.array(1j), "an array of dtype 'complex128'"), (b"1", "'bytes'"), ("1", "'str'"),
    (np.str_("1"), "'str_'"),
])
def test_point_by_point_values_must_be_real(value, what):
    with pytest.raises(TypeError, match=NOT_REAL + what + "$"):
        solve_callable(lambda x: value, False)


def test_spaced_values_must_be_real():
    space = json.dumps([{"type": "int", "lo": 0, "hi": 3, "n": 2}])
    for vectorized, g in [(True, lambda xs: [complex(sum(x)) for x in xs]),
                          (False, lambda x: complex(sum(x)))]:
        with pytest.raises(TypeError, match=NOT_REAL + "'complex'$"):
            m.solve(random_search(pop_size=3, budget=9),
                    m.from_callable_spaced(g, space, vectorized))


def small_integers(x):
    return np.round(np.abs(x).sum(axis=1) * 4)


@pytest.mark.parametrize("result", [
    lambda v: v.astype(np.int64), lambda v: v.astype(np.float32), lambda v: v.astype(object),
    lambda v: [int(t) for t in v], lambda v: [np.float32(t) for t in v],
])
def test_real_values_of_every_kind_are_read(result):
    # Small integers are exact in every real type: the runs are the same.
    assert (solve_callable(lambda x: result(small_integers(x)), True)
            == solve_callable(small_integers, True))
    assert solve_callable(lambda x: small_integers(x) > 100, True)["best_f"] == 0.0


@pytest.mark.parametrize("value", [np.int64(3), np.float32(0.5), True, 7, np.array(2.5)])
def test_real_point_values_of_every_kind_are_read(value):
    assert solve_callable(lambda x: value, False)["best_f"] == float(value)
