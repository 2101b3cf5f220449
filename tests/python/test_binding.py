"""The binding layer's conversions by type, as every function reads its
arguments: scalars, None for optional arguments, sequences and rows, with
TypeError naming the argument and other errors passed unchanged."""

import numpy as np
import pytest

import movra._movra as m
from conftest import RecordingSequence

read = m._read_arguments

DEFAULTS = {"flag": False, "count": 0, "u32s": None, "rows": None, "names": None}


@pytest.mark.parametrize("kwargs,expected", [
    ({}, {}),
    ({"flag": True, "count": 2 ** 64 - 1}, {"flag": True, "count": 2 ** 64 - 1}),
    ({"flag": np.True_}, {"flag": True}),
    ({"u32s": (1, 2 ** 32 - 1)}, {"u32s": [1, 2 ** 32 - 1]}),
    ({"u32s": range(3)}, {"u32s": [0, 1, 2]}),
    ({"u32s": np.array([4, 5], dtype=np.int64)}, {"u32s": [4, 5]}),
    ({"rows": np.eye(2)}, {"rows": [[1.0, 0.0], [0.0, 1.0]]}),
    ({"rows": [(1, 2.5), [], range(2)]}, {"rows": [[1.0, 2.5], [], [0.0, 1.0]]}),
    ({"names": ["a", "b"], "u32s": None}, {"names": ["a", "b"]}),
])
def test_accepted_forms(kwargs, expected):
    out = read(**kwargs)
    assert list(out) == list(DEFAULTS)
    assert out == {**DEFAULTS, **expected}
    assert all(type(v) is float for row in out["rows"] or [] for v in row)


@pytest.mark.parametrize("kwargs,exc,pattern", [
    ({"flag": 1}, TypeError, r"^argument 'flag': "),
    ({"count": None}, TypeError, r"^argument 'count': "),  # None is no default here
    ({"count": 1.0}, TypeError, r"^argument 'count': "),
    ({"count": -1}, OverflowError, None),
    ({"u32s": "ab"}, TypeError, r"^argument 'u32s': a 'str' cannot be read as a sequence"),
    ({"u32s": 3}, TypeError, r"^argument 'u32s': 'int' object cannot be converted to 'Sequence'$"),
    ({"u32s": [1, -1]}, OverflowError, None),
    ({"u32s": [2 ** 32]}, OverflowError, None),
    ({"u32s": [1.5]}, TypeError, r"^argument 'u32s': "),
    ({"rows": [1.0, 2.0]}, TypeError,
     r"^argument 'rows': 'float' object cannot be converted to 'Sequence'$"),
    ({"rows": ["ab"]}, TypeError, r"^argument 'rows': a 'str' cannot be read as a sequence"),
    ({"rows": [[1.0, "x"]]}, TypeError, r"^argument 'rows': "),
    ({"names": ["a", 1]}, TypeError, r"^argument 'names': 'int' object cannot be converted to 'str'$"),
])
def test_refusals(kwargs, exc, pattern):
    with pytest.raises(exc) as info:
        read(**kwargs)
    assert type(info.value) is exc
    if pattern:
        assert info.match(pattern)


def test_arguments_are_converted_in_order_and_items_read_up_to_the_first_bad_one():
    seq = RecordingSequence([1, -1, 2])
    with pytest.raises(OverflowError):
        read(u32s=seq, names=3)  # u32s comes first in the signature
    assert seq.read == [0, 1]
