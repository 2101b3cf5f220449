"""Independent model of the random streams and step-size distributions.

Written from the behaviour (xoshiro256++ seeded through SplitMix64, the polar
normal, Mantegna's Levy step, Marsaglia-Tsang gamma, ...), calling the C maths
library through ctypes so the last bits of tan/sin/exp/pow/log match what the
C++ code gets from libm. Run as a script it writes dist_draws.txt, which the
C++ tests compare against bit for bit; tests/python/test_dist_law.py imports it
to check each sampler's law with KS tests.
"""
import ctypes
import ctypes.util
import math
import struct
import sys

_libm = ctypes.CDLL(ctypes.util.find_library("m"))
for _name in ("tan", "sin", "exp", "exp2", "log", "sqrt", "fabs"):
    getattr(_libm, _name).restype = ctypes.c_double
    getattr(_libm, _name).argtypes = [ctypes.c_double]
_libm.pow.restype = ctypes.c_double
_libm.pow.argtypes = [ctypes.c_double, ctypes.c_double]
_libm.copysign.restype = ctypes.c_double
_libm.copysign.argtypes = [ctypes.c_double, ctypes.c_double]

MASK = (1 << 64) - 1
G = 0x9E3779B97F4A7C15
PI = 3.141592653589793


def mix64(z):
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return z ^ (z >> 31)


def rotl(x, k):
    return ((x << k) | (x >> (64 - k))) & MASK


class Stream:
    def __init__(self, master, path=()):
        key = master
        for i in path:
            key = mix64(((key ^ (i * G & MASK)) + G) & MASK)
        self.s = [mix64((key + i * G) & MASK) for i in (1, 2, 3, 4)]
        self.draws = 0

    def u64(self):
        s = self.s
        result = (rotl((s[0] + s[3]) & MASK, 23) + s[0]) & MASK
        t = (s[1] << 17) & MASK
        s[2] ^= s[0]
        s[3] ^= s[1]
        s[1] ^= s[2]
        s[0] ^= s[3]
        s[2] ^= t
        s[3] = rotl(s[3], 45)
        self.draws += 1
        return result

    def f64(self):
        return float(self.u64() >> 11) * 2.0 ** -53


def polar(r):
    while True:
        v1 = 2.0 * r.f64() - 1.0
        v2 = 2.0 * r.f64() - 1.0
        s = v1 * v1 + v2 * v2
        if 0.0 < s < 1.0:
            return v1 * _libm.sqrt((_libm.log(s) * -2.0) / s)


def lanczos_gamma(x):
    p = [0.9999999999998099, 676.5203681218851, -1259.1392167224028, 771.3234287776531,
         -176.6150291621406, 12.507343278686905, -0.13857109526572012, 9.984369578019572e-6,
         1.5056327351493116e-7]
    if x < 0.5:
        return PI / (lanczos_gamma(1.0 - x) * _libm.sin(x * PI))
    y = x - 1.0
    a = p[0]
    for i in range(1, 9):
        a += p[i] / (y + float(i))
    t = y + 7.5
    return _libm.exp(-t) * (_libm.pow(t, y + 0.5) * 2.5066282746310002) * a


def gamma_mt(r, a):
    if a < 1.0:
        u = r.f64()
        g = gamma_mt(r, a + 1.0)
        return _libm.pow(u, 1.0 / a) * g
    d = a - 1.0 / 3.0
    c = 1.0 / _libm.sqrt(9.0 * d)
    while True:
        z = polar(r)
        v = 1.0 + c * z
        v3 = (v * v) * v
        if v3 <= 0.0:
            continue
        u = r.f64()
        if 1.0 + (z * z) * (z * z) * (-0.0331) > u:
            return d * v3
        if (_libm.log(v3) + (1.0 - v3)) * d + (z * 0.5) * z > _libm.log(u):
            return d * v3


def sample(kind, params, r):
    if kind == "uniform":
        return r.f64()
    if kind == "gaussian":
        mean, sigma = params
        return mean + sigma * polar(r)
    if kind == "cauchy":
        loc, scale = params
        return _libm.tan((r.f64() - 0.5) * PI) * scale + loc
    if kind == "levy":
        (alpha,) = params
        g1 = lanczos_gamma(1.0 + alpha)
        g2 = lanczos_gamma((1.0 + alpha) * 0.5)
        z1 = polar(r)
        z2 = polar(r)
        su = _libm.pow(_libm.sin((PI * alpha) * 0.5) * g1
                       / (_libm.exp2((alpha - 1.0) * 0.5) * (g2 * alpha)), 1.0 / alpha)
        return (z1 * su) / _libm.pow(_libm.fabs(z2), 1.0 / alpha)
    if kind == "student_t":
        (nu,) = params
        z = polar(r)
        g = gamma_mt(r, 0.5 * nu)
        return z / _libm.sqrt((g + g) / nu)
    if kind == "laplace":
        loc, scale = params
        l = r.f64() - 0.5
        b = _libm.copysign(1.0, l) * scale
        return loc - _libm.log(1.0 - 2.0 * _libm.fabs(l)) * b
    raise ValueError(kind)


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
