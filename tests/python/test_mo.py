"""Multi-objective functions: problems by name, NSGA-II runs and their
"movra-moa v1" archives, direct evaluation, front samples and the
indicators, cross-checked against moocore and pymoo."""

import math
import os
import time

import numpy as np
import pytest

import movra
import movra._movra as m
from conftest import import_peer


# ---------------------------------------------------------------- problem names

MSG = {
    1: "m is DTLZ-only (number of objectives); zdt5 is always 2-objective -- omit m (or pass "
       "m=None) for zdt5",
    2: "dim is not accepted for zdt5: its search space is a FIXED 80-bit layout (one 30-bit block "
       "plus ten 5-bit blocks) -- omit dim (or pass dim=None) for zdt5",
    3: "k/l are wfg-only; omit them (or pass None) for zdt5",
    4: "m is DTLZ-only (number of objectives); zdt problems are always 2-objective -- omit m (or "
       "pass m=None) for a zdt problem",
    5: "k/l are wfg-only; omit them (or pass None) for a zdt problem",
    6: "dim is required for zdt problems",
    7: "dim is not accepted for wfg problems: n = k + l is derived from k and l -- omit dim (or "
       "pass dim=None) and use k/l instead",
    8: "m (number of objectives) is required for wfg problems",
    9: "k/l are wfg-only; omit them (or pass None) for a dtlz problem",
    10: "m (number of objectives) is required for dtlz problems",
    11: "dim is required for dtlz problems",
}


def unknown(name):
    return (f"unknown problem `{name}` (expected one of zdt1, zdt2, zdt3, zdt4, zdt5, zdt6, "
            "dtlz1..dtlz9, or wfg1..wfg9)")


def x_len(name, **kw):
    """The number of variables of a named problem, from the length refusal."""
    with pytest.raises(ValueError, match=r"x must have exactly (\d+) coordinates") as info:
        m.mo_evaluate(name, [], **kw)
    return int(str(info.value).split()[4])


@pytest.mark.parametrize("name,kw,message", [
    ("zdt5", dict(m=2), MSG[1]),
    ("zdt5", dict(dim=0), MSG[2]),
    ("zdt5", dict(k=4), MSG[3]),
    ("zdt5", dict(l=4), MSG[3]),
    ("zdt1", dict(dim=30, m=2), MSG[4]),
    ("zdt1", dict(m=2, k=4), MSG[4]),
    ("zdt1", dict(dim=30, l=3), MSG[5]),
    ("zdt7", dict(), MSG[6]),
    ("zdt05", dict(), MSG[6]),
    ("wfg1", dict(dim=10), MSG[7]),
    ("wfg1", dict(), MSG[8]),
    ("dtlz2", dict(k=4), MSG[9]),
    ("dtlz2", dict(dim=12), MSG[10]),
    ("dtlz2", dict(m=3), MSG[11]),
    ("zdt-1", dict(dim=10), unknown("zdt-1")),
    ("zdt 1", dict(dim=10), unknown("zdt 1")),
    ("zdt1 ", dict(dim=10), unknown("zdt1 ")),
    ("Zdt1", dict(dim=10), unknown("Zdt1")),
    ("zdt", dict(dim=10), unknown("zdt")),
    ("dtlz", dict(m=3, dim=10), unknown("dtlz")),
    ("wfg", dict(m=3), unknown("wfg")),
    ("zdt4294967296", dict(dim=10), unknown("zdt4294967296")),
    ("zdt++1", dict(dim=10), unknown("zdt++1")),
])
def test_problem_name_refusals(name, kw, message):
    with pytest.raises(ValueError) as info:
        m.mo_evaluate(name, [0.0], **kw)
    assert str(info.value) == message


@pytest.mark.parametrize("name,kw,fragment", [
    ("zdt7", dict(dim=10), "which must be one of {1,2,3,4,6}"),
    ("zdt05", dict(dim=10), "got 5"),
    ("zdt+5", dict(dim=10), "got 5"),
    ("zdt1", dict(dim=0), "dim must be >= 2"),
    ("wfg4294967295", dict(m=2), "which must be one of 1..=9"),
    ("wfg4", dict(m=3, k=3), "k (number of position-related parameters) must be > 0 and divisible"),
    ("wfg2", dict(m=2, l=3), "3"),
    ("dtlz8", dict(m=3, dim=3), "dim must be > m for DTLZ8/DTLZ9"),
])
def test_constructor_errors_pass_through(name, kw, fragment):
    with pytest.raises(ValueError) as info:
        m.mo_evaluate(name, [0.0], **kw)
    assert fragment in str(info.value)


