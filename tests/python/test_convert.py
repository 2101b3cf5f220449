"""Conversions between Python values and genotypes: the accepted forms and
the error table of reading a genotype value against a space. A value is read
by the engine as the one individual a Python initialiser returns, and handed
back as the genotype value a Python objective over that space receives."""

import json
import math

import numpy as np
import pytest

import movra._movra as m
from conftest import RecordingSequence

MALFORMED = "py/initializer: individual[0]: malformed value -- "


class _One:
    def __init__(self, value):
        self.value = value

    def initialize(self, n, ctx):
        return [self.value]


class _Nothing:
    def generate(self, pop, ctx):
        return []


class _Malformed(Exception):
    """The conversion's own error, as the initialiser's message names it."""

    def __init__(self, type_name, message):
        super().__init__(message)
        self.type_name = type_name


def roundtrip(space_json, value):
    seen = []

    def objective(g):
        seen.append(g)
        return 0.0

    problem = m.from_callable_spaced(objective, space_json, vectorized=False)
    try:
        m.solve_with_py_generator(_Nothing(), problem, 1, pop_size=1, initializer=_One(value))
    except ValueError as e:
        text = str(e)
        if not text.startswith(MALFORMED):
            raise
        type_name, _, message = text[len(MALFORMED):].partition(": ")
        raise _Malformed(type_name, message) from None
    return seen[0]


def space(*blocks):
    return json.dumps(list(blocks))


F3 = space({"type": "float", "lo": -5.0, "hi": 5.0, "n": 3})
TWO = space({"type": "float", "lo": -5.0, "hi": 5.0, "n": 2}, {"type": "int", "lo": -5, "hi": 5, "n": 1})
CAT3 = space({"type": "categorical", "k": 3, "n": 2})
PERM3 = space({"type": "permutation", "n": 3})
BIN2 = space({"type": "binary", "n": 2})
INT1 = space({"type": "int", "lo": -5, "hi": 5, "n": 1})


@pytest.mark.parametrize("value", [[1.0, 2.0, 3.0], (1.0, 2.0, 3.0), np.array([1.0, 2.0, 3.0]),
                                   range(1, 4), [1, 2, 3]])
def test_one_float_block_accepts_sequences(value):
    out = roundtrip(F3, value)
    assert out == [1.0, 2.0, 3.0]
    assert all(type(x) is float for x in out)


def test_typed_round_trips():
    assert roundtrip(TWO, ([1.5, -2.0], [3])) == ([1.5, -2.0], [3])
    assert roundtrip(CAT3, [0, 2]) == [0, 2]
    assert roundtrip(PERM3, (2, 0, 1)) == [2, 0, 1]
    assert roundtrip(BIN2, [True, np.True_]) == [True, True]
    assert roundtrip(INT1, [100]) == [100]  # bounds are not checked
    assert roundtrip(INT1, [np.int64(-7)]) == [-7]
    assert roundtrip(space(), ()) == ()


# (space, value, exception, exact message or None)
ERROR_TABLE = [
    (F3, ([1.0, 2.0, 3.0],), TypeError, None),
    (TWO, [[1.0, 2.0], [3]], ValueError,
     "expected a tuple of 2 per-block values for this multi-block space, got a non-tuple value"),
    (TWO, ([1.0, 2.0], [3], [4]), ValueError, "expected a tuple of 2 per-block values, got 3"),
    (space(), [], ValueError,
     "expected a tuple of 0 per-block values for this multi-block space, got a non-tuple value"),
    (F3, [1.0, "x"], TypeError, None),  # items are converted before the length is compared
    (F3, [1.0, 2.0], ValueError, "Float block: expected 3 values, got 2"),
    (F3, [1.0, math.nan, 3.0], ValueError, "Float block: non-finite value NaN (finite required)"),
    (F3, [math.inf, 0.0, 0.0], ValueError, "Float block: non-finite value inf (finite required)"),
    (F3, [0.0, 0.0, -math.inf], ValueError, "Float block: non-finite value -inf (finite required)"),
    (INT1, [1.5], TypeError, None),
    (INT1, [1, 2], ValueError, "Int block: expected 1 values, got 2"),
    (INT1, [2 ** 63], OverflowError, None),
    (CAT3, [0, 3], ValueError, "Categorical block: category index 3 out of range (valid range 0..3)"),
    (CAT3, [-1, 0], OverflowError, None),
    (CAT3, [0], ValueError, "Categorical block: expected 2 values, got 1"),
    (PERM3, [0, 2, 2], ValueError,
     "Permutation block: value 2 is not a valid permutation of 0..3 (out of range or repeated)"),
    (PERM3, [0, 1, 3], ValueError,
     "Permutation block: value 3 is not a valid permutation of 0..3 (out of range or repeated)"),
    (PERM3, [0, 1], ValueError, "Permutation block: expected 3 values, got 2"),
    (PERM3, [0, 1, 2 ** 32], OverflowError, None),
    (BIN2, [True, 1], TypeError, None),
    (BIN2, [True], ValueError, "Binary block: expected 2 values, got 1"),
    (F3, "abc", TypeError, None),  # a str is refused even with the right length
    (BIN2, "ab", TypeError, None),
    (F3, 3.0, TypeError, "'float' object cannot be converted to 'Sequence'"),
    (F3, {1.0, 2.0, 3.0}, TypeError, "'set' object cannot be converted to 'Sequence'"),
]


@pytest.mark.parametrize("space_json,value,exc,message", ERROR_TABLE)
def test_conversion_errors(space_json, value, exc, message):
    with pytest.raises(_Malformed) as info:
        roundtrip(space_json, value)
    assert info.value.type_name == exc.__name__
    if message is not None:
        assert str(info.value) == message


def test_best_point_of_two_blocks_is_not_a_genotype_value():
    # A best point is a list of per-block lists; handing it back is refused.
    best = m.solve_with_py_generator(_Nothing(), m.from_callable_spaced(lambda g: 0.0, TWO, False),
                                     20)["best_x"]
    with pytest.raises(_Malformed, match="non-tuple value"):
        roundtrip(TWO, best)


@pytest.mark.parametrize("space_json,items,exc", [
    (F3, [1.0, "x", 3.0, 4.0], TypeError),
    (INT1, [1, 2.5, 3], TypeError),
    (CAT3, [0, -1, 2], OverflowError),
    (BIN2, [True, 1, False], TypeError),
])
def test_items_after_the_first_bad_one_are_not_read(space_json, items, exc):
    seq = RecordingSequence(items)
    with pytest.raises(_Malformed) as info:
        roundtrip(space_json, seq)
    assert info.value.type_name == exc.__name__
    assert seq.read == [0, 1]
