"""Problem handles: constructors, their refusals, and the handle's methods."""

import json
import math

import pytest

import movra._movra as m


def f(x):
    return x.sum(axis=1)


def spaced(*blocks, **kw):
    return m.from_callable_spaced(f, json.dumps(list(blocks)), **kw)


FLOAT55 = {"type": "float", "lo": -5.0, "hi": 5.0, "n": 2}


def test_bbob_handle():
    p = m.bbob(1, 3, 1)
    assert p.dim() == 3
    assert p.bounds() == (-5.0, 5.0)
    assert p.blocks() == [{"kind": "float", "lo": -5.0, "hi": 5.0, "n": 3}]
    assert isinstance(p.optimum(), float)
    assert list(p.blocks()[0]) == ["kind", "lo", "hi", "n"]


@pytest.mark.parametrize("args,exc,message", [
    ((1, 1, 1), ValueError, "dim must be >= 2"),
    ((25, 2, 1), ValueError, "fid 25 is not implemented yet"),
    ((0, 1, 1), ValueError, "dim must be >= 2"),
    ((-1, 2, 1), OverflowError, None),
])
def test_bbob_refusals(args, exc, message):
    with pytest.raises(exc) as info:
        m.bbob(*args)
    if message:
        assert str(info.value) == message


def test_tsp_handle():
    p = m.tsp("berlin52")
    assert p.optimum() == 7542.0
    assert p.dim() == 52
    assert p.blocks() == [{"kind": "permutation", "n": 52}]
    with pytest.raises(ValueError):
        m.tsp("Berlin52")
    with pytest.raises(ValueError, match="continuous"):
        p.bounds()


def test_diagnostic_handles():
    assert m.onemax(0).dim() == 0
    assert m.onemax(0).optimum() == 0.0
    iq = m.int_quadratic(-5, 5, 3)
    assert iq.blocks() == [{"kind": "int", "lo": -5, "hi": 5, "n": 3}]
    assert iq.optimum() == 0.0
    with pytest.raises(ValueError, match=r"^bounds\(\) is only defined for continuous \(float\) spaces$"):
        iq.bounds()
    cm = m.cat_match(4, 5, 7)
    assert cm.blocks() == [{"kind": "categorical", "k": 4, "n": 5}]
    assert cm.optimum() == 0.0


@pytest.mark.parametrize("call,message", [
    (lambda: m.int_quadratic(5, 5, 3), "int_quadratic: lo (5) must be < hi (5)"),
    (lambda: m.int_quadratic(6, -2, 3), "int_quadratic: lo (6) must be < hi (-2)"),
    (lambda: m.int_quadratic(-2 ** 63, 2 ** 63 - 1, 3), None),  # the whole 64-bit range
    (lambda: m.cat_match(0, 3, 1), None),  # no category to draw a target from
    (lambda: m.mixed_diagnostic(1, 1, 0, 2, 1), None),
])
def test_constructors_refuse_arguments_that_would_fault_later(call, message):
    with pytest.raises(ValueError) as info:
        call()
    assert type(info.value) is ValueError
    if message:
        assert str(info.value) == message


def test_empty_categorical_problems_are_fine():
    assert m.cat_match(0, 0, 1).dim() == 0
    assert m.mixed_diagnostic(0, 0, 0, 0, 0).dim() == 0


def test_bias_f0_handle():
    p = m.bias_f0(4, 7)
    assert p.bounds() == (0.0, 1.0)
    assert p.dim() == 4
    assert p.optimum() is None
    assert p.blocks() == [{"kind": "float", "lo": 0.0, "hi": 1.0, "n": 4}]


def test_mixed_diagnostic_handle():
    p = m.mixed_diagnostic(2, 1, 3, 2, 2)
    assert p.blocks() == [
        {"kind": "float", "lo": -5.0, "hi": 5.0, "n": 2},
        {"kind": "int", "lo": -5, "hi": 5, "n": 1},
        {"kind": "categorical", "k": 3, "n": 2},
        {"kind": "binary", "n": 2},
    ]
    assert p.optimum() is None
    assert p.dim() == 7
    assert len(m.mixed_diagnostic(0, 0, 0, 0, 0).blocks()) == 4


def test_from_callable_handles():
    p = m.from_callable(f, -1.0, 1.0, 0)
    assert p.dim() == 0
    assert p.optimum() is None
    with pytest.raises(ValueError, match=r"^invalid bounds: block 0: lo=1 >= hi=1$"):
        m.from_callable(f, 1.0, 1.0, 3)
    with pytest.raises(ValueError, match=r"^invalid bounds: block 0: lo=2.5 >= hi=-1$"):
        m.from_callable(f, 2.5, -1.0, 3)


# 1.7e308 written out, as the message shows it.
BIG = "17" + "0" * 307


@pytest.mark.parametrize("lo,hi,shown", [
    (math.nan, 1.0, "lo=NaN, hi=1"), (-1.0, math.nan, "lo=-1, hi=NaN"),
    (-math.inf, 1.0, "lo=-inf, hi=1"), (-1.0, math.inf, "lo=-1, hi=inf"),
    (math.nan, math.nan, "lo=NaN, hi=NaN"),
    # Finite bounds whose difference overflows.
    (-1.7e308, 1.7e308, f"lo=-{BIG}, hi={BIG}"),
], ids=["nan-lo", "nan-hi", "inf-lo", "inf-hi", "nan-both", "overflowing-width"])
def test_float_bounds_whose_width_is_not_finite_are_refused(lo, hi, shown):
    with pytest.raises(ValueError) as info:
        m.from_callable(f, lo, hi, 2)
    assert str(info.value) == f"invalid bounds: block 0: {shown}: the width hi - lo must be finite"


