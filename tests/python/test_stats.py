"""The statistics functions from Python: argument conversion and its errors,
the float64 NumPy fast paths, seeded results, the interpreter lock, and the
results checked against independent packages (scipy, statsmodels,
scikit-posthocs, baycomp, choix) through the Python functions."""

import itertools
import math
import threading
import time

import numpy as np
import pytest

import movra
import movra._movra as m
from conftest import import_peer

S = movra.stats
NAN, INF = math.nan, math.inf
STR_ROW = "a 'str' cannot be read as a sequence of values"
FEW_NONZERO = ("wilcoxon_signed_rank requires at least 5 nonzero-difference pairs (n_effective) "
               "unless the input is exact-eligible (no zeros, no tied |d| ranks, "
               "n_effective <= 25); got n_effective = {}")


def untied(n, k, seed=0, shift=0.0):
    """n x k results without ties inside rows or among paired differences."""
    rng = np.random.default_rng(seed)
    return rng.normal(size=(n, k)) + shift * np.arange(k)


# ---- result shapes ------------------------------------------------------------------

def test_result_dicts_hold_their_keys_in_order():
    r = untied(8, 3, seed=1).tolist()
    a, b = [row[0] for row in r], [row[1] for row in r]
    assert list(S.friedman(r)) == ["statistic", "p_value", "mean_ranks"]
    w = S.wilcoxon(a, b)
    assert list(w) == ["w_statistic", "z", "p_value", "n_effective", "method"]
    assert type(w["n_effective"]) is int and w["method"] == "exact"
    assert list(S.bayesian_signed_rank(a, b, samples=10)) == ["p_left", "p_rope", "p_right"]
    assert type(S.cliffs_delta(a, b)) is float
    rankings = [[0, 1, 2], [2, 0, 1], [0, 2, 1]]
    pl = S.plackett_luce(rankings)
    assert list(pl) == ["worths", "p_best", "iterations"] and type(pl["iterations"]) is int
    assert pl["p_best"] == pl["worths"]
    assert list(S.bayesian_plackett_luce(rankings, samples=5, burn_in=0)) == [
        "mean_worths", "ci_low", "ci_high", "p_best", "samples"]
    pkg = S.paper_package(["x", "y", "z"], [f"p{i}" for i in range(8)], r, samples=10)
    assert list(pkg) == ["friedman", "nemenyi_cd", "pairwise_wilcoxon_holm", "cliffs", "bayes",
                         "plackett_luce", "latex_summary", "latex_tests"]
    assert list(pkg["friedman"]) == ["statistic", "p_value", "mean_ranks"]
    assert list(pkg["plackett_luce"]) == ["worths", "p_best", "iterations"]
    for key in ("pairwise_wilcoxon_holm", "cliffs", "bayes"):
        assert [row[:2] for row in pkg[key]] == [[0, 1], [0, 2], [1, 2]]
        for row in pkg[key]:
            assert type(row) is list and len(row) == 3
            assert type(row[0]) is int and type(row[1]) is int
    assert all(list(row[2]) == ["p_left", "p_rope", "p_right"] for row in pkg["bayes"])
    assert pkg["latex_summary"].endswith("\\end{tabular}\n")
    assert pkg["latex_tests"].startswith("\\begin{tabular}{llll}\n")


def test_latex_tables_escape_every_special_character_of_the_names():
    r = untied(8, 3, seed=1).tolist()
    problems = ["p&1", "q_2", "50%", "$x$", "#4", "{y}", "~z^2", "a\\b"]
    pkg = S.paper_package(["a_b&c%", "plain", "x^2"], problems, r, samples=10)
    names = r"a\_b\&c\% & plain & x\textasciicircum{}2 \\"
    assert pkg["latex_summary"].splitlines()[2] == "Problem & " + names
    assert pkg["latex_tests"].splitlines()[2] == "Pair & " + names
    assert [line.split(" & ")[0] for line in pkg["latex_summary"].splitlines()[4:12]] == [
        r"p\&1", r"q\_2", r"50\%", r"\$x\$", r"\#4", r"\{y\}",
        r"\textasciitilde{}z\textasciicircum{}2", r"a\textbackslash{}b"]


