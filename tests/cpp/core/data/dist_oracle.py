"""Reference draws of the step-size distributions.

The stream and sampler model lives in tests/oracle/stream_model.py (written
from the behaviour: xoshiro256++ seeded through SplitMix64, the polar normal,
Mantegna's Levy step, Marsaglia-Tsang gamma, ..., with libm called through
ctypes). Run as a script this writes dist_draws.txt, which the C++ tests
compare against bit for bit; tests/python/test_dist_law.py imports it to check
each sampler's law with KS tests.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "oracle"))
from stream_model import MASK, Stream, gamma_variate, polar, sample  # noqa: E402,F401


# (label, kind, params, master seed, path); the C++ test builds the same cases.
CASES = [
    ("uniform", "uniform", (), 1, (10,)),
    ("gaussian", "gaussian", (0.5, 2.0), 2, (20,)),
    ("cauchy", "cauchy", (-1.0, 0.5), 3, (30,)),
    ("levy15", "levy", (1.5,), 4, (40,)),
    ("levy1", "levy", (1.0,), 5, (41,)),
    ("student3", "student_t", (3.0,), 6, (60,)),
    ("student05", "student_t", (0.5,), 7, (61,)),
    ("laplace", "laplace", (2.0, 3.0), 8, (80,)),
]
N = 10_000


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def fnv1a(values):
    h = 0xCBF29CE484222325
    for v in values:
        b = bits(v)
        for i in range(8):
            h ^= (b >> (8 * i)) & 0xFF
            h = (h * 0x100000001B3) & MASK
    return h


def draws(case, n=N):
    _, kind, params, seed, path = case
    r = Stream(seed, path)
    out = [sample(kind, params, r) for _ in range(n)]
    return out, r.draws


def main(path):
    with open(path, "w") as f:
        f.write("# label raw_draws fnv1a first_values... (hex bit patterns)\n")
        for case in CASES:
            out, used = draws(case)
            first = " ".join(f"{bits(v):016x}" for v in out[:8])
            f.write(f"{case[0]} {used} {fnv1a(out):016x} {first}\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "dist_draws.txt")
