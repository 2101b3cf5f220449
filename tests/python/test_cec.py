"""The CEC 2014, 2017 and 2022 suites from Python: handles and their
refusals, the direct functions, runs through solve (logged too), and the
values checked against two independent packages over the same published
data (ioh for 2022, opfunu for 2014)."""

import json
import math
import pathlib

import numpy as np
import pytest

import movra
import movra._movra as m
from conftest import import_peer, random_search

DATA = pathlib.Path(__file__).resolve().parents[2] / "data" / "cec"

SUITES = {
    # year: (handle, evaluate, f_star, valid fids, dimensions)
    2014: (m.cec2014, m.cec2014_evaluate, m.cec2014_f_star, list(range(1, 31)), (10, 30)),
    2017: (m.cec2017, m.cec2017_evaluate, m.cec2017_f_star, [1] + list(range(3, 31)), (10, 30)),
    2022: (m.cec2022, m.cec2022_evaluate, m.cec2022_f_star, list(range(1, 13)), (2, 10, 20)),
}
F_STAR_2022 = [300.0, 400.0, 600.0, 800.0, 900.0, 1800.0, 2000.0, 2200.0, 2300.0, 2400.0,
               2600.0, 2700.0]

DIM_10_30 = ("dim must be one of {{10,30}} (only the D=10 and D=30 files of the CEC {} input_data "
             "set are compiled in -- the official suite also supports 2,20,50,100), got {}")
FID_2014 = ("fid must be in 1..=30 (the full CEC 2014 suite: unimodal + simple-multimodal "
            "functions 1-16, hybrid functions 17-22, composition functions 23-30), got {}")
FID_2017 = ("fid must be 1 or in 3..=30 (the full CEC 2017 suite: unimodal F1/F3, "
            "simple-multimodal F4-F10, hybrid F11-F20, composition F21-F30), got {}")
WITHDRAWN_2017 = (
    'fid 2 ("Sum of Different Powers") was officially withdrawn from the CEC 2017 suite; the '
    'reference C\'s own case 2 prints "Error: This function (F2) has been deleted" and leaves its '
    "result unset -- movra returns this dedicated error instead, never a garbage f64 (module "
    "doc's F2 ruling section has the full quoted C and probe transcript)")
FID_2022 = "fid must be in 1..=12 (the CEC 2022 12-function table), got {}"
DIM_2022 = ("dim must be one of {{2,10,20}} (the report's supported dimensions -- the vendored "
            "input_data files ship only these), got {}")
HYBRID_DIM2 = ('fid {} (a hybrid function, fid 6-8) is not defined for dim=2 -- mirrors the '
               'official C reference\'s own guard ("nx==2&&(func_num==6||func_num==7||'
               'func_num==8)") and the vendored data (no shuffle_data_{{6,7,8}}_D2.txt exists '
               "upstream); use dim 10 or 20")


def first_shift(year, fid, dim):
    text = (DATA / str(year) / f"shift_data_{fid}.txt").read_text()
    return [float(t) for t in text.split()][:dim]


# ---- handles -------------------------------------------------------------------------

@pytest.mark.parametrize("year", sorted(SUITES))
def test_every_valid_function_builds_a_handle_whose_optimum_is_its_f_star(year):
    make, _, f_star, fids, dims = SUITES[year]
    for dim in dims:
        for fid in fids:
            if year == 2022 and dim == 2 and fid in (6, 7, 8):
                continue
            p = make(fid, dim)
            assert type(p) is m.Problem
            assert p.dim() == dim and p.bounds() == (-100.0, 100.0)
            assert p.blocks() == [{"kind": "float", "lo": -100.0, "hi": 100.0, "n": dim}]
            assert p.optimum() == f_star(fid)
    if year != 2022:
        assert [f_star(fid) for fid in fids] == [100.0 * fid for fid in fids]
    else:
        assert [f_star(fid) for fid in fids] == F_STAR_2022


@pytest.mark.parametrize("call,message", [
    (lambda: m.cec2014(0, 10), FID_2014.format(0)),
    (lambda: m.cec2014(31, 10), FID_2014.format(31)),
    (lambda: m.cec2014(0, 20), FID_2014.format(0)),  # fid before dim
    (lambda: m.cec2014(1, 20), DIM_10_30.format(2014, 20)),
    (lambda: m.cec2014_f_star(31), FID_2014.format(31)),
    (lambda: m.cec2017(2, 10), WITHDRAWN_2017),
    (lambda: m.cec2017(2, 20), WITHDRAWN_2017),
    (lambda: m.cec2017(31, 10), FID_2017.format(31)),
    (lambda: m.cec2017(5, 20), DIM_10_30.format(2017, 20)),
    (lambda: m.cec2017_f_star(2), WITHDRAWN_2017),
    (lambda: m.cec2017_f_star(0), FID_2017.format(0)),
    (lambda: m.cec2022(13, 10), FID_2022.format(13)),
    (lambda: m.cec2022(13, 5), FID_2022.format(13)),
    (lambda: m.cec2022(1, 5), DIM_2022.format(5)),
    (lambda: m.cec2022(7, 2), HYBRID_DIM2.format(7)),
    (lambda: m.cec2022_f_star(0), FID_2022.format(0)),
    # The direct evaluation: the suite's refusal comes before the length check.
    (lambda: m.cec2022_evaluate(1, 10, [0.0] * 9),
     "x must have exactly 10 coordinates (dim=10), got 9"),
    (lambda: m.cec2014_evaluate(1, 30, np.zeros(31)),
     "x must have exactly 30 coordinates (dim=30), got 31"),
    (lambda: m.cec2022_evaluate(1, 5, [0.0] * 9), DIM_2022.format(5)),
    (lambda: m.cec2022_evaluate(8, 2, [0.0] * 3), HYBRID_DIM2.format(8)),
    (lambda: m.cec2017_evaluate(2, 10, [0.0] * 10), WITHDRAWN_2017),
    (lambda: m.cec2014_evaluate(31, 7, []), FID_2014.format(31)),
])
def test_refusals_carry_the_suites_texts(call, message):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == message