@pytest.mark.parametrize("delta,label", [
    (0.0, "negligible"), (-0.1469, "negligible"), (0.147, "small"), (-0.2, "small"),
    (0.33, "medium"), (-0.47, "medium"), (0.474, "large"), (-1.0, "large"), (INF, "large"),
    (NAN, "large"),
])
def test_cliffs_magnitude(delta, label):
    assert S.cliffs_magnitude(delta) == label


# ---- errors ---------------------------------------------------------------------------

TWO_BY_TWO = [[1.0, 2.0], [2.0, 1.0]]


@pytest.mark.parametrize("call,error,message", [
    # Conversions the functions make themselves: no argument prefix.
    (lambda: S.friedman([1.0, 2.0]), TypeError,
     "'float' object cannot be converted to 'Sequence'"),
    (lambda: S.friedman([(v for v in (1.0, 2.0))]), TypeError,
     "'generator' object cannot be converted to 'Sequence'"),
    (lambda: S.friedman("ab"), TypeError, STR_ROW),
    (lambda: S.friedman(5), TypeError, "'int' object is not iterable"),
    (lambda: S.friedman([[1.0, "2"]]), TypeError, "must be real number, not str"),
    (lambda: S.wilcoxon("abc", [1.0]), TypeError, STR_ROW),
    (lambda: S.cliffs_delta([1.0], {1.0}), TypeError,
     "'set' object cannot be converted to 'Sequence'"),
    (lambda: S.bayesian_signed_rank([1.0], [None]), TypeError,
     "must be real number, not NoneType"),
    # Conversions of the binding layer: the argument is named.
    (lambda: S.bayesian_signed_rank([1.0], [2.0], samples="x"), TypeError,
     "argument 'samples': 'str' object cannot be interpreted as an integer"),
    (lambda: S.bayesian_signed_rank([1.0], [2.0], rope=None), TypeError,
     "argument 'rope': must be real number, not NoneType"),
    (lambda: S.bayesian_plackett_luce([[0, 1]], burn_in=1.5), TypeError,
     "argument 'burn_in': 'float' object cannot be interpreted as an integer"),
    (lambda: S.plackett_luce("01"), TypeError, "argument 'rankings': " + STR_ROW),
    (lambda: S.plackett_luce([[0, 1], "10"]), TypeError, "argument 'rankings': " + STR_ROW),
    (lambda: S.cliffs_magnitude("0.5"), TypeError,
     "argument 'delta': must be real number, not str"),
    (lambda: S.paper_package("ab", ["p", "q"], TWO_BY_TWO), TypeError,
     "argument 'algo_names': " + STR_ROW),
    (lambda: S.paper_package(["a", 2], ["p", "q"], TWO_BY_TWO), TypeError,
     "argument 'algo_names': 'int' object cannot be converted to 'str'"),
    # The first failing conversion decides: algo_names before results, seed
    # before results.
    (lambda: S.paper_package(3, ["p", "q"], "xy"), TypeError,
     "argument 'algo_names': 'int' object cannot be converted to 'Sequence'"),
    (lambda: S.paper_package(["a", "b"], ["p", "q"], 5, seed="s"), TypeError,
     "argument 'seed': 'str' object cannot be interpreted as an integer"),
    (lambda: S.friedman(), TypeError,
     "stats_friedman() missing required argument 'results' (pos 1)"),
    (lambda: S.wilcoxon([1.0], [1.0], c=1), TypeError,
     "stats_wilcoxon() got an unexpected keyword argument 'c'"),
])
def test_conversion_errors(call, error, message):
    with pytest.raises(error) as e:
        call()
    assert str(e.value) == message


