"""Structural-bias analysis from Python: the dicts and their key order, the
conversions and refusals of every argument, reproducible scans, and the
verdicts on an algorithm with and without a bias of its own."""

import json
import math

import numpy as np
import pytest

import movra
import movra._movra as m
from conftest import es, import_peer, make_spec, random_search

STRUCTURAL_KEYS = ["per_dim_ks", "per_dim_ad", "holm_rejections_ks", "holm_rejections_ad",
                   "verdict", "detail", "final_positions"]
CENTRAL_KEYS = ["gap_centered", "gap_shifted", "wilcoxon", "effect", "verdict", "detail"]
WILCOXON_KEYS = ["w_statistic", "z", "p_value", "n_effective", "method"]
REPORT_KEYS = ["structural", "central", "signature", "latex_summary", "plot_data"]
PREFIX = "invalid bias-scan configuration: "
FID5 = (PREFIX + "central_bias_scan: fid 5 is not translation-invariant (x_opt participates "
        "directly in its objective formula beyond a coordinate shift -- see "
        "movra_problems::BbobProblem::is_translation_invariant); recentering it would change "
        "the landscape's shape rather than merely relocate its optimum, so it is excluded from "
        "this scan")

ROWS = [[0.1, 0.9], [0.3, 0.2], [0.5, 0.6], [0.7, 0.4], [0.9, 0.8]]


def check_verdict(d):
    assert d["verdict"] == ("evidence" if isinstance(d["detail"], str) else "no_evidence")
    if d["verdict"] == "no_evidence":
        assert d["detail"] is None


def check_structural(d, runs, dim):
    assert list(d) == STRUCTURAL_KEYS
    assert [list(k) for k in d["per_dim_ks"]] == [["d", "p_value", "n"]] * dim
    assert [list(a) for a in d["per_dim_ad"]] == [["a2", "p_value", "n"]] * dim
    assert all(k["n"] == runs for k in d["per_dim_ks"] + d["per_dim_ad"])
    assert len(d["final_positions"]) == runs
    assert all(len(row) == dim and all(type(x) is float for x in row)
               for row in d["final_positions"])
    assert d["holm_rejections_ks"] <= dim and d["holm_rejections_ad"] <= dim
    check_verdict(d)


def check_central(d, pairs):
    assert list(d) == CENTRAL_KEYS
    assert list(d["wilcoxon"]) == WILCOXON_KEYS
    assert d["wilcoxon"]["method"] in ("exact", "normal_approx")
    assert len(d["gap_centered"]) == len(d["gap_shifted"]) == pairs
    assert -1.0 <= d["effect"] <= 1.0
    check_verdict(d)


# ---- bias_structural ----------------------------------------------------------------

def test_structural_scan_dict_and_its_reproducibility():
    r = m.bias_structural(random_search(budget=200), 3, 200, runs=6, seed=4)
    check_structural(r, 6, 3)
    assert r == m.bias_structural(random_search(budget=200), 3, 200, runs=6, seed=4)
    assert r != m.bias_structural(random_search(budget=200), 3, 200, runs=6, seed=5)
    assert m.bias_structural(random_search(budget=200), 3, 200, 6, 4) == r
    assert movra.bias.structural is m.bias_structural
    # The spec's own budget is replaced by the scan's.
    assert m.bias_structural(random_search(budget=1), 3, 200, runs=6, seed=4) == r


def test_structural_scan_runs_30_times_by_default():
    r = m.bias_structural(random_search(budget=40), 2, 40)
    check_structural(r, 30, 2)


def test_structural_scan_columns_are_tested_as_scipy_would():
    stats = import_peer("scipy.stats")
    r = m.bias_structural(es(budget=300, sigma=0.5), 3, 300, runs=8, seed=1)
    cols = np.clip(np.array(r["final_positions"]), 0.0, 1.0).T
    for col, ks in zip(cols, r["per_dim_ks"]):
        assert ks["d"] == pytest.approx(stats.kstest(col, "uniform").statistic, abs=1e-15)


