"""Reading IOH archives back: run records, ECDF curves and the COCO export,
their argument errors and NumPy paths, and archives loaded by the peers
that read these formats (iohinspector for the IOH layout, cocopp for the
COCO one)."""

import json
import math
import os
import warnings

import numpy as np
import pytest

import movra._movra as m
from conftest import es, import_peer, random_search

ALGOS = {"rs": random_search(pop_size=10, budget=60), "es": es(pop_size=10, budget=60)}
PROBLEMS = [(1, 2), (7, 3)]  # (fid, dim), instance 1
SEEDS = [1, 2, 3]


def write_archive(root, algos=ALGOS, problems=PROBLEMS, seeds=SEEDS):
    """Every algorithm on every problem under every seed, logged by solve."""
    for name, spec in algos.items():
        for fid, dim in problems:
            for seed in seeds:
                m.solve(spec, m.bbob(fid, dim, 1), master_seed=seed, log_dir=str(root),
                        algo_name=name)
    return root


@pytest.fixture(scope="module")
def archive(tmp_path_factory):
    return write_archive(tmp_path_factory.mktemp("ioh"))


def data_blocks(root):
    """The rows of every run, by (algo, fid, dim, seed), parsed here from the
    files as the IOH layout defines them."""
    runs = {}
    for algo in os.listdir(root):
        folder = os.path.join(root, algo)
        for name in os.listdir(folder):
            if not (name.startswith("IOHprofiler_f") and name.endswith(".json")):
                continue
            with open(os.path.join(folder, name)) as fh:
                meta = json.load(fh)
            for scenario in meta["scenarios"]:
                with open(os.path.join(folder, scenario["path"])) as fh:
                    blocks = fh.read().split("evaluations raw_y\n")[1:]
                for run, block in zip(scenario["runs"], blocks):
                    rows = [(int(e), float(y)) for e, y in
                            (line.split() for line in block.splitlines())]
                    key = (meta["algorithm"]["name"], meta["function_id"], scenario["dimension"],
                           run["seed"])
                    runs[key] = (run, rows)
    return runs


# ---- arguments ------------------------------------------------------------------------

@pytest.mark.parametrize("call,exc,pattern", [
    (lambda: m.read_ioh_records("/nowhere"), TypeError, "budgets"),
    (lambda: m.read_ioh_records("/nowhere", [1], 2), TypeError, None),
    (lambda: m.read_ioh_records("/nowhere", budgets=[1], other=1), TypeError, "other"),
    (lambda: m.read_ioh_records(5, [1]), TypeError, "^argument 'log_root': "),
    (lambda: m.read_ioh_records(b"/nowhere", [1]), TypeError, "^argument 'log_root': "),
    (lambda: m.read_ioh_records("/nowhere", "100"), TypeError, "^argument 'budgets': "),
    (lambda: m.read_ioh_records("/nowhere", 100), TypeError, "^argument 'budgets': "),
    (lambda: m.read_ioh_records("/nowhere", [1.5]), TypeError, "^argument 'budgets': "),
    (lambda: m.read_ioh_records("/nowhere", [None]), TypeError, "^argument 'budgets': "),
    (lambda: m.read_ioh_records("/nowhere", [-1]), OverflowError, None),
    (lambda: m.read_ioh_records("/nowhere", [2**64]), OverflowError, None),
    (lambda: m.ecdf(None), TypeError, "^argument 'log_root': "),
    (lambda: m.ecdf("/nowhere", "1"), TypeError, "^argument 'targets': "),
    (lambda: m.ecdf("/nowhere", 1.0), TypeError, "^argument 'targets': "),
    (lambda: m.ecdf("/nowhere", [1.0, "x"]), TypeError, "^argument 'targets': "),
    (lambda: m.ecdf("/nowhere", np.array(["a"])), TypeError, "^argument 'targets': "),
    (lambda: m.ecdf("/nowhere", per_algo=1), TypeError, "^argument 'per_algo': "),
    (lambda: m.ecdf("/nowhere", per_algo=None), TypeError, "^argument 'per_algo': "),
    (lambda: m.coco_export("/nowhere"), TypeError, "out_dir"),
    (lambda: m.coco_export("/nowhere", 3), TypeError, "^argument 'out_dir': "),
    (lambda: m.coco_export("/now\0here", "/x"), ValueError,
     "^invalid log_root: it holds a NUL character; it must be a path$"),
    (lambda: m.ecdf("/now\0here"), ValueError, "^invalid log_root: it holds a NUL character"),
    (lambda: m.coco_export("/nowhere", "/x\0"), ValueError, "^invalid out_dir: it holds a NUL"),
])
def test_argument_errors_come_before_any_file_is_read(call, exc, pattern):
    with pytest.raises(exc) as info:
        call()
    assert type(info.value) is exc
    if pattern:
        assert info.match(pattern)