@pytest.mark.parametrize("call", [
    lambda: S.bayesian_signed_rank([1.0], [2.0], samples=-1),
    lambda: S.bayesian_signed_rank([1.0], [2.0], samples=2 ** 64),
    lambda: S.bayesian_plackett_luce([[0, 1]], seed=-1),
    lambda: S.plackett_luce([[0, -1]]),
])
def test_negative_or_too_large_counts_overflow(call):
    with pytest.raises(OverflowError):
        call()


def test_the_largest_seed_is_accepted():
    r = S.bayesian_signed_rank([1.0, 2.0], [0.5, 3.0], samples=50, seed=2 ** 64 - 1)
    assert sum(r.values()) == pytest.approx(1.0)


@pytest.mark.parametrize("call,message", [
    (lambda: S.friedman([[1.0, 2.0, 3.0], [4.0, INF]]),
     "friedman: non-finite value at flat index 4"),
    (lambda: S.friedman(np.array([[1.0, 2.0], [NAN, 3.0]])),
     "friedman: non-finite value at flat index 2"),
    (lambda: S.friedman(""), "friedman requires at least 2 problems (rows), got 0"),
    (lambda: S.friedman([[1.0, 2.0]]), "friedman requires at least 2 problems (rows), got 1"),
    (lambda: S.friedman([[1.0], [2.0]]),
     "friedman requires at least 2 algorithms (columns), got 1"),
    (lambda: S.friedman([[1.0, 2.0], [1.0, 2.0, 3.0]]),
     "ragged results matrix: row 0 has 2 columns, row 1 has 3"),
    (lambda: S.wilcoxon([1.0, 2.0], [3.0, NAN]),
     "wilcoxon_signed_rank: non-finite value at flat index 3"),
    (lambda: S.wilcoxon([1.0, 2.0, 3.0], [1.0, 2.0]),
     "wilcoxon_signed_rank requires paired samples of equal length, got 3 and 2"),
    (lambda: S.wilcoxon([1.0, 2.0, 3.0], [1.0, 2.0, 4.0]), FEW_NONZERO.format(1)),
    (lambda: S.cliffs_delta([NAN], []), "cliffs_delta: non-finite value at flat index 0"),
    (lambda: S.bayesian_signed_rank([1.0, NAN], [0.0, 0.0]),
     "bayesian_signed_rank: non-finite value at flat index 1"),
    # Finite values whose difference overflows.
    (lambda: S.bayesian_signed_rank([1.0, 1e308], [0.0, -1e308]),
     "bayesian_signed_rank: non-finite value at flat index 1"),
    (lambda: S.bayesian_signed_rank(np.array([-1.7e308]), np.array([1.7e308])),
     "bayesian_signed_rank: non-finite value at flat index 0"),
    (lambda: S.bayesian_signed_rank([], [1.0, 2.0, 3.0]),
     "bayesian_signed_rank requires paired samples of equal length, got 0 and 3"),
    (lambda: S.bayesian_signed_rank([], []),
     "bayesian_signed_rank requires at least 1 pair, got 0"),
    (lambda: S.bayesian_signed_rank([1.0], [2.0], samples=0),
     "bayesian_signed_rank requires samples > 0, got 0"),
    (lambda: S.bayesian_signed_rank([1.0], [2.0], rope=-0.5),
     "bayesian_signed_rank requires rope >= 0.0, got -0.5"),
    (lambda: S.bayesian_signed_rank([1.0], [2.0], rope=NAN),
     "bayesian_signed_rank requires rope >= 0.0, got NaN"),
    (lambda: S.plackett_luce([]), "plackett_luce requires at least 1 ranking, got 0"),
    (lambda: S.plackett_luce([[0]]), "plackett_luce requires at least 2 items (k), got 1"),
    (lambda: S.plackett_luce([[0, 1, 2], [0, 1]]),
     "plackett_luce: ranking 1 has 2 items, expected 3 (ragged input: all rankings must rank "
     "the same k items)"),
    (lambda: S.plackett_luce([[0, 3, 1]]),
     "plackett_luce: ranking 0 contains out-of-range item 3 (k=3)"),
    (lambda: S.bayesian_plackett_luce([[0, 2, 2]]),
     "bayesian_plackett_luce: ranking 0 is not a valid permutation of 0..3 (item 2 repeated)"),
    (lambda: S.bayesian_plackett_luce([[0, 1]], samples=0),
     "bayesian_plackett_luce requires samples > 0, got 0"),
    # Counts the sampler cannot hold are refused before any sweep runs.
    (lambda: S.bayesian_plackett_luce([[0, 1, 2]], samples=2 ** 63, burn_in=2 ** 63),
     "bayesian_plackett_luce: burn_in + samples (9223372036854775808 + 9223372036854775808) "
     "exceeds the unsigned 64-bit range"),
    (lambda: S.bayesian_plackett_luce([[0, 1, 2]], samples=2 ** 27, burn_in=0),
     "bayesian_plackett_luce: samples (134217728) times k (3) recorded draws exceed the limit "
     "of 268435456"),
    (lambda: S.paper_package(["a", "b"], ["p", "q"], [[1.0, 2.0], [NAN, 1.0]]),
     "paper_package: non-finite value at flat index 2"),
    (lambda: S.paper_package(["a", "b"], ["p", "q", "r"], TWO_BY_TWO),
     "results has 2 rows but problem_names has 3 entries"),
    (lambda: S.paper_package(["a", "b"], ["p", "q"], [[1.0, 2.0, 3.0], [1.0, 2.0, 3.0]]),
     "results[0] has 3 columns, expected 2 (ragged matrix)"),
    (lambda: S.paper_package(["a"], ["p", "q"], [[1.0], [2.0]]),
     "friedman requires at least 2 algorithms (columns), got 1"),
    (lambda: S.paper_package([f"a{i}" for i in range(21)], [f"p{i}" for i in range(6)],
                             untied(6, 21)),
     "nemenyi_cd: k must be in 2..=20 (got 21); q_0.05 table not available outside this range"),
    (lambda: S.paper_package(["a", "b"], ["p", "q"], TWO_BY_TWO), FEW_NONZERO.format(2)),
    (lambda: S.paper_package(["a", "b"], [f"p{i}" for i in range(6)], untied(6, 2), samples=0),
     "bayesian_signed_rank requires samples > 0, got 0"),
    (lambda: S.paper_package(["a", "b"], [f"p{i}" for i in range(6)], untied(6, 2), rope=-1.0),
     "bayesian_signed_rank requires rope >= 0.0, got -1"),
])
def test_bad_input_is_a_value_error_with_the_operations_text(call, message):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == "invalid input: " + message