# Random search keeps the best of uniform draws, which on pure noise is a
# uniform point. A (mu + lambda) ES with Gaussian steps (sigma 0.5 on the unit
# box) under the clamp rule piles its points on the faces of the box.
def test_structural_scan_tells_a_biased_algorithm_from_an_unbiased_one():
    unbiased = m.bias_structural(random_search(budget=1000), 5, 1000, runs=30, seed=0)
    assert unbiased["verdict"] == "no_evidence"
    assert unbiased["holm_rejections_ks"] == unbiased["holm_rejections_ad"] == 0
    biased = m.bias_structural(es(budget=1000, sigma=0.5), 5, 1000, runs=30, seed=0)
    assert biased["verdict"] == "evidence"
    assert biased["holm_rejections_ad"] == 5
    assert all(a["a2"] == math.inf and a["p_value"] == 0.0 for a in biased["per_dim_ad"])
    assert biased["detail"].startswith(
        "evidence of structural bias toward non-uniform final positions on f0 "
        "(Holm-corrected p < 0.01 across dimensions): ")


def test_structural_scan_refusals():
    spec = random_search(budget=100)
    with pytest.raises(ValueError, match=r"^invalid bias-scan configuration: dim must be >= 1$"):
        m.bias_structural(spec, 0, 100, runs=3)
    with pytest.raises(ValueError) as e:
        m.bias_structural(spec, 2, 100, runs=4)
    assert str(e.value) == PREFIX + "structural_bias_scan requires at least 5 runs, got 4"
    with pytest.raises(ValueError, match=r"^spec parse error: "):
        m.bias_structural("{not json", 2, 100)
    with pytest.raises(ValueError) as e:
        m.bias_structural(make_spec("gen/uniform-resample", pop_size=10), 2, 3, runs=5)
    assert str(e.value) == "budget (3) is smaller than population size (10)"
    with pytest.raises(ValueError, match="perm"):
        m.bias_structural(make_spec("gen/uniform-resample", init="init/perm-random"), 2, 100)
    with pytest.raises(TypeError) as e:
        m.bias_structural(spec, 2, 100, runs=None)
    assert str(e.value).startswith("argument 'runs': ")
    with pytest.raises(TypeError, match=r"^argument 'seed': "):
        m.bias_structural(spec, 2, 100, seed=None)
    with pytest.raises(OverflowError):
        m.bias_structural(spec, -1, 100)
    with pytest.raises(OverflowError):
        m.bias_structural(spec, 2, 100, runs=2**32)


# ---- bias_structural_positions ------------------------------------------------------

def test_positions_give_the_scan_result_back():
    r = m.bias_structural(es(budget=300, sigma=0.3), 4, 300, runs=7, seed=2)
    assert m.bias_structural_positions(r["final_positions"]) == r
    # A 2-D array, tuples and lists read alike.
    assert m.bias_structural_positions(np.array(r["final_positions"])) == r
    assert m.bias_structural_positions(tuple(map(tuple, r["final_positions"]))) == r


def test_positions_keep_values_outside_the_box_and_test_them_clamped():
    stats = import_peer("scipy.stats")
    rows = [[-0.2, 0.05, 0.9], [0.25, 0.25, 0.1], [0.4, 0.45, 0.5],
            [0.55, 0.65, 0.3], [0.7, 0.85, 0.7], [0.9, 0.55, 0.6]]
    r = m.bias_structural_positions(rows)
    check_structural(r, 6, 3)
    assert r["final_positions"] == rows
    assert r["per_dim_ad"][0] == {"a2": math.inf, "p_value": 0.0, "n": 6}
    assert r["holm_rejections_ad"] == 1 and r["holm_rejections_ks"] == 0
    assert r["detail"] == (
        "evidence of structural bias toward non-uniform final positions on f0 (Holm-corrected "
        "p < 0.01 across dimensions): dim 0: AD holm-p=0e0")
    clamped = [0.0] + [row[0] for row in rows[1:]]
    assert r["per_dim_ks"][0]["d"] == pytest.approx(
        stats.kstest(clamped, "uniform").statistic, abs=1e-15)
    # An infinity is clamped like any other value outside the box.
    infinite = [[-math.inf] + rows[0][1:]] + rows[1:]
    assert dict(m.bias_structural_positions(infinite), final_positions=rows) == r