def test_names_and_their_sizes():
    assert x_len("zdt1", dim=30) == 30
    assert x_len("zdt+1", dim=4) == x_len("zdt01", dim=4) == 4
    assert m.mo_evaluate("zdt+1", [0.5] * 4, dim=4) == m.mo_evaluate("zdt1", [0.5] * 4, dim=4)
    assert x_len("zdt5") == 80
    assert x_len("wfg4", m=2) == 24   # k = 4, l = 20
    assert x_len("wfg4", m=3) == 24   # k = 4
    assert x_len("wfg4", m=4) == 26   # k = 6
    assert x_len("wfg4", m=5, l=2) == 10
    assert x_len("wfg4", m=2, k=3) == 23  # k is left to the constructor
    assert x_len("dtlz2", m=3, dim=12) == 12


# ---------------------------------------------------------------- evaluation

def test_evaluate_and_its_conversions():
    x = [0.2] * 3
    expected = m.mo_evaluate("zdt1", x, dim=3)
    assert len(expected) == 2
    assert m.mo_evaluate("zdt1", tuple(x), dim=3) == expected
    assert m.mo_evaluate("zdt1", np.array(x), dim=3) == expected
    with pytest.raises(ValueError) as info:
        m.mo_evaluate("zdt1", [0.2, 0.2], dim=3)
    assert str(info.value) == "x must have exactly 3 coordinates (dim=3), got 2"
    with pytest.raises(TypeError, match="^argument 'x': "):
        m.mo_evaluate("zdt1", "abc", dim=3)
    with pytest.raises(TypeError, match="^argument 'x': "):
        m.mo_evaluate("zdt1", 3.0, dim=3)


def test_zdt5_bits_are_the_values_other_than_zero():
    rng = np.random.default_rng(5)
    bits = rng.integers(0, 2, 80).astype(float)
    odd = [(0.5 if b else -0.0) for b in bits]
    odd[0] = math.nan if bits[0] else 0.0
    assert m.mo_evaluate("zdt5", odd) == m.mo_evaluate("zdt5", list(bits))


def test_constraints():
    assert m.mo_evaluate_constraints("zdt1", [0.1] * 5, dim=5) is None
    assert m.mo_evaluate_constraints("wfg1", [0.1] * 24, m=2) is None
    assert m.mo_evaluate_constraints("dtlz2", [0.1] * 12, m=3, dim=12) is None
    assert len(m.mo_evaluate_constraints("dtlz8", [0.5] * 10, m=3, dim=10)) == 3
    assert len(m.mo_evaluate_constraints("dtlz9", [0.5] * 10, m=3, dim=10)) == 2


def test_pareto_front():
    assert m.mo_pareto_front("dtlz5", 10, 10, m=4) is None
    # Two points asked of a 45-objective lattice front are 2 ** 44 of them:
    # refused as too large for memory instead of exhausting the machine.
    with pytest.raises(MemoryError):
        m.mo_pareto_front("dtlz2", 50, 2, m=45)
    with pytest.raises(MemoryError):
        m.mo_pareto_front("wfg4", None, 2, m=45)
    front = m.mo_pareto_front("zdt1", 30, 5)
    assert len(front) == 5 and all(len(r) == 2 for r in front)
    # The sample lies on the front: f2 = 1 - sqrt(f1).
    for f1, f2 in front:
        assert f2 == pytest.approx(1 - math.sqrt(f1), abs=1e-12)


# ---------------------------------------------------------------- NSGA-II

def test_nsga2_result_dict():
    r = m.mo_nsga2("zdt1", 30, 100, 1000)
    assert list(r) == ["individuals", "objectives", "front0", "evals_used"]
    assert r["evals_used"] == 1000
    assert len(r["individuals"]) == len(r["objectives"]) == 100
    assert all(len(x) == 30 for x in r["individuals"])
    assert all(isinstance(i, int) for i in r["front0"])
    # The objectives are those of the individuals.
    for i in (0, 57):
        assert m.mo_evaluate("zdt1", r["individuals"][i], dim=30) == r["objectives"][i]

    c = m.mo_nsga2("dtlz8", 10, 100, 1000, m=3)
    assert list(c) == ["individuals", "objectives", "front0", "evals_used", "violations"]
    assert len(c["violations"]) == 100 and all(v <= 0.0 for v in c["violations"])

    b = m.mo_nsga2("zdt5", None, 20, 200)
    assert all(len(x) == 80 and set(x) <= {0.0, 1.0} for x in b["individuals"])