# ---- NumPy fast paths -------------------------------------------------------------------

class Untouchable(np.ndarray):
    """An array whose items Python cannot reach: reading it item by item
    fails, so a result proves the memory was read directly."""

    def __getitem__(self, i):
        raise AssertionError("read item by item")

    def __iter__(self):
        raise AssertionError("iterated")

    def __len__(self):
        raise AssertionError("len() taken")


def test_float64_arrays_are_read_from_their_memory():
    r = untied(12, 4, seed=3)
    flat_a, flat_b = np.ascontiguousarray(r[:, 0]), np.ascontiguousarray(r[:, 1])
    lists = r.tolist()
    assert S.friedman(r.view(Untouchable)) == S.friedman(lists)
    a, b = flat_a.view(Untouchable), flat_b.view(Untouchable)
    assert S.wilcoxon(a, b) == S.wilcoxon(flat_a.tolist(), flat_b.tolist())
    assert S.cliffs_delta(a, b) == S.cliffs_delta(flat_a.tolist(), flat_b.tolist())
    assert S.bayesian_signed_rank(a, b, 0.1, 300, 4) == S.bayesian_signed_rank(
        flat_a.tolist(), flat_b.tolist(), 0.1, 300, 4)
    names = ["a", "b", "c", "d"], [f"p{i}" for i in range(12)]
    assert S.paper_package(*names, r.view(Untouchable), samples=100) == S.paper_package(
        *names, lists, samples=100)


