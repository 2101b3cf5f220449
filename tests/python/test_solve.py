"""solve on built-in problems: results, determinism, refusals, IOH logging,
and the interpreter lock being released during a run."""

import json
import math
import os
import threading
import time

import pytest

import movra._movra as m
from conftest import es, ga_real, make_spec, random_search

KEYS = ["best_f", "best_x", "evals_used", "iterations"]


@pytest.mark.parametrize("spec", [random_search(budget=2000), es(budget=2000),
                                  ga_real(budget=2000)])
def test_solve_on_bbob(spec):
    p = m.bbob(1, 5, 1)
    r = m.solve(spec, p, master_seed=3)
    assert list(r) == KEYS
    assert r["evals_used"] <= 2000
    assert r["iterations"] > 0
    assert len(r["best_x"]) == 5
    assert all(isinstance(x, float) and -5.0 <= x <= 5.0 for x in r["best_x"])
    assert r["best_f"] >= p.optimum()
    # A real search gets within reach of the sphere's optimum.
    assert r["best_f"] - p.optimum() < 10.0


def test_solve_is_deterministic_and_run_id_changes_streams():
    p = m.bbob(8, 4, 2)
    spec = es(budget=600)
    a = m.solve(spec, p, master_seed=11, run_id=0)
    assert a == m.solve(spec, p, master_seed=11, run_id=0)
    assert a != m.solve(spec, p, master_seed=11, run_id=1)
    assert a != m.solve(spec, p, master_seed=12, run_id=0)


def test_null_problem_restarts_its_stream_on_every_call():
    p = m.bias_f0(3, 9)
    spec = random_search(budget=300)
    a = m.solve(spec, p, master_seed=1)
    assert a == m.solve(spec, p, master_seed=1)
    assert 0.0 <= a["best_f"] < 1.0
    assert a["evals_used"] == 300


def test_discrete_and_mixed_problems():
    r = m.solve(make_spec({"kind": "gen/ga-bin", "tournament_k": 2, "p_c": 0.9}, budget=3000,
                          pop_size=20), m.onemax(16))
    assert r["best_f"] <= 3.0
    assert all(type(b) is bool for b in r["best_x"])
    mixed = m.mixed_diagnostic(2, 1, 3, 2, 2)
    r = m.solve(random_search(budget=200), mixed)
    assert len(r["best_x"]) == 4 and all(isinstance(b, list) for b in r["best_x"])
    assert [len(b) for b in r["best_x"]] == [2, 1, 2, 2]


@pytest.mark.parametrize("spec,problem,message", [
    ("not json", lambda: m.bbob(1, 2, 1), r"^spec parse error: "),
    (random_search(pop_size=10, budget=5), lambda: m.bbob(1, 2, 1),
     r"^budget \(5\) is smaller than population size \(10\)$"),
    (make_spec("gen/nope"), lambda: m.bbob(1, 2, 1), r"^unknown component kind: gen/nope$"),
    (es(), lambda: m.onemax(4), r"^component `gen/step` does not support block type `binary`$"),
])
def test_solve_refusals(spec, problem, message):
    with pytest.raises(ValueError, match=message):
        m.solve(spec, problem())


HANDLES_WITHOUT_LOGS = [
    lambda: m.tsp("berlin52"),
    lambda: m.onemax(4),
    lambda: m.int_quadratic(-5, 5, 3),
    lambda: m.cat_match(3, 4, 1),
    lambda: m.mixed_diagnostic(1, 1, 2, 1, 1),
    lambda: m.from_callable(lambda x: x.sum(axis=1), -1.0, 1.0, 2),
    lambda: m.from_callable_spaced(lambda xs: [0.0] * len(xs),
                                   '[{"type":"float","lo":-1.0,"hi":1.0,"n":2}]'),
    lambda: m.bias_f0(2, 1),
]


