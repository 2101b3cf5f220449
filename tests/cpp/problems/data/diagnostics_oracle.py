#!/usr/bin/env python3
"""Reference targets and values for the integer and categorical diagnostics.

Written from the behaviour alone: SplitMix64 key derivation, xoshiro256++
draws, rejection sampling below n, and exact integer squares rounded once to
a double. Run it to regenerate diagnostics_cases.txt beside it.
"""
import os

MASK = (1 << 64) - 1
G = 0x9E3779B97F4A7C15
M1 = 0xBF58476D1CE4E5B9
M2 = 0x94D049BB133111EB
INT_QUADRATIC_MASTER_SEED = 20260901


def mix64(z):
    z = ((z ^ (z >> 30)) * M1) & MASK
    z = ((z ^ (z >> 27)) * M2) & MASK
    return z ^ (z >> 31)


def derive(key, ident):
    return mix64(((key ^ ((ident * G) & MASK)) + G) & MASK)


def rotl(x, k):
    return ((x << k) | (x >> (64 - k))) & MASK


class Stream:
    def __init__(self, master, path):
        key = master
        for ident in path:
            key = derive(key, ident & MASK)
        self.s = [mix64((key + i * G) & MASK) for i in range(1, 5)]

    def next_u64(self):
        s = self.s
        result = (rotl((s[0] + s[3]) & MASK, 23) + s[0]) & MASK
        t = (s[1] << 17) & MASK
        s[2] ^= s[0]
        s[3] ^= s[1]
        s[1] ^= s[2]
        s[0] ^= s[3]
        s[2] ^= t
        s[3] = rotl(s[3], 45)
        return result

    def next_below(self, n):
        assert n > 0
        zone = MASK - (MASK % n)
        while True:
            x = self.next_u64()
            if x < zone:
                return x % n


def int_quadratic_target(lo, hi, dim):
    rng = Stream(INT_QUADRATIC_MASTER_SEED, [lo & MASK, hi & MASK, dim])
    span = (hi - lo + 1) & MASK
    return [lo + rng.next_below(span) for _ in range(dim)]


def int_quadratic_value(x, target):
    total = -0.0
    for a, t in zip(x, target):
        total += float((a - t) ** 2)
    return total


def cat_match_target(k, dim, seed):
    rng = Stream(seed, [k, dim])
    return [rng.next_below(k) for _ in range(dim)]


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
