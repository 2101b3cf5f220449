"""Conversions between Python values and genotypes: the accepted forms and
the error table of reading a genotype value against a space."""

import json
import math

import numpy as np
import pytest

import movra._movra as m
from conftest import RecordingSequence

roundtrip = m._genotype_roundtrip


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
    with pytest.raises(exc) as info:
        roundtrip(space_json, value)
    assert type(info.value) is exc
    if message is not None:
        assert str(info.value) == message


def test_best_point_of_two_blocks_is_not_a_genotype_value():
    # A best point is a list of per-block lists; handing it back is refused.
    with pytest.raises(ValueError, match="non-tuple value"):
        roundtrip(TWO, [[1.0, 2.0], [3]])


@pytest.mark.parametrize("space_json,items,exc", [
    (F3, [1.0, "x", 3.0, 4.0], TypeError),
    (INT1, [1, 2.5, 3], TypeError),
    (CAT3, [0, -1, 2], OverflowError),
    (BIN2, [True, 1, False], TypeError),
])
def test_items_after_the_first_bad_one_are_not_read(space_json, items, exc):
    seq = RecordingSequence(items)
    with pytest.raises(exc):
        roundtrip(space_json, seq)
    assert seq.read == [0, 1]