def test_every_form_of_the_same_matrix_gives_the_same_result():
    base = np.array([[3.0, 1.0, 2.0], [1.0, 3.0, 2.0], [2.0, 1.0, 3.0], [1.0, 2.0, 3.0],
                     [2.0, 3.0, 1.0]])
    expected = S.friedman(base)
    assert expected["mean_ranks"] == [1.8, 2.0, 2.2]
    wide = np.zeros((10, 6))
    wide[::2, 1::2] = base
    forms = [
        base.tolist(),
        [tuple(row) for row in base.tolist()],
        (list(row) for row in base.tolist()),
        base.astype(np.int64),
        base.astype(np.float32),
        np.asfortranarray(base),
        base.T.copy().T,  # a transposed layout
        wide[::2, 1::2],  # strides in both axes
        base[::-1][::-1],  # negative strides twice over
        base[::-1, ::-1][::-1, ::-1],
        list(base),  # rows as 1-D float64 arrays
    ]
    for form in forms:
        assert S.friedman(form) == expected
    # A reversed view reads the rows in the order Python shows.
    reversed_rows = S.friedman(base[::-1, ::-1])
    assert reversed_rows == S.friedman(base[::-1, ::-1].tolist())
    assert reversed_rows["mean_ranks"] == expected["mean_ranks"][::-1]


def test_samples_in_every_form_give_the_same_result():
    x = np.array([1.5, -0.3, 2.2, 0.7, -1.1, 0.4, 3.0])
    y = np.array([0.2, 0.1, 1.0, 0.9, -2.0, -0.4, 1.6])
    expected = S.wilcoxon(x, y)
    strided = np.stack([x, y, x], axis=1)
    for a, b in [(x.tolist(), y.tolist()), (tuple(x), tuple(y)), (strided[:, 0], strided[:, 1]),
                 (x[::-1][::-1], y.astype(np.float32).astype(np.float64)),
                 (list(x), np.asarray(y, dtype=">f8"))]:  # big-endian: read item by item
        assert S.wilcoxon(a, b) == expected
    assert S.cliffs_delta(range(3), [1.0]) == 0.0
    assert S.cliffs_delta([True, False], [0]) == 0.5


# ---- seeds ------------------------------------------------------------------------------

def test_seeded_results_repeat_bit_for_bit_and_defaults_are_the_signatures():
    r = untied(10, 3, seed=5, shift=0.3)
    a, b = r[:, 0], r[:, 1]
    first = S.bayesian_signed_rank(a, b, 0.2, 2000, 9)
    assert all(S.bayesian_signed_rank(a, b, 0.2, 2000, 9) == first for _ in range(3))
    assert S.bayesian_signed_rank(a, b, 0.2, 2000, 10) != first
    assert S.bayesian_signed_rank(a, b) == S.bayesian_signed_rank(a, b, 0.0, 20000, 1)

    rankings = [[0, 1, 2], [1, 0, 2], [0, 2, 1], [2, 0, 1]]
    bpl = S.bayesian_plackett_luce(rankings, 300, 50, 3)
    assert S.bayesian_plackett_luce(rankings, 300, 50, 3) == bpl
    assert S.bayesian_plackett_luce(rankings, 300, 50, 4) != bpl
    assert S.bayesian_plackett_luce(rankings) == S.bayesian_plackett_luce(rankings, 2000, 500, 1)
    assert all(lo <= mean <= hi for lo, mean, hi in zip(bpl["ci_low"], bpl["mean_worths"],
                                                       bpl["ci_high"]))

    names = ["a", "b", "c"], [f"p{i}" for i in range(10)]
    pkg = S.paper_package(*names, r, 0.1, 500, 7)
    assert S.paper_package(*names, r, 0.1, 500, 7) == pkg
    small = r[:6]
    assert S.paper_package(*names[:1], names[1][:6], small) == S.paper_package(
        names[0], names[1][:6], small, 0.0, 20000, 1)