def test_nsga2_determinism_and_defaults():
    a = m.mo_nsga2("zdt2", 10, 40, 400, seed=9)
    assert m.mo_nsga2("zdt2", 10, 40, 400, seed=9) == a
    assert m.mo_nsga2("zdt2", 10, 40, 400, seed=10) != a
    assert m.mo_nsga2("zdt2", 10, 40, 400) == m.mo_nsga2("zdt2", 10, 40, 400, seed=0)
    assert m.mo_nsga2("zdt2", 10, 40, 400, seed=9, eta_c=20.0, eta_m=20.0, p_c=0.9, p_c_bin=0.9,
                      p_c_cat=0.9, p_m=None) == a
    assert m.mo_nsga2(problem="zdt2", dim=10, pop_size=40, budget=400, seed=9) == a


@pytest.mark.parametrize("kw,exc,message", [
    (dict(pop_size=6), ValueError, "pop_size must be >= 4 and a multiple of 4"),
    (dict(pop_size=2), ValueError, "pop_size must be >= 4 and a multiple of 4"),
    (dict(p_m_bin=1.5), ValueError, "p_m_bin must lie in [0, 1], got 1.5"),
    (dict(p_c=math.nan), ValueError, "p_c must lie in [0, 1], got NaN"),
    (dict(eta_m=0.0), ValueError, "eta_m must be > 0, got 0"),
    (dict(budget=10), ValueError, "initial population (pop_size=20) exceeds the evaluation budget (10)"),
    (dict(seed=None), TypeError, "argument 'seed': "),
    (dict(seed=-1), OverflowError, None),
])
def test_nsga2_refusals(kw, exc, message):
    args = dict(problem="zdt1", dim=5, pop_size=20, budget=100)
    args.update(kw)
    with pytest.raises(exc) as info:
        m.mo_nsga2(**args)
    if message:
        assert str(info.value).startswith(message)


# The budget is checked before anything is drawn: a population far beyond
# any memory is refused at once, logged or not, with the same ValueError.
@pytest.mark.parametrize("pop_size", [2**26, 2**40, 2**62])
def test_nsga2_populations_over_the_budget_are_refused_at_once(tmp_path, pop_size):
    start = time.monotonic()
    for log in [{}, dict(log_dir=str(tmp_path / "moa"), label="big")]:
        with pytest.raises(ValueError) as info:
            m.mo_nsga2("zdt1", 5, pop_size, 10, **log)
        assert str(info.value) == (f"initial population (pop_size={pop_size}) exceeds the "
                                   "evaluation budget (10)")
    assert time.monotonic() - start < 1.0
    assert not (tmp_path / "moa").exists()


# A population that fits the budget but no machine's memory: MemoryError
# naming it, and a logged run writes no archive.
def test_nsga2_population_beyond_memory_is_a_memory_error_naming_it(tmp_path):
    text = ("could not allocate the initial population of NSGA-II "
            "(pop_size=1152921504606846976, 5 values per member)")
    for log in [{}, dict(log_dir=str(tmp_path), label="big")]:
        with pytest.raises(MemoryError) as info:
            m.mo_nsga2("zdt1", 5, 2**60, 2**62, **log)
        assert str(info.value) == text
    assert not (tmp_path / "big-s0.moa").exists()
    assert m.mo_nsga2("zdt1", 5, 8, 16)["evals_used"] == 16


# ---------------------------------------------------------------- archives