def test_numpy_arrays_read_like_lists(archive):
    listed = m.ecdf(str(archive), [10.0, 1.0, 0.5, 1.0])
    for targets in (np.array([10.0, 1.0, 0.5, 1.0]),
                    np.array([0.0, 10.0, 0.0, 1.0, 0.0, 0.5, 0.0, 1.0])[1::2],  # strided
                    np.array([10.0, 1.0, 0.5, 1.0], dtype=">f8"),  # other byte order
                    np.array([10.0, 1.0, 0.5, 1.0], dtype=np.float32),
                    np.array([10, 1, 0.5, 1], dtype=object),
                    (10, 1, 0.5, 1)):
        assert m.ecdf(str(archive), targets) == listed
    budgets = [20, 60, 40]
    assert (m.read_ioh_records(str(archive), np.array(budgets, dtype=np.int64))
            == m.read_ioh_records(str(archive), np.array(budgets, dtype=np.uint32))
            == m.read_ioh_records(str(archive), budgets))
    with pytest.raises(OverflowError):
        m.read_ioh_records(str(archive), np.array([-1]))


# ---- results ---------------------------------------------------------------------------

def test_an_archive_root_without_algorithms(tmp_path):
    (tmp_path / "notes.txt").write_text("x")
    assert m.read_ioh_records(str(tmp_path), [10]) == []
    assert m.ecdf(str(tmp_path)) == []
    assert m.ecdf(str(tmp_path), per_algo=False) == {"evals": [], "proportion": []}
    assert m.coco_export(str(tmp_path), str(tmp_path / "out")) == []
    assert not (tmp_path / "out").exists()


@pytest.mark.parametrize("call", [
    lambda root: m.read_ioh_records(root, [1]),
    lambda root: m.ecdf(root),
    lambda root: m.coco_export(root, root + "-out"),
])
def test_a_root_that_is_not_there(tmp_path, call):
    root = str(tmp_path / "missing")
    with pytest.raises(ValueError) as info:
        call(root)
    assert str(info.value) == f"IOH log read error: {root}: No such file or directory (os error 2)"


def test_records_have_the_run_experiment_shape(archive):
    records = m.read_ioh_records(str(archive), [60, 25])
    assert len(records) == len(ALGOS) * len(PROBLEMS) * len(SEEDS) * 2
    runs = data_blocks(archive)
    for r in records:
        assert list(r) == ["algo", "fid", "dim", "instance", "seed", "budget", "suite", "best_f",
                           "f_opt", "gap", "evals_used", "wall_secs"]
        assert r["suite"] == "movra-bbob" and r["instance"] == 1 and r["wall_secs"] == 0.0
        assert r["f_opt"] == m.bbob(r["fid"], r["dim"], 1).optimum()
        assert r["gap"] == r["best_f"] - r["f_opt"]
        meta, rows = runs[(r["algo"], r["fid"], r["dim"], r["seed"])]
        assert r["evals_used"] == min(meta["evals"], r["budget"])
        assert r["best_f"] == [y for e, y in rows if e <= r["budget"]][-1]
    # Archive order: algorithm folders by name, then functions, seeds, budgets.
    assert [(r["algo"], r["fid"], r["seed"], r["budget"]) for r in records[:4]] == [
        ("es", 1, 1, 60), ("es", 1, 1, 25), ("es", 1, 2, 60), ("es", 1, 2, 25)]
    assert m.read_ioh_records(str(archive), []) == []