@pytest.mark.parametrize("rows,message", [
    ([], PREFIX + "dim must be >= 1"),
    ([[]] * 5, PREFIX + "dim must be >= 1"),
    (ROWS[:4], PREFIX + "scan_from_positions requires at least 5 runs, got 4"),
    ([[0.1, 0.2], [0.3, 0.4], [0.5, 0.6, 0.7], [0.2, 0.8], [0.9, 0.1]],
     PREFIX + "scan_from_positions: row 2 has 3 entries, expected dim=2"),
    ([[0.1, 0.2]] * 4 + [[]], PREFIX + "scan_from_positions: row 4 has 0 entries, expected dim=2"),
    ([[0.1, 0.2], [0.3, 0.4], [0.5, float("nan")], [0.7, 0.8], [0.9, 0.6]],
     "invalid input: ks_uniform: non-finite value at flat index 2"),
])
def test_positions_refusals(rows, message):
    with pytest.raises(ValueError) as e:
        m.bias_structural_positions(rows)
    assert str(e.value) == message


@pytest.mark.parametrize("rows", ["0.1,0.2", ["ab"] * 5, [0.1, 0.2, 0.3, 0.4, 0.5], None,
                                  [[0.1, "x"]] * 5])
def test_positions_that_are_not_rows_of_floats_are_type_errors(rows):
    with pytest.raises(TypeError) as e:
        m.bias_structural_positions(rows)
    assert str(e.value).startswith("argument 'final_positions': ")


def test_an_algorithm_run_outside_the_module_on_the_null_problem():
    # The way a Python algorithm is tested: each run's best point on bias_f0.
    def positions(spec, runs=30, dim=4):
        f0 = movra.problems.bias_f0(dim, 3)
        return [m.solve(spec, f0, master_seed=8, run_id=r)["best_x"] for r in range(runs)]

    assert m.bias_structural_positions(positions(random_search(budget=500)))["verdict"] == \
        "no_evidence"
    biased = m.bias_structural_positions(positions(es(budget=500, sigma=0.5)))
    assert biased["verdict"] == "evidence" and biased["holm_rejections_ad"] == 4


# ---- bias_central -------------------------------------------------------------------

def test_central_scan_dict_defaults_and_reproducibility():
    stats = import_peer("scipy.stats")
    spec = random_search(budget=60)
    r = m.bias_central(spec, 2, 60, runs_per=2, seed=3)
    check_central(r, 3 * 2 * 2)
    assert r == m.bias_central(spec, 2, 60, fids=(1, 4, 13), instances_shifted=[1, 2],
                               runs_per=2, seed=3)
    assert r == m.bias_central(spec, 2, 60, None, None, 2, 3)
    w = stats.wilcoxon(r["gap_shifted"], r["gap_centered"])
    assert r["wilcoxon"]["p_value"] == pytest.approx(w.pvalue, rel=1e-9)
    assert r["wilcoxon"]["w_statistic"] == w.statistic


def test_central_scan_runs_20_pairs_per_function_and_instance_by_default():
    r = m.bias_central(random_search(budget=20), 2, 20, fids=[1], instances_shifted=[3])
    check_central(r, 20)


def test_central_scan_refusals():
    spec = random_search(budget=60)
    cases = [
        (dict(fids=[5]), FID5),
        (dict(fids=[1, 5], runs_per=0), PREFIX + "runs_per must be >= 1"),
        (dict(fids=[]), PREFIX + "fids must not be empty"),
        (dict(instances_shifted=[]), PREFIX + "instances_shifted must not be empty"),
        (dict(fids=[1], instances_shifted=[1], runs_per=4),
         PREFIX + "central_bias_scan requires at least 5 (fid, instance, run) triples, got 4"),
        (dict(fids=[30], runs_per=5), "fid 30 is not implemented yet"),
    ]
    for kwargs, message in cases:
        with pytest.raises(ValueError) as e:
            m.bias_central(spec, 2, 60, **kwargs)
        assert str(e.value) == message, kwargs
    with pytest.raises(ValueError) as e:
        m.bias_central(spec, 1, 60, instances_shifted=[])
    assert str(e.value) == PREFIX + "dim must be >= 2 (BBOB requires dim >= 2)"
    with pytest.raises(TypeError) as e:
        m.bias_central(spec, 2, 60, fids="1,4")
    assert str(e.value).startswith("argument 'fids': ")
    with pytest.raises(TypeError, match=r"^argument 'instances_shifted': "):
        m.bias_central(spec, 2, 60, instances_shifted="12")
    with pytest.raises(TypeError, match=r"^argument 'runs_per': "):
        m.bias_central(spec, 2, 60, runs_per=None)
    for bad in ([-1], [2**32]):
        with pytest.raises(OverflowError):
            m.bias_central(spec, 2, 60, fids=bad)


# ---- bias_report --------------------------------------------------------------------