def test_logged_run_equals_unlogged_and_reads_back(tmp_path):
    plain = m.mo_nsga2("zdt1", 12, 40, 600, seed=3)
    logged = m.mo_nsga2("zdt1", 12, 40, 600, seed=3, log_dir=str(tmp_path / "a" / "b"), label="z1")
    assert logged == plain
    path = tmp_path / "a" / "b" / "z1-s3.moa"
    assert sorted(os.listdir(tmp_path / "a" / "b")) == [".movra.lock", "z1-s3.moa"]
    d = m.mo_read_moa(str(path))
    assert list(d) == ["algo", "problem", "m", "seed", "budget", "kind", "records", "archive"]
    assert (d["algo"], d["problem"], d["m"], d["seed"], d["budget"], d["kind"]) == \
        ("nsga2", "z1", 2, 3, 600, "float")
    rec = d["records"]
    assert list(rec[0]) == ["eval_index", "objectives", "genotype"]
    assert rec[0]["eval_index"] == 1
    idx = [r["eval_index"] for r in rec]
    assert idx == sorted(idx) and idx[-1] <= 600
    # Every record is the evaluation of its genotype.
    for r in rec[:: max(1, len(rec) // 10)]:
        assert m.mo_evaluate("zdt1", r["genotype"], dim=12) == r["objectives"]
    # The final archive covers the final population's first front.
    arch = np.array(d["archive"])
    for i in plain["front0"]:
        y = np.array(plain["objectives"][i])
        assert np.any(np.all(arch <= y, axis=1))
    assert m.mo_read_moa(str(path), at=600) == d
    assert m.mo_read_moa(str(path), at=0)["archive"] == []
    # The archive at a count is the non-dominated part of the records so far.
    at = 200
    so_far = np.array([r["objectives"] for r in rec if r["eval_index"] <= at])
    keep = [not np.any(np.all(so_far <= y, axis=1) & np.any(so_far < y, axis=1)) for y in so_far]
    assert m.mo_read_moa(str(path), at)["archive"] == so_far[keep].tolist()


def test_binary_and_constrained_runs_log_what_they_should(tmp_path):
    m.mo_nsga2("zdt5", None, 20, 200, seed=1, log_dir=str(tmp_path), label="z5")
    d = m.mo_read_moa(str(tmp_path / "z5-s1.moa"))
    assert d["kind"] == "binary"
    g = d["records"][0]["genotype"]
    assert len(g) == 80 and all(isinstance(b, bool) for b in g)
    assert m.mo_evaluate("zdt5", [float(b) for b in g]) == d["records"][0]["objectives"]

    m.mo_nsga2("dtlz8", 8, 40, 800, m=3, seed=2, log_dir=str(tmp_path), label="d8")
    d = m.mo_read_moa(str(tmp_path / "d8-s2.moa"))
    assert d["records"]
    for r in d["records"]:
        cons = m.mo_evaluate_constraints("dtlz8", r["genotype"], m=3, dim=8)
        assert all(c >= 0.0 for c in cons)
    # Infeasible evaluations keep their numbers: the record numbers have gaps.
    idx = [r["eval_index"] for r in d["records"]]
    assert idx != list(range(idx[0], idx[0] + len(idx)))


def test_refused_logged_runs_leave_the_folder_as_it_was(tmp_path):
    m.mo_nsga2("zdt1", 5, 20, 100, seed=4, log_dir=str(tmp_path), label="z")
    before = (tmp_path / "z-s4.moa").read_bytes()
    for kw, message in [
        (dict(pop_size=6), "pop_size must be >= 4"),
        (dict(p_m=2.0), "p_m must lie in [0, 1], got 2"),
        (dict(budget=10), "initial population (pop_size=20) exceeds the evaluation budget (10)"),
    ]:
        args = dict(problem="zdt1", dim=5, pop_size=20, budget=100, seed=4, log_dir=str(tmp_path),
                    label="z")
        args.update(kw)
        with pytest.raises(ValueError) as info:
            m.mo_nsga2(**args)
        assert str(info.value).startswith(message)
    assert sorted(os.listdir(tmp_path)) == [".movra.lock", "z-s4.moa"]
    assert (tmp_path / "z-s4.moa").read_bytes() == before

    fresh = tmp_path / "fresh"
    with pytest.raises(ValueError, match="^pop_size"):
        m.mo_nsga2("zdt1", 5, 6, 100, log_dir=str(fresh), label="z")
    assert not fresh.exists()
    for label, reason in [("a/b", "it holds a path separator or a NUL character"),
                          ("..", "it names a relative directory"), ("", "it is empty"),
                          ("a\nb", "it holds a line break")]:
        with pytest.raises(ValueError) as info:
            m.mo_nsga2("zdt1", 5, 20, 100, log_dir=str(fresh), label=label)
        assert reason in str(info.value) and "invalid archive label" in str(info.value)
    assert not fresh.exists()
    with pytest.raises(ValueError, match="NUL"):
        m.mo_nsga2("zdt1", 5, 20, 100, log_dir=str(fresh) + "\0x", label="z")
    assert not fresh.exists()


def test_label_rules(tmp_path):
    with pytest.raises(ValueError) as info:
        m.mo_nsga2("zdt1", 5, 20, 100, log_dir=str(tmp_path))
    assert str(info.value) == ("label is required when log_dir is given (movra-moa file naming: "
                               "<log_dir>/<label>-s<seed>.moa)")
    with pytest.raises(ValueError, match="^unknown problem `zdt9x`"):
        m.mo_nsga2("zdt9x", 5, 20, 100, log_dir=str(tmp_path))
    assert os.listdir(tmp_path) == []
    # A label without a log directory is ignored.
    assert m.mo_nsga2("zdt1", 5, 20, 100, label="z") == m.mo_nsga2("zdt1", 5, 20, 100)
    assert os.listdir(tmp_path) == []


def test_read_moa_replays_an_archive(tmp_path):
    path = tmp_path / "r.moa"
    path.write_text("movra-moa v1\nalgo nsga2\nproblem r\nm 2\nseed 0\nbudget 4\nkind float\n"
                    "1 1 2 | 0.5\n2 2 1 | 0.25\n3 1 2 | 0.5\n4 0 0 | 1\n")
    assert m.mo_read_moa(str(path), 3)["archive"] == [[1, 2], [2, 1], [1, 2]]
    assert m.mo_read_moa(str(path))["archive"] == [[0, 0]]
    assert m.mo_read_moa(str(path))["records"][1] == \
        {"eval_index": 2, "objectives": [2.0, 1.0], "genotype": [0.25]}


def test_read_moa_refusals(tmp_path):
    missing = str(tmp_path / "none.moa")
    with pytest.raises(ValueError) as info:
        m.mo_read_moa(missing)
    assert str(info.value) == missing + ": No such file or directory (os error 2)"
    bad = tmp_path / "bad.moa"
    bad.write_text("movra-moa v1\nalgo nsga2\nproblem r\nm 2\nseed 0\nbudget 4\nkind float\n"
                   "1 1 2 3 | 0.5\n")
    with pytest.raises(ValueError) as info:
        m.mo_read_moa(str(bad))
    assert str(info.value) == str(bad) + ': record has 3 objectives, expected m=2: "1 1 2 3 | 0.5"'
    with pytest.raises(OverflowError):
        m.mo_read_moa(str(bad), -1)
    with pytest.raises(TypeError, match="^argument 'path': "):
        m.mo_read_moa(3)


def test_read_moa_refuses_a_copy_cut_short(tmp_path):
    """Every line of an archive ends with a line feed: one cut inside its last
    line is refused, naming the file and the line, not read as a record."""
    m.mo_nsga2("zdt1", 5, 8, 40, seed=3, log_dir=str(tmp_path), label="z")
    whole = (tmp_path / "z-s3.moa").read_bytes()
    records = m.mo_read_moa(str(tmp_path / "z-s3.moa"))["records"]
    last = whole[:-1].rsplit(b"\n", 1)[1].decode()
    start = len(whole) - 1 - len(last)
    lines = whole.count(b"\n")
    cut = tmp_path / "cut.moa"
    for keep in range(1, len(last) + 1):  # "0.27..." cut to "0" among them
        cut.write_bytes(whole[:start + keep])
        with pytest.raises(ValueError) as info:
            m.mo_read_moa(str(cut))
        assert str(info.value) == (f"{cut}: line {lines} is cut short (no line feed at its "
                                   f'end): "{last[:keep]}"'), keep
    # Cut between lines it is the archive as it stood before that record.
    cut.write_bytes(whole[:start])
    assert m.mo_read_moa(str(cut))["records"] == records[:-1]


def test_read_moa_quotes_a_long_line_in_part(tmp_path):
    bad = tmp_path / "long.moa"
    bad.write_text("movra-moa v1\nalgo nsga2\nproblem r\nm 2\nseed 0\nbudget 4\nkind float\n"
                   "1 1 2 | " + "0.5 " * 5_000_000 + "x\n")
    with pytest.raises(ValueError) as info:
        m.mo_read_moa(str(bad))
    assert str(info.value) == (f'{bad}: invalid genotype value in record: "1 1 2 | '
                               + ("0.5 " * 50)[:192] + '"\u2026')


# ---------------------------------------------------------------- indicators

def test_indicator_values_and_input_forms():
    front = [[1, 3], [2, 2], [3, 1]]
    for f in (front, [tuple(r) for r in front], tuple(front), np.array(front, dtype=float),
              np.array(front), np.array(front, dtype=float)[::-1][::-1], np.asfortranarray(front)):
        assert m.mo_hypervolume(f, [4, 4]) == 6.0
        assert m.mo_hypervolume_2d(f, (4, 4)) == 6.0
        assert m.mo_hypervolume(f, np.array([4.0, 4.0])) == 6.0
    assert m.mo_hypervolume([[1, 1, 0], [0, 0, 1]], [2, 2, 2]) == 5.0
    assert m.mo_hypervolume([[1, 2, 3], [2, 3, 1], [3, 1, 2]], [4, 4, 4]) == 13.0
    assert m.mo_hypervolume([[3], [1], [2]], [4]) == 3.0
    assert m.mo_hypervolume([], [1.0, 1.0, 1.0]) == 0.0
    assert m.mo_igd([[0, 0]], [[3, 4], [0, 0]]) == 2.5
    assert m.mo_igd(np.array([[0.0, 0.0]]), np.array([[3.0, 4.0], [0.0, 0.0]])) == 2.5


def test_array_views_read_as_python_indexing_shows_them():
    # As the reference front the row order counts (the mean sums in that
    # order), so every view must give its rows and values in index order.
    rng = np.random.default_rng(3)
    base = rng.random((7, 6))
    front = rng.random((5, 3))
    views = [base[:, :3], base[::-1, 1:4], base[::2, ::-2], base[:3].T, np.asfortranarray(base[:, 2:5]),
             base[:0, :3], np.array(base[:, :3], dtype=">f8"), base[:, :3].astype(np.float32)]
    for v in views:
        expected = m.mo_igd(front, v.tolist()) if len(v) else None
        if expected is None:
            with pytest.raises(ValueError, match="reference_front is empty"):
                m.mo_igd(front, v)
            continue
        assert m.mo_igd(front, v) == expected
        assert m.mo_igd(v, front) == m.mo_igd(v.tolist(), front)


@pytest.mark.filterwarnings("ignore:Warning. converting a masked element to nan")
def test_masked_arrays_are_read_as_their_elements():
    # The value hidden under a mask is never read: a masked entry is NaN, as
    # indexing shows it, and is refused; an array with nothing masked reads
    # as its values.
    front = np.ma.array([[1.0, 3.0], [2.0, 2.0]], mask=[[0, 1], [0, 0]])
    for call in (lambda: m.mo_hypervolume(front, [4.0, 4.0]),
                 lambda: m.mo_hypervolume([[1.0, 2.0]], np.ma.array([4.0, 4.0], mask=[0, 1])),
                 lambda: m.stats_wilcoxon(np.ma.array([1.0, 2.0, 3.0], mask=[0, 1, 0]), [1.0, 2.0, 4.0])):
        with pytest.raises(ValueError, match="non-finite value at flat index 1"):
            call()
    assert m.mo_hypervolume(np.ma.array([[1.0, 3.0], [2.0, 2.0]]), [4.0, 4.0]) == 5.0


@pytest.mark.parametrize("call,exc,message", [
    (lambda: m.mo_hypervolume_2d([], [1.0, 1.0]), ValueError,
     "invalid input: hypervolume_2d: front is empty"),
    (lambda: m.mo_hypervolume_2d([], [4, 4, 4]), ValueError, "ref_point must have exactly 2 values, got 3"),
    (lambda: m.mo_hypervolume([[1, 3]], []), ValueError,
     "invalid input: hypervolume: ref_point must have at least 1 objective, got 0"),
    (lambda: m.mo_hypervolume([[1, 2], [1, 2, 3]], [4, 4]), ValueError,
     "invalid input: hypervolume: front row 1 has 3 objectives, expected 2 (matching ref_point)"),
    (lambda: m.mo_hypervolume([[1, math.nan]], [4, 4]), ValueError,
     "invalid input: hypervolume: non-finite value at flat index 1"),
    (lambda: m.mo_igd([[0, 0]], [[math.nan, 0]]), ValueError,
     "invalid input: igd: non-finite value at flat index 0"),
    (lambda: m.mo_igd(np.array([[0, np.nan]]), [[1, 0]]), ValueError,
     "invalid input: igd: non-finite value at flat index 1"),
    (lambda: m.mo_igd([], [[1, 0]]), ValueError, "invalid input: igd: front is empty"),
    (lambda: m.mo_igd([[0, 0], [1, 2, 3]], [[1, 0]]), ValueError,
     "invalid input: igd: ragged front, row 0 has 2 objectives, row 1 has 3"),
])
def test_indicator_refusals(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == message


@pytest.mark.parametrize("call,name", [
    (lambda: m.mo_hypervolume("abc", [1, 1]), "front"),
    (lambda: m.mo_hypervolume([1.0, 2.0], [3, 3]), "front"),
    (lambda: m.mo_hypervolume(["ab"], [3, 3]), "front"),
    (lambda: m.mo_hypervolume([[1, "x"]], [3, 3]), "front"),
    (lambda: m.mo_hypervolume([[1, 2]], "33"), "ref_point"),
    (lambda: m.mo_igd([[1, 2]], 5), "reference_front"),
])
def test_indicator_type_errors(call, name):
    with pytest.raises(TypeError, match=f"^argument '{name}': "):
        call()


def random_front(rng, n, k, dominated=0.2):
    """Points of the unit sphere's positive orthant, a share of them pushed off
    the front, a few repeated and a few beyond the reference point."""
    x = np.abs(rng.normal(size=(n, k)))
    x /= np.linalg.norm(x, axis=1, keepdims=True)
    d = int(n * dominated)
    x[:d] += rng.uniform(0.0, 0.2, size=(d, k))
    x[-2:] = x[:2]
    x[d] = 1.3
    return rng.permutation(x)


@pytest.mark.parametrize("k,n", [(2, 300), (3, 120), (4, 60), (5, 30)])
def test_hypervolume_agrees_with_moocore_and_pymoo(k, n):
    moocore = import_peer("moocore")
    HV = import_peer("pymoo.indicators.hv").HV
    rng = np.random.default_rng(100 + k)
    for _ in range(4):
        x = random_front(rng, n, k)
        ref = np.full(k, 1.1)
        ours = m.mo_hypervolume(x, ref)
        peer = moocore.hypervolume(x, ref=ref)
        assert ours == pytest.approx(peer, rel=1e-12, abs=0)
        assert ours == pytest.approx(HV(ref_point=ref)(x), rel=1e-12, abs=0)
        if k == 2:
            assert m.mo_hypervolume_2d(x, ref) == ours


@pytest.mark.parametrize("k", [2, 3, 5])
def test_igd_agrees_with_pymoo(k):
    moocore = import_peer("moocore")
    IGD = import_peer("pymoo.indicators.igd").IGD
    rng = np.random.default_rng(7 + k)
    x = random_front(rng, 80, k)
    pf = random_front(rng, 200, k, dominated=0.0) * 0.95
    ours = m.mo_igd(x, pf)
    assert ours == pytest.approx(IGD(pf)(x), rel=1e-12, abs=0)
    assert ours == pytest.approx(moocore.igd(x, ref=pf), rel=1e-12, abs=0)


def test_package_names():
    assert movra.mo.hypervolume is m.mo_hypervolume
    assert movra.mo.read_moa is m.mo_read_moa
    assert movra.mo.nsga2 is m.mo_nsga2


def test_logged_runs_sweep_leftovers_and_name_a_fifo_once(tmp_path):
    # A temporary a killed writer left goes with the next run into the
    # folder; a FIFO in the place of the file is refused without waiting,
    # its path said once.
    folder = tmp_path / "mo"
    folder.mkdir()
    (folder / ".run-s0.moa.tmp.99999.1").write_text("junk")
    (folder / "notes.tmp.1.2").write_text("kept")
    m.mo_nsga2("zdt1", 5, 20, 100, seed=0, log_dir=str(folder), label="run")
    assert sorted(os.listdir(folder)) == [".movra.lock", "notes.tmp.1.2", "run-s0.moa"]
    os.remove(folder / "run-s0.moa")
    os.mkfifo(folder / "run-s0.moa")
    with pytest.raises(ValueError) as info:
        m.mo_nsga2("zdt1", 5, 20, 100, seed=0, log_dir=str(folder), label="run")
    assert str(info.value) == f"{folder / 'run-s0.moa'}: not a regular file but a FIFO"