def test_records_feed_the_results_matrix(archive):
    records = m.read_ioh_records(str(archive), [60])
    names, labels, rows = m.results_matrix(records, 60)
    assert names == list(dict.fromkeys(r["algo"] for r in records))
    assert len(rows) == len(labels) and all(len(row) == len(names) for row in rows)


def test_records_refuse_budgets_below_the_first_logged_count(archive):
    with pytest.raises(ValueError, match=r"^IOH log read error: es/f1d2i1/s1: no row with evals "
                                         r"<= budget 0 \(the run's first recorded eval count "
                                         r"already exceeds this budget\)$"):
        m.read_ioh_records(str(archive), [60, 0])


def test_ecdf_targets(archive):
    root = str(archive)
    defaults = [10 ** (i * -0.2 + 2.0) for i in range(51)]
    assert m.ecdf(root) == m.ecdf(root, None) == m.ecdf(root, defaults)
    assert m.ecdf(root, per_algo=False) == m.ecdf(root, defaults, False)
    assert m.ecdf(root, []) == [("es", {"evals": [], "proportion": []}),
                                ("rs", {"evals": [], "proportion": []})]
    curves = m.ecdf(root)
    for name, curve in curves:
        assert list(curve) == ["evals", "proportion"]
        assert all(type(e) is int for e in curve["evals"])
        assert all(type(p) is float for p in curve["proportion"])
        assert curve["evals"] == sorted(set(curve["evals"]))
        assert all(0.0 < p <= 1.0 for p in curve["proportion"])


def test_ecdf_refuses_runs_without_optimum(tmp_path):
    # A callable problem has no optimum: a session over it cannot log, so
    # the meta file is written here as a writer without optimum leaves it.
    folder = tmp_path / "algo"
    (folder / "data_f1_Sphere").mkdir(parents=True)
    (folder / "data_f1_Sphere" / "IOHprofiler_f1_DIM2.dat").write_text("evaluations raw_y\n1 5\n")
    (folder / "IOHprofiler_f1_Sphere.json").write_text(json.dumps({
        "algorithm": {"info": "", "name": "algo"}, "attributes": [], "function_id": 1,
        "function_name": "Sphere", "maximization": False, "suite": "movra-bbob",
        "version": "movra-0.1",
        "scenarios": [{"dimension": 2, "path": "data_f1_Sphere/IOHprofiler_f1_DIM2.dat",
                       "runs": [{"best": {"evals": 1, "x": [], "y": 5}, "evals": 1,
                                 "instance": 4}]}]}))
    message = ("IOH log read error: run instance 4 (algo `algo`, fid 1, dim 2) has no f_opt "
               "(legacy log?) \u2014 ECDF requires f_opt on every run")
    for targets in (None, []):
        with pytest.raises(ValueError) as info:
            m.ecdf(str(tmp_path), targets)
        assert str(info.value) == message
    with pytest.raises(ValueError, match=r"^COCO export error: run instance 4 .* has no f_opt"):
        m.coco_export(str(tmp_path), str(tmp_path / "out"))
    with pytest.raises(ValueError, match=r"^IOH log read error: algo/f1d2i4: missing `seed`"):
        m.read_ioh_records(str(tmp_path), [1])