@pytest.mark.parametrize("seed", [1, 2 ** 64 - 1])
def test_the_package_seeds_pair_p_with_seed_plus_p(seed):
    r = untied(9, 3, seed=6)
    pkg = S.paper_package(["a", "b", "c"], [f"p{i}" for i in range(9)], r, 0.05, 400, seed)
    for p, (i, j, result) in enumerate(pkg["bayes"]):
        assert result == S.bayesian_signed_rank(r[:, i], r[:, j], 0.05, 400, (seed + p) % 2 ** 64)
    for i, j, delta in pkg["cliffs"]:
        assert delta == S.cliffs_delta(r[:, i], r[:, j])
    assert pkg["friedman"] == S.friedman(r)


# ---- the interpreter lock -------------------------------------------------------------------

@pytest.mark.parametrize("which", ["paper_package", "bayesian_signed_rank"])
def test_the_statistics_keep_the_interpreter_lock_for_the_whole_call(which):
    # The statistics run on a worker thread while this thread counts its own
    # turns: the call holds the interpreter lock, so no turn falls inside it.
    r = untied(40, 12, seed=8)
    if which == "paper_package":
        names = [f"a{i}" for i in range(12)], [f"p{i}" for i in range(40)]
        call = lambda samples: S.paper_package(*names, r, samples=samples)  # noqa: E731
    else:
        call = lambda samples: S.bayesian_signed_rank(r[:, 0], r[:, 1], 0.0, samples)  # noqa: E731
    t0 = time.perf_counter()
    call(500)
    samples = int(min(max(0.4 * 500 / (time.perf_counter() - t0), 500), 50_000_000))
    span = []
    worker = threading.Thread(
        target=lambda: span.extend([time.perf_counter(), call(samples), time.perf_counter()]))
    turns = []
    worker.start()
    while worker.is_alive():
        turns.append(time.perf_counter())
        time.sleep(0.001)
    worker.join()
    start, end = span[0], span[2]
    assert end - start > 0.1, "the call was too quick to judge"
    middle = [t for t in turns if start + 0.25 * (end - start) <= t <= end - 0.25 * (end - start)]
    assert middle == [], (end - start, len(turns))


# ---- peers -------------------------------------------------------------------------------

def test_friedman_agrees_with_scipy():
    ss = import_peer("scipy.stats")
    # Without ties inside rows scipy's tie correction is 1 and both compute
    # the plain Friedman chi-square.
    for n, k, seed in [(5, 3, 1), (24, 10, 2), (7, 20, 3)]:
        r = untied(n, k, seed=seed)
        ours = S.friedman(r)
        stat, p = ss.friedmanchisquare(*r.T)
        assert ours["statistic"] == pytest.approx(stat, rel=1e-12)
        assert ours["p_value"] == pytest.approx(p, rel=1e-9, abs=1e-15)


def wilcoxon_cases():
    rng = np.random.default_rng(11)
    cases = []
    for n in (5, 9, 16, 25):  # exact: no zeros, no ties, n <= 25
        x = rng.normal(size=n)
        cases.append((x, x + rng.normal(0.3, 1.0, size=n), "exact"))
    for n in (26, 40, 100):  # normal approximation
        x = rng.normal(size=n)
        cases.append((x, x + rng.normal(0.2, 1.0, size=n), "approx"))
    x = np.round(rng.normal(size=30) * 3)  # ties and zero differences
    cases.append((x, np.round(x + rng.normal(0.5, 2.0, size=30)), "approx"))
    cases.append(([1, 2, 3, 4, 5, 6, 7, 8], [1, 0, 5, 0, 0, 0, 0, 0], "approx"))
    return cases