@pytest.mark.parametrize("call,error,text", [
    (lambda: m.cec2014("1", 10), TypeError, "argument 'fid': "),
    (lambda: m.cec2017(1, 10.0), TypeError, "argument 'dim': "),
    (lambda: m.cec2022_evaluate(1, 10, "0123456789"), TypeError, "argument 'x': "),
    (lambda: m.cec2022_evaluate(1, 10, [0.0] * 9 + ["a"]), TypeError, "argument 'x': "),
    (lambda: m.cec2014_evaluate(1, 10, 5.0), TypeError, "argument 'x': "),
    (lambda: m.cec2022_f_star(None), TypeError, "argument 'fid': "),
    (lambda: m.cec2014(-1, 10), OverflowError, ""),
    (lambda: m.cec2022_f_star(2 ** 32), OverflowError, ""),
])
def test_argument_types(call, error, text):
    with pytest.raises(error) as e:
        call()
    assert str(e.value).startswith(text)


# ---- direct evaluation ----------------------------------------------------------------

# Simple, hybrid and composition functions of every suite.
CASES = [(2014, 1, 10), (2014, 9, 30), (2014, 17, 10), (2014, 23, 30), (2014, 29, 10),
         (2017, 1, 30), (2017, 6, 10), (2017, 13, 10), (2017, 21, 30), (2017, 30, 10),
         (2022, 1, 2), (2022, 3, 10), (2022, 7, 20), (2022, 9, 2), (2022, 12, 20)]


@pytest.mark.parametrize("year,fid,dim", CASES)
def test_direct_evaluation_is_the_handles_evaluation(year, fid, dim):
    make, evaluate, _, _, _ = SUITES[year]
    p = make(fid, dim)
    # The engine evaluates through the handle; its best point evaluated
    # directly gives the best value it reported, bit for bit.
    r = m.solve(random_search(pop_size=8, budget=40), p, master_seed=fid)
    assert r["evals_used"] == 40
    assert evaluate(fid, dim, r["best_x"]) == r["best_f"]
    assert r["best_f"] >= p.optimum()


@pytest.mark.parametrize("year,fid,dim", CASES)
def test_points_as_lists_tuples_and_arrays_give_the_same_value(year, fid, dim):
    _, evaluate, f_star, _, _ = SUITES[year]
    rng = np.random.default_rng(fid * 100 + dim)
    wide = rng.uniform(-100.0, 100.0, size=(dim, 3))
    x = wide[:, 1]  # a strided float64 view
    assert not x.flags.c_contiguous
    value = evaluate(fid, dim, list(x))
    assert evaluate(fid, dim, tuple(x)) == value
    assert evaluate(fid, dim, x) == value
    assert evaluate(fid, dim, np.ascontiguousarray(x)) == value
    assert evaluate(fid, dim, [np.float64(v) for v in x]) == value
    assert evaluate(fid, dim, x.astype(np.float32)) == evaluate(
        fid, dim, [float(v) for v in x.astype(np.float32)])
    assert value > f_star(fid)


@pytest.mark.parametrize("year,fids", [(2014, list(range(1, 23))), (2017, [1] + list(range(3, 21))),
                                       (2022, list(range(1, 9)))])
def test_simple_and_hybrid_functions_reach_their_optimum_at_the_shift(year, fids):
    # The published shift is the optimum of every simple and hybrid function
    # (CEC 2017 F9, Levy at M(x - o) - 1, excepted).
    _, evaluate, f_star, _, _ = SUITES[year]
    for fid in fids:
        if (year, fid) == (2017, 9):
            continue
        value = evaluate(fid, 10, first_shift(year, fid, 10))
        assert value == pytest.approx(f_star(fid), abs=1e-8), (year, fid)


def test_non_finite_points_are_evaluated_not_refused():
    assert math.isnan(m.cec2014_evaluate(1, 10, [math.nan] + [0.0] * 9))
    assert math.isnan(m.cec2022_evaluate(4, 2, [math.nan, 1.0]))
    assert m.cec2017_evaluate(1, 10, [1e6] * 10) > 1e12  # outside the box, unclipped