def test_spaced_blocks_whose_width_is_not_finite_are_refused():
    with pytest.raises(ValueError) as info:
        spaced(FLOAT55, {"type": "int", "lo": -2**63, "hi": 2**63 - 1, "n": 1},
               {"type": "float", "lo": -1.7e308, "hi": 1.7e308, "n": 3})
    assert str(info.value) == f"invalid bounds: block 2: lo=-{BIG}, hi={BIG}: the width hi - lo must be finite"
    # Wide boxes whose width is a double are accepted.
    for lo, hi in [(-1e300, 1e300), (-8.9e307, 8.9e307), (-1.7e308, 0.0)]:
        assert spaced({"type": "float", "lo": lo, "hi": hi, "n": 1}).bounds() == (lo, hi)
        assert m.from_callable(f, lo, hi, 1).bounds() == (lo, hi)


def test_from_callable_spaced_refusals():
    with pytest.raises(ValueError, match=r"^invalid space_json: "):
        m.from_callable_spaced(f, "not json")
    with pytest.raises(ValueError, match=r"^invalid bounds: block 1: lo=3 >= hi=3$"):
        spaced(FLOAT55, {"type": "int", "lo": 3, "hi": 3, "n": 1})
    with pytest.raises(ValueError, match="needs at least one category"):
        spaced({"type": "categorical", "k": 0, "n": 2})
    # The dimension is the sum of the block lengths: a point holds at most 2**40 values.
    with pytest.raises(ValueError, match=r"^invalid space: block 1: .* at most 2\^40 = 1099511627776 values$"):
        spaced({"type": "binary", "n": 2 ** 40 - 1}, {"type": "binary", "n": 2})
    assert spaced({"type": "binary", "n": 2 ** 40 - 1}, {"type": "binary", "n": 1}).dim() == 2 ** 40


def test_bounds_of_spaced_handles():
    assert spaced(FLOAT55, FLOAT55).bounds() == (-5.0, 5.0)
    with pytest.raises(ValueError, match=r"^space has non-uniform bounds across its float blocks$"):
        spaced(FLOAT55, {"type": "float", "lo": 0.0, "hi": 1.0, "n": 1}).bounds()
    with pytest.raises(ValueError, match="only defined for continuous"):
        spaced({"type": "int", "lo": 0, "hi": 3, "n": 1}, FLOAT55).bounds()
    with pytest.raises(ValueError, match="only defined for continuous"):
        spaced().bounds()
    p = spaced(FLOAT55, {"type": "int", "lo": 0, "hi": 3, "n": 3}, optimum=0.0)
    assert p.dim() == 5
    assert p.optimum() == 0.0


def test_tsp_direct_functions():
    d = m.tsp_load("berlin52")
    assert list(d) == ["name", "n_cities", "coords", "known_optimum"]
    assert d["name"] == "berlin52" and d["n_cities"] == 52
    assert d["known_optimum"] == 7542.0
    assert len(d["coords"]) == 52 and isinstance(d["coords"][0], tuple)
    text = ("NAME : tiny\nTYPE : TSP\nDIMENSION : 4\nEDGE_WEIGHT_TYPE : EUC_2D\n"
            "NODE_COORD_SECTION\n1 0 0\n2 3 0\n3 3 4\n4 0 4\nEOF\n")
    t = m.tsp_load(text)
    assert t["name"] == "tiny" and t["known_optimum"] is None
    assert t["coords"] == [(0.0, 0.0), (3.0, 0.0), (3.0, 4.0), (0.0, 4.0)]
    assert m.tsp_tour_length(text, [0, 1, 2, 3]) == 14.0
    assert m.tsp_tour_length(text, [0, 2, 1, 3]) == 18.0
    with pytest.raises(ValueError, match=r"^tour must have exactly 4 entries \(one per city\), got 3$"):
        m.tsp_tour_length(text, [0, 1, 5])
    with pytest.raises(ValueError, match=r"^tour entry 4 out of range for a 4-city instance \(expected 0..4\)$"):
        m.tsp_tour_length(text, [0, 1, 2, 4])
    with pytest.raises(ValueError, match=r"^tour entry -1 out of range"):
        m.tsp_tour_length(text, [0, 1, 2, -1])
    with pytest.raises(ValueError, match=r"^tour has a repeated city 1; not a valid permutation$"):
        m.tsp_tour_length(text, [0, 1, 1, 2])
    with pytest.raises(ValueError):
        m.tsp_load("no-such-instance")


@pytest.mark.parametrize("call,exc", [
    (lambda: m.int_quadratic(5, 5, -1), OverflowError),
    (lambda: m.mixed_diagnostic(1, 1, 0, 2, -1), OverflowError),
    (lambda: m.cat_match(0, 3, -1), OverflowError),
    (lambda: m.from_callable(f, 1.0, 1.0, -3), OverflowError),
    (lambda: m.from_callable_spaced(f, "not json", 1), TypeError),
    (lambda: m.tsp_tour_length("not a tsp", [1.5]), TypeError),
    (lambda: m.bbob("1", 1, -1), TypeError),
])
def test_every_argument_is_converted_before_any_value_is_checked(call, exc):
    with pytest.raises(exc) as info:
        call()
    assert type(info.value) is exc
