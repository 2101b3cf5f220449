#!/usr/bin/env python3
"""Reference targets and values for the integer and categorical diagnostics.

Written from the behaviour alone: the stream model of
tests/oracle/stream_model.py (SplitMix64 key derivation, xoshiro256++ draws,
rejection sampling below n) and exact integer squares rounded once to a
double. Run it to regenerate diagnostics_cases.txt beside it.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "oracle"))
from stream_model import MASK, Stream  # noqa: E402

INT_QUADRATIC_MASTER_SEED = 20260901


def int_quadratic_target(lo, hi, dim):
    rng = Stream(INT_QUADRATIC_MASTER_SEED, [lo & MASK, hi & MASK, dim])
    span = (hi - lo + 1) & MASK
    return [lo + rng.below(span) for _ in range(dim)]


def int_quadratic_value(x, target):
    total = -0.0
    for a, t in zip(x, target):
        total += float((a - t) ** 2)
    return total


def cat_match_target(k, dim, seed):
    rng = Stream(seed, [k, dim])
    return [rng.below(k) for _ in range(dim)]


I64_MIN, I64_MAX = -(1 << 63), (1 << 63) - 1
INT_CASES = [
    (-5, 5, 3),
    (0, 1, 8),
    (-1000000, 1000000, 5),
    (I64_MIN, I64_MAX - 1, 4),
    (I64_MIN + 1, I64_MAX, 4),
    (-3, 7, 0),
]
CAT_CASES = [(1, 5, 9), (3, 10, 0), (3, 10, 1), (7, 6, 42), (4294967295, 3, 5), (0, 0, 3)]


def main():
    lines = ["# int: lo hi dim | target | value of all-lo | value of all-hi",
             "# cat: k dim seed | target"]
    for lo, hi, dim in INT_CASES:
        t = int_quadratic_target(lo, hi, dim)
        at_lo = int_quadratic_value([lo] * dim, t)
        at_hi = int_quadratic_value([hi] * dim, t)
        lines.append("int %d %d %d | %s | %r | %r" % (lo, hi, dim, " ".join(map(str, t)), at_lo, at_hi))
    for k, dim, seed in CAT_CASES:
        t = cat_match_target(k, dim, seed)
        lines.append("cat %d %d %d | %s" % (k, dim, seed, " ".join(map(str, t))))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "diagnostics_cases.txt")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