def test_report_with_the_defaults():
    spec = random_search(budget=20)
    r = m.bias_report(spec, 2, 20, seed=1)
    assert list(r) == REPORT_KEYS
    check_structural(r["structural"], 30, 2)
    check_central(r["central"], 120)  # 3 x 2 x 20 pairs, 240 runs
    assert r["signature"] is None
    assert r == m.bias_report(spec, 2, 20, 1, 30, [1, 4, 13], [1, 2], 20)
    assert r["structural"] == m.bias_structural(spec, 2, 20, runs=30, seed=1)
    assert r["central"] == m.bias_central(spec, 2, 20, seed=1)
    assert list(r["plot_data"]) == ["final_positions", "gap_centered", "gap_shifted"]
    assert r["plot_data"]["final_positions"] == r["structural"]["final_positions"]
    assert r["plot_data"]["gap_centered"] == r["central"]["gap_centered"]
    assert r["plot_data"]["gap_shifted"] == r["central"]["gap_shifted"]


def test_report_table():
    r = m.bias_report(es(budget=100, sigma=0.5), 3, 100, structural_runs=6, central_fids=[1],
                      central_instances=[2], central_runs_per=5)
    table = r["latex_summary"]
    lines = table.split("\n")
    assert table.endswith("\\end{tabular}\n") and table.count("\n") == 10
    assert lines[:4] == ["\\begin{tabular}{llll}", "\\toprule",
                         "Test & Statistic & $p$ & Verdict \\\\", "\\midrule"]
    # The clamped ES touches the faces: a2 = inf is shown as n/a.
    assert lines[5] == ("Structural bias (AD, Holm-corrected) & n/a & $0.0000$ & evidence "
                        "consistent with structural bias \\\\")
    assert lines[7] == ("Signature (Rajwar-Deep) & -- & -- & not run: the Rajwar-Deep method "
                        "could not be pinned from accessible sources \\\\")
    assert "NaN" not in table and "nan" not in table
    w = r["central"]["wilcoxon"]
    verdict = ("evidence consistent with" if r["central"]["detail"] else "no evidence of")
    assert lines[6] == (f"Central bias (Wilcoxon) & {w['w_statistic']:.3e} & "
                        f"${w['p_value']:.4f}$ & {verdict} center-bias exploitation \\\\"
                        ).replace("e+0", "e").replace("e-0", "e-")


def test_report_refusals_come_from_the_scans_in_order():
    spec = random_search(budget=20)
    with pytest.raises(ValueError) as e:
        m.bias_report(spec, 1, 20, structural_runs=5)
    assert str(e.value) == PREFIX + "dim must be >= 2 (BBOB requires dim >= 2)"
    with pytest.raises(ValueError) as e:
        m.bias_report(spec, 1, 20, structural_runs=4)
    assert str(e.value) == PREFIX + "structural_bias_scan requires at least 5 runs, got 4"
    with pytest.raises(ValueError) as e:
        m.bias_report(spec, 2, 20, structural_runs=5, central_fids=[24])
    assert "fid 24 is not translation-invariant" in str(e.value)
    with pytest.raises(TypeError, match=r"^argument 'central_fids': "):
        m.bias_report(spec, 2, 20, central_fids="1")
    with pytest.raises(TypeError, match=r"^argument 'central_instances': "):
        m.bias_report(spec, 2, 20, central_instances=1)
    with pytest.raises(ValueError, match=r"^spec parse error: "):
        m.bias_report(json.dumps({"name": "x"}), 2, 20)


def test_a_dimension_beyond_the_point_limit_is_refused_as_problems_refuse_it():
    # The rule of every problem constructor: a point holds at most 2^40 values.
    spec = random_search(budget=20)
    limit = r" is too large: a point holds at most 2\^40 = 1099511627776 values$"
    for dim, call in ((2**62, lambda: m.bias_structural(spec, 2**62, 20, runs=5)),
                      (2**40 + 1, lambda: m.bias_structural(spec, 2**40 + 1, 20, runs=4)),
                      (2**64 - 1, lambda: m.bias_central(spec, 2**64 - 1, 20)),
                      (2**40 + 1, lambda: m.bias_central(spec, 2**40 + 1, 20, fids=[5])),
                      (2**62, lambda: m.bias_report(spec, 2**62, 20))):
        with pytest.raises(ValueError, match=rf"^dim = {dim}{limit}"):
            call()