def test_coco_export_is_bbob_only(tmp_path):
    root = tmp_path / "ioh"
    m.solve(random_search(budget=30), m.bbob(1, 2, 1), log_dir=str(root), algo_name="a")
    m.solve(random_search(budget=30), m.bbob(3, 10, 1), log_dir=str(root), algo_name="a")
    # As a CEC run's meta file names its suite.
    meta = root / "a" / "IOHprofiler_f3_Rastrigin.json"
    meta.write_text(meta.read_text().replace('"movra-bbob"', '"movra-cec2017"'))
    with pytest.raises(ValueError) as info:
        m.coco_export(str(root), str(tmp_path / "out"))
    assert str(info.value).startswith(
        "COCO export error: COCO export supports the BBOB suite only (`movra-bbob`); scenario "
        "algo `a` fid 3 dim 10 has suite `movra-cec2017`")
    assert not (tmp_path / "out").exists()


def test_coco_export_refuses_a_folder_linked_out_of_it(tmp_path):
    root, out, outside = tmp_path / "ioh", tmp_path / "out", tmp_path / "outside"
    for name in ("a", "b"):
        m.solve(random_search(budget=30), m.bbob(1, 2, 1), log_dir=str(root), algo_name=name)
    out.mkdir()
    outside.mkdir()
    (out / "b").symlink_to(outside, target_is_directory=True)
    with pytest.raises(ValueError) as info:
        m.coco_export(str(root), str(out))
    assert str(info.value) == (f"COCO export error: {out / 'b'}: a symbolic link leading outside "
                               f"the log root {out}; nothing is written through it")
    assert os.listdir(out) == ["b"] and os.listdir(outside) == []


def test_a_malformed_row_is_quoted_in_part(tmp_path):
    m.solve(random_search(budget=30), m.bbob(1, 2, 1), log_dir=str(tmp_path), algo_name="a")
    data = tmp_path / "a" / "data_f1_Sphere" / "IOHprofiler_f1_DIM2.dat"
    with open(data, "a") as f:
        f.write("31 " + "9" * 20_000_000 + "x\n")
    with pytest.raises(ValueError) as info:
        m.read_ioh_records(str(tmp_path), [30])
    assert str(info.value) == (f'IOH log read error: {data}: malformed .dat row "31 {"9" * 197}"'
                               "\u2026 (torn or corrupt final line?)")


# ---- the peers -------------------------------------------------------------------------

def ecdf_oracle(runs, targets):
    """The pooled curve from its definition, over rows read by a peer:
    `runs` maps a run to (f_opt, [(evals, y), ...])."""
    hits = []
    for f_opt, rows in runs.values():
        for t in targets:
            hit = next((e for e, y in rows if y - f_opt <= t), None)
            if hit is not None:
                hits.append(hit)
    pairs = len(runs) * len(targets)
    hits.sort()
    evals = sorted(set(hits))
    return {"evals": evals,
            "proportion": [sum(1 for h in hits if h <= e) / pairs for e in evals]}