@pytest.mark.parametrize("make", HANDLES_WITHOUT_LOGS)
def test_log_dir_only_for_builtin_problems(make, tmp_path):
    target = tmp_path / "logs"
    with pytest.raises(ValueError, match=r"^log_dir is only supported for builtin \(bbob\) problems$"):
        m.solve(random_search(budget=100), make(), log_dir=str(target))
    assert not target.exists()


def test_spec_is_parsed_before_log_dir_is_refused(tmp_path):
    with pytest.raises(ValueError, match="^spec parse error: "):
        m.solve("{", m.tsp("berlin52"), log_dir=str(tmp_path))


def test_solve_with_log_dir_writes_the_archive(tmp_path):
    p = m.bbob(3, 4, 2)
    r = m.solve(random_search(budget=500), p, master_seed=5, log_dir=str(tmp_path),
                algo_name="my-rs")
    assert list(r) == KEYS + ["skipped_empty_runs"]
    assert r["skipped_empty_runs"] == 0
    files = sorted(os.path.relpath(os.path.join(d, f), tmp_path)
                   for d, _, fs in os.walk(tmp_path) for f in fs)
    assert any(f.startswith("my-rs/") and f.endswith(".json") for f in files), files
    assert any(f.endswith(".dat") for f in files), files
    # The result does not depend on logging.
    plain = m.solve(random_search(budget=500), p, master_seed=5, algo_name="ignored")
    assert list(plain) == KEYS
    assert plain == {k: r[k] for k in KEYS}


def test_failed_logged_run_writes_nothing(tmp_path):
    with pytest.raises(ValueError):
        m.solve(random_search(pop_size=10, budget=5), m.bbob(1, 2, 1), log_dir=str(tmp_path / "x"))
    assert not (tmp_path / "x").exists()


def test_other_threads_run_while_solve_runs():
    p = m.bbob(21, 20, 1)  # Gallagher: costly enough to time
    t0 = time.perf_counter()
    m.solve(random_search(budget=2000), p)
    per_eval = (time.perf_counter() - t0) / 2000
    budget = int(min(max(0.4 / max(per_eval, 1e-9), 2000), 5_000_000))
    stamps = []
    stop = threading.Event()

    def worker():
        while not stop.is_set():
            stamps.append(time.perf_counter())
            time.sleep(0.001)

    t = threading.Thread(target=worker)
    t.start()
    try:
        time.sleep(0.02)
        start = time.perf_counter()
        m.solve(random_search(budget=budget), p)
        end = time.perf_counter()
    finally:
        stop.set()
        t.join()
    assert end - start > 0.1, "the run was too short to judge"
    lo, hi = start + 0.25 * (end - start), end - 0.25 * (end - start)
    inside = [s for s in stamps if lo <= s <= hi]
    assert len(inside) >= 5, (end - start, len(stamps))


def mixed_value(x):
    floats, ints, cats, bits = x
    return sum(floats) + sum(ints) + sum(c != 0 for c in cats) + sum(not b for b in bits)


def test_mixed_diagnostic_values_follow_the_sum():
    p = m.mixed_diagnostic(2, 1, 3, 2, 2)
    for seed in range(3):
        r = m.solve(random_search(budget=100), p, master_seed=seed)
        assert r["best_f"] == pytest.approx(mixed_value(r["best_x"]), abs=1e-12)
        floats, ints, cats, bits = r["best_x"]
        assert all(-5.0 <= v <= 5.0 for v in floats) and all(-5 <= v <= 5 for v in ints)
        assert all(0 <= c < 3 for c in cats) and all(type(b) is bool for b in bits)
    empty = m.solve(random_search(budget=20), m.mixed_diagnostic(0, 0, 0, 0, 0))
    assert empty["best_f"] == 0.0 and math.copysign(1.0, empty["best_f"]) == 1.0
    assert empty["best_x"] == [[], [], [], []]


@pytest.mark.parametrize("algo_name", ["a/b", "..", "", ".", "/abs", "a\\b", "a\0b"])
def test_log_dir_with_an_algorithm_name_that_leaves_the_root(tmp_path, algo_name):
    with pytest.raises(ValueError, match="^invalid algorithm name "):
        m.solve(random_search(budget=100), m.bbob(1, 2, 1), log_dir=str(tmp_path / "r"),
                algo_name=algo_name)
    assert not (tmp_path / "r").exists()