def test_wilcoxon_agrees_with_scipy():
    ss = import_peer("scipy.stats")
    for x, y, method in wilcoxon_cases():
        ours = S.wilcoxon(x, y)
        peer = ss.wilcoxon(x, y, zero_method="pratt", correction=True, method=method)
        assert ours["w_statistic"] == peer.statistic
        if method == "exact":
            assert ours["method"] == "exact"
            assert ours["p_value"] == pytest.approx(peer.pvalue, rel=1e-12, abs=1e-15)
            continue
        assert ours["method"] == "normal_approx"
        assert ours["z"] == pytest.approx(peer.zstatistic, rel=1e-12)
        # Our normal tail comes from the Abramowitz-Stegun erf (formula
        # 7.1.26, absolute error at most 1.5e-7), scipy's from its exact
        # normal distribution: the p-values differ by up to 1.5e-7.
        assert ours["p_value"] == pytest.approx(peer.pvalue, abs=1.5e-7)


def test_wilcoxon_continuity_correction_where_w_is_at_its_mean():
    ss = import_peer("scipy.stats")
    # All |d| tie and W equals its mean (10.5): we move W by +0.5 toward the
    # mean regardless, giving z = 0.5 / sd = 0.1166..., where scipy adds
    # nothing (z = 0). Both p-values are 1, ours after the cap.
    x, y = [1, 2, 3, 4, 5, 6], [2, 1, 4, 3, 6, 5]
    ours = S.wilcoxon(x, y)
    peer = ss.wilcoxon(x, y, zero_method="pratt", correction=True, method="approx")
    assert ours["w_statistic"] == peer.statistic == 10.5
    assert ours["z"] == 0.11664236870396086 and peer.zstatistic == 0.0
    assert ours["p_value"] == peer.pvalue == 1.0


def test_cliffs_delta_agrees_with_mann_whitney():
    ss = import_peer("scipy.stats")
    rng = np.random.default_rng(12)
    for x, y in [(rng.normal(size=13), rng.normal(0.4, 1.0, size=7)),
                 (np.round(rng.normal(size=40)), np.round(rng.normal(0.2, 1.0, size=55)))]:
        u = ss.mannwhitneyu(x, y, alternative="two-sided", method="asymptotic").statistic
        nm = len(x) * len(y)
        assert S.cliffs_delta(x, y) == pytest.approx((2.0 * u - nm) / nm, abs=1e-15)


def package_of(r, **kwargs):
    n, k = r.shape
    return S.paper_package([f"a{i}" for i in range(k)], [f"p{i}" for i in range(n)], r, **kwargs)


def test_holm_of_the_package_is_statsmodels_bit_for_bit():
    multitest = import_peer("statsmodels.stats.multitest")
    for r in (untied(20, 6, seed=13, shift=0.3), np.round(untied(30, 5, seed=14, shift=0.4) * 2)):
        pkg = package_of(r, samples=1)
        pairs = list(itertools.combinations(range(r.shape[1]), 2))
        raw = [S.wilcoxon(r[:, i], r[:, j])["p_value"] for i, j in pairs]
        adjusted = multitest.multipletests(raw, method="holm")[1]
        assert [row[:2] for row in pkg["pairwise_wilcoxon_holm"]] == [list(p) for p in pairs]
        assert [row[2] for row in pkg["pairwise_wilcoxon_holm"]] == adjusted.tolist()


def test_pairwise_holm_agrees_with_scikit_posthocs():
    sp = import_peer("scikit_posthocs")
    cases = [
        # 20 problems without ties: exact on both sides.
        (untied(20, 5, seed=15) + np.array([0.0, 0.1, 0.6, 0.7, 1.5]), "exact", "wilcox", False),
        # Ties and zero differences: the normal approximation.
        (np.round(untied(30, 4, seed=16) * 2 + np.array([0.0, 0.5, 0.5, 1.5])), "approx", "pratt",
         True),
    ]
    for r, method, zero, correction in cases:
        pkg = package_of(r, samples=1)
        table = sp.posthoc_wilcoxon([r[:, c] for c in range(r.shape[1])], method=method,
                                    zero_method=zero, correction=correction,
                                    p_adjust="holm").to_numpy()
        for i, j, p in pkg["pairwise_wilcoxon_holm"]:
            if method == "exact":
                assert p == pytest.approx(table[i, j], rel=1e-12)
            else:
                # The Abramowitz-Stegun erf again: up to 1.5e-7 per raw p,
                # multiplied by at most the number of pairs by Holm.
                assert p == pytest.approx(table[i, j], abs=1.5e-7 * len(pkg["cliffs"]))