def test_iohinspector_loads_every_run_and_row(archive):
    iohinspector = import_peer("iohinspector")
    dm = iohinspector.DataManager()
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # a meta file it cannot read only warns
        dm.add_folder(str(archive))
    ours = data_blocks(archive)
    assert dm.n_runs == len(ours) == len(ALGOS) * len(PROBLEMS) * len(SEEDS)
    overview = dm.overview.to_dicts()
    by_id = {}
    for row in overview:
        assert row["algorithm_info"] == "" and row["suite"] == "movra-bbob"
        key = (row["algorithm_name"], row["function_id"], row["dimension"])
        by_id[row["data_id"]] = key
    assert sorted(set(by_id.values())) == sorted(
        (a, fid, dim) for a in ALGOS for fid, dim in PROBLEMS)

    # Every row as written; the runs split at evaluation 1, in meta order.
    frame = dm.load(monotonic=False, include_meta_data=True)
    loaded = {}
    for row in frame.iter_rows(named=True):
        key = (row["algorithm_name"], row["function_id"], row["dimension"], row["run_id"])
        loaded.setdefault(key, []).append((row["evaluations"], row["raw_y"]))
    expected = {}
    for (algo, fid, dim, seed), (meta, rows) in ours.items():
        expected[(algo, fid, dim, SEEDS.index(seed) + 1)] = rows
        assert rows[0][0] == 1
        assert meta["best"] == {"evals": meta["best"]["evals"], "x": [], "y": meta["best"]["y"]}
    assert loaded == expected

    # Improvement rows only: the peer drops the closing row.
    frame = dm.load(monotonic=True, include_meta_data=True)
    improving = {}
    for row in frame.iter_rows(named=True):
        key = (row["algorithm_name"], row["function_id"], row["dimension"], row["run_id"])
        improving.setdefault(key, []).append((row["evaluations"], row["raw_y"]))
    for key, rows in expected.items():
        last = rows[-1]
        closing = len(rows) > 1 and last[1] == rows[-2][1]
        assert improving[key] == (rows[:-1] if closing else rows), key

    # ECDF curves agree with the same curves computed from the peer's rows.
    targets = [10 ** (i * -0.2 + 2.0) for i in range(51)]
    for algo, curve in m.ecdf(str(archive)):
        runs = {k: (m.bbob(k[1], k[2], 1).optimum(), rows)
                for k, rows in loaded.items() if k[0] == algo}
        oracle = ecdf_oracle(runs, targets)
        assert curve["evals"] == oracle["evals"]
        assert curve["proportion"] == pytest.approx(oracle["proportion"], rel=0, abs=1e-15)


def test_cocopp_loads_every_exported_run(archive, tmp_path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # it looks for its online archives on import
        cocopp = import_peer("cocopp")
    out = tmp_path / "coco"
    written = m.coco_export(str(archive), str(out))
    assert written == sorted(written, key=lambda p: os.path.relpath(p, out).split(os.sep))
    assert len(written) == len(ALGOS) * len(PROBLEMS) * 3
    ours = data_blocks(archive)
    for algo in ALGOS:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            datasets = cocopp.pproc.DataSetList(str(out / algo))
        assert sorted((ds.funcId, ds.dim) for ds in datasets) == sorted(PROBLEMS)
        for ds in datasets:
            assert ds.nbRuns() == len(SEEDS)
            assert list(ds.instancenumbers) == [1] * len(SEEDS)
            f_opt = m.bbob(ds.funcId, ds.dim, 1).optimum()
            finals = [ours[(algo, ds.funcId, ds.dim, s)][1][-1][1] - f_opt for s in SEEDS]
            assert list(ds.finalfunvals) == pytest.approx(finals, rel=1e-9)
            lasts = [ours[(algo, ds.funcId, ds.dim, s)][1][-1][0] for s in SEEDS]
            assert list(ds.maxevals) == lasts


def test_cocopp_reads_back_the_algorithm_names_it_is_given(tmp_path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        cocopp = import_peer("cocopp")
    root = tmp_path / "ioh"
    for name in ("it's, ok", "a', b"):
        m.solve(random_search(budget=30), m.bbob(1, 2, 1), log_dir=str(root), algo_name=name)
    # A quote that a comma follows would end the index line's name field
    # there: the peer would read "a".
    with pytest.raises(ValueError, match=r"^COCO export error: algorithm name \"a', b\" "
                                         r"cannot be exported: it holds a quote followed by a "
                                         r"comma"):
        m.coco_export(str(root), str(tmp_path / "out"))
    assert not (tmp_path / "out").exists()
    (root / "a', b").rename(tmp_path / "aside")
    m.coco_export(str(root), str(tmp_path / "out"))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        datasets = cocopp.pproc.DataSetList(str(tmp_path / "out" / "it's, ok"))
    assert [ds.algId for ds in datasets] == ["it's, ok"]