# Without algo_name the folder is the spec's name with every "/" made "-";
# what is still no folder name is refused as a given name is.
@pytest.mark.parametrize("spec_name,folder", [
    ("de/rand/1/bin", "de-rand-1-bin"), ("a/b", "a-b"), ("/abs", "-abs"), ("//", "--"),
    ("plain", "plain"), ("..", None), ("", None), (".", None), ("a\\b", None), ("a\0b", None)])
def test_log_dir_without_an_algorithm_name(tmp_path, spec_name, folder):
    spec = json.loads(random_search(budget=100))
    spec["name"] = spec_name
    root = tmp_path / "r"
    if folder is None:
        with pytest.raises(ValueError, match="^invalid algorithm name "):
            m.solve(json.dumps(spec), m.bbob(1, 2, 1), log_dir=str(root))
        assert not root.exists()
        return
    m.solve(json.dumps(spec), m.bbob(1, 2, 1), log_dir=str(root))
    assert os.listdir(root) == [folder]
    meta = json.loads((root / folder / "IOHprofiler_f1_Sphere.json").read_text())
    assert meta["algorithm"]["name"] == folder


def test_a_preset_logs_without_an_algorithm_name(tmp_path):
    spec = m.preset_de_rand_1(10, 200)
    assert json.loads(spec)["name"] == "de/rand/1/bin"
    r = m.solve(spec, m.bbob(1, 2, 1), master_seed=4, log_dir=str(tmp_path))
    assert r["skipped_empty_runs"] == 0
    assert {rec["algo"] for rec in m.read_ioh_records(str(tmp_path), [200])} == {"de-rand-1-bin"}
    # Named explicitly, the name is checked as given.
    with pytest.raises(ValueError, match='^invalid algorithm name "de/rand/1/bin": '):
        m.solve(spec, m.bbob(1, 2, 1), log_dir=str(tmp_path), algo_name="de/rand/1/bin")


def test_an_algorithm_folder_linked_out_of_the_root_is_refused(tmp_path):
    root, outside = tmp_path / "logs", tmp_path / "outside"
    root.mkdir()
    outside.mkdir()
    (root / "algo").symlink_to(outside, target_is_directory=True)
    with pytest.raises(ValueError) as info:
        m.solve(random_search(budget=50), m.bbob(1, 2, 1), log_dir=str(root), algo_name="algo")
    assert str(info.value) == (f"{root / 'algo'}: a symbolic link leading outside the log root "
                               f"{root}; nothing is written through it")
    assert os.listdir(outside) == [] and os.listdir(root) == ["algo"]
    # A link that stays inside the root is followed.
    (root / "real").mkdir()
    (root / "inside").symlink_to("real", target_is_directory=True)
    m.solve(random_search(budget=50), m.bbob(1, 2, 1), log_dir=str(root), algo_name="inside")
    assert "IOHprofiler_f1_Sphere.json" in os.listdir(root / "real")


def test_log_dir_holding_a_nul_character_is_refused_before_any_file(tmp_path):
    root = tmp_path / "r"
    with pytest.raises(ValueError, match="NUL"):
        m.solve(random_search(budget=100), m.bbob(1, 2, 1), log_dir=str(root) + "\0x")
    assert not root.exists()
    # The refusal of non-builtin problems still comes first.
    with pytest.raises(ValueError, match=r"^log_dir is only supported"):
        m.solve(random_search(budget=100), m.onemax(3), log_dir=str(root) + "\0x")


def test_archive_write_failure_is_a_value_error_with_the_system_text(tmp_path):
    root = tmp_path / "file"
    root.write_text("")  # a file where the archive root should be
    with pytest.raises(ValueError, match=r"^.+ \(os error \d+\)$"):
        m.solve(random_search(budget=50), m.bbob(1, 2, 1), log_dir=str(root))