def test_nemenyi_cd_uses_the_published_three_decimal_table():
    ss = import_peer("scipy.stats")
    # The critical difference takes q from the published three-decimal table
    # (Demsar's), kept as published: the exact Studentized-range quantile
    # over sqrt(2) differs from it by up to 7.01e-4 (k = 3: 2.343 against
    # 2.343701, 3.0e-4 relative; k = 7: 2.949 against 2.948320), more than
    # rounding to three decimals would give.
    for k in (2, 3, 7, 12, 20):
        n = 6
        cd = package_of(untied(n, k, seed=k), samples=1)["nemenyi_cd"]
        q = cd / math.sqrt(k * (k + 1) / (6.0 * n))
        exact = ss.studentized_range.ppf(0.95, k, np.inf) / math.sqrt(2.0)
        assert q == pytest.approx(round(q, 3), abs=1e-12)
        assert abs(q - exact) <= 7.1e-4 and abs(q - exact) / exact <= 3e-4, (k, q, exact)


def test_bayesian_signed_rank_agrees_with_baycomp_in_distribution():
    baycomp = import_peer("baycomp")
    rng = np.random.default_rng(17)
    x = rng.normal(size=24)
    samples = 20000
    for a, b, rope in [(x, x + rng.normal(0.15, 0.5, size=24), 0.1),
                       (x[:15], x[:15] + rng.normal(0.02, 0.05, size=15), 0.1),
                       (x[:10], x[:10] + rng.normal(0.0, 1.0, size=10), 0.0)]:
        ours = S.bayesian_signed_rank(a, b, rope, samples, 1)
        # baycomp takes the differences the other way round (its left region
        # is where the second sample is better) and gives the
        # pseudo-observation our weight only with prior=1 (its default is
        # 0.5); with rope 0 it returns no rope share.
        probs = baycomp.SignedRankTest.probs(a, b, rope=rope, prior=1.0, nsamples=samples,
                                             random_state=1)
        if rope == 0.0:
            peer = {"p_left": probs[1], "p_rope": 0.0, "p_right": probs[0]}
        else:
            peer = {"p_left": probs[2], "p_rope": probs[1], "p_right": probs[0]}
        for key in peer:
            # Two Monte Carlo estimates of one share from independent draws:
            # sd of the difference <= sqrt(2 * 0.25 / samples) = 0.005.
            assert abs(ours[key] - peer[key]) <= 0.025, (key, ours, peer)


def test_plackett_luce_agrees_with_choix():
    choix = import_peer("choix")
    rng = np.random.default_rng(18)
    for k, count in [(3, 12), (5, 40), (8, 60)]:
        worth = rng.gamma(2.0, 1.0, size=k)
        rankings = []
        for _ in range(count):
            left, order = list(range(k)), []
            while left:
                w = worth[left]
                order.append(left.pop(rng.choice(len(left), p=w / w.sum())))
            rankings.append(order)
        params = choix.mm_rankings(k, [tuple(r) for r in rankings], max_iter=100000, tol=1e-14)
        peer = np.exp(params - params.max())
        peer /= peer.sum()
        ours = S.plackett_luce(rankings)
        # Both iterate the same MM update to convergence; ours stops once no
        # worth moves by 1e-10.
        assert ours["worths"] == pytest.approx(peer.tolist(), rel=1e-7, abs=1e-12)
        assert ours["iterations"] < 10000