# ---- runs ----------------------------------------------------------------------------

@pytest.mark.parametrize("year,fid,dim", [(2014, 5, 10), (2017, 11, 30), (2022, 10, 20)])
def test_solve_runs_on_a_cec_handle(year, fid, dim):
    p = SUITES[year][0](fid, dim)
    r = m.solve(random_search(budget=600), p, master_seed=7)
    assert list(r) == ["best_f", "best_x", "evals_used", "iterations"]
    assert r["evals_used"] == 600 and len(r["best_x"]) == dim
    assert all(-100.0 <= v <= 100.0 for v in r["best_x"])
    assert r == m.solve(random_search(budget=600), p, master_seed=7)


@pytest.mark.parametrize("year,fid,dim", [(2014, 23, 10), (2017, 3, 10), (2022, 6, 20)])
def test_a_logged_cec_run_is_filed_under_its_suite_and_function(tmp_path, year, fid, dim):
    p = SUITES[year][0](fid, dim)
    r = m.solve(random_search(budget=300), p, master_seed=5, log_dir=str(tmp_path),
                algo_name="rs")
    assert r["skipped_empty_runs"] == 0
    name = f"cec{year}-f{fid}"
    meta = json.loads((tmp_path / "rs" / f"IOHprofiler_f{fid}_{name}.json").read_text())
    assert meta["suite"] == f"movra-cec{year}"
    assert meta["function_id"] == fid and meta["function_name"] == name
    assert meta["algorithm"] == {"info": "", "name": "rs"} and meta["maximization"] is False
    [scenario] = meta["scenarios"]
    assert scenario["dimension"] == dim
    assert scenario["path"] == f"data_f{fid}_{name}/IOHprofiler_f{fid}_DIM{dim}.dat"
    [run] = scenario["runs"]
    assert run["instance"] == 1 and run["seed"] == 5 and run["budget"] == 300
    assert run["f_opt"] == p.optimum() and run["evals"] == 300
    assert run["best"]["y"] == r["best_f"]
    lines = (tmp_path / "rs" / scenario["path"]).read_text().splitlines()
    assert lines[0] == 'evaluations raw_y'
    assert float(lines[-1].split()[1]) == r["best_f"]


# ---- independent packages over the same data ---------------------------------------------

def rel_diff(a, b):
    return abs(a - b) / max(1.0, abs(b))


def sample_points(year, fid, dim, rng):
    """One point near the first shift and two uniform in the box."""
    near = np.asarray(first_shift(year, fid, dim)) + rng.uniform(-5.0, 5.0, dim)
    return [near] + [rng.uniform(-100.0, 100.0, dim) for _ in range(2)]


# ioh computes three CEC 2022 functions otherwise than the organisers'
# reference code, which movra follows; at the points below they differ by:
#   F3: ioh evaluates Schaffer F7 on the scaled and rotated point; the
#       reference takes it on x - o alone (relative 1e-2 to 0.4).
#   F5: ioh multiplies x - o by 5.12/100 before rotating; the reference takes
#       Levy at M (x - o) unscaled (relative 1e-2 near the optimum, up to 50
#       far from it).
#   F9: ioh leaves the second component (Elliptic, lambda 1e-6) unrotated;
#       the reference rotates every component but the fifth (relative 1e-6
#       to 2e-2, depending on that component's weight at the point).
# Each must still differ (a peer that starts to agree shows here).
IOH_DIFFERS = {3: 1e-7, 5: 1e-7, 9: 1e-7}


@pytest.mark.parametrize("dim", [10, 20])
def test_cec2022_agrees_with_ioh(dim):
    ioh = import_peer("ioh")
    rng = np.random.default_rng(2022 + dim)
    for fid in range(1, 13):
        peer = getattr(ioh.problem, ioh.problem.CEC2022.problems[1000 + fid])(1, dim)
        worst = max(rel_diff(m.cec2022_evaluate(fid, dim, x), float(peer(list(x))))
                    for x in sample_points(2022, fid, dim, rng))
        if fid in IOH_DIFFERS:
            assert worst > IOH_DIFFERS[fid], f"ioh now agrees on F{fid}"
        else:
            assert worst <= 1e-11, f"F{fid}: {worst}"


# opfunu (1.0.4) follows the reference code on the simple functions F1-F16 and
# on the composition F28; its hybrids and other compositions permute before
# rotating and drop the section scale factors, so they are not compared here
# (the C++ cross-check lists each difference).
OPFUNU_SAME = list(range(1, 17)) + [28]


@pytest.mark.parametrize("dim", [10, 30])
def test_cec2014_agrees_with_opfunu(dim):
    cec2014 = import_peer("opfunu.cec_based.cec2014")
    rng = np.random.default_rng(2014 + dim)
    for fid in OPFUNU_SAME:
        peer = getattr(cec2014, f"F{fid}2014")(ndim=dim)
        for x in sample_points(2014, fid, dim, rng):
            ours = m.cec2014_evaluate(fid, dim, x)
            assert rel_diff(ours, float(peer.evaluate(x))) <= 1e-11, (fid, ours)
