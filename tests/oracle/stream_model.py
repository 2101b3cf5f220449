"""Independent model of the random streams, shared by the oracle scripts.

Written from the behaviour alone: keys derived through SplitMix64, xoshiro256++
draws, the [0, 1) real made of the top 53 bits, rejection sampling below n,
the Fisher-Yates shuffle, the polar normal and the step-size distributions
(Cauchy, Mantegna's Levy step, Student's t through Marsaglia-Tsang gamma,
Laplace). The C maths library is called through ctypes so the last bits of
tan/sin/exp/pow/log match what the C++ code gets from libm.

The oracle scripts beside the C++ tests (tests/cpp/<folder>/data/*_oracle.py)
import this module by putting this folder on sys.path relative to their own
file, so they run from any working directory.
"""
import ctypes
import ctypes.util
import math

libm = ctypes.CDLL(ctypes.util.find_library("m"))
for _name in ("tan", "sin", "exp", "exp2", "log", "sqrt", "fabs"):
    getattr(libm, _name).restype = ctypes.c_double
    getattr(libm, _name).argtypes = [ctypes.c_double]
for _name in ("pow", "copysign"):
    getattr(libm, _name).restype = ctypes.c_double
    getattr(libm, _name).argtypes = [ctypes.c_double, ctypes.c_double]

MASK = (1 << 64) - 1
GOLDEN = 0x9E3779B97F4A7C15
PI = 3.141592653589793


# ---------------------------------------------------------------- streams
def mix64(z):
    """SplitMix64's output function (of z taken modulo 2^64)."""
    z &= MASK
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return z ^ (z >> 31)


def derive(key, ident):
    """The key of the child stream `ident` (taken modulo 2^64) of `key`."""
    return mix64(((key ^ (((ident & MASK) * GOLDEN) & MASK)) + GOLDEN) & MASK)


def rotl(x, k):
    return ((x << k) | (x >> (64 - k))) & MASK


class Stream:
    """The xoshiro256++ stream of a master seed and a path of identifiers.

    `draws` counts the raw 64-bit draws taken so far.
    """

    def __init__(self, master, path=()):
        key = master & MASK
        for ident in path:
            key = derive(key, ident)
        self.key = key
        self.s = [mix64(key + i * GOLDEN) for i in (1, 2, 3, 4)]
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

    def below(self, n):
        """Uniform in [0, n), by rejection of the draws past the last whole zone."""
        assert n > 0
        zone = MASK - (MASK % n)
        while True:
            x = self.u64()
            if x < zone:
                return x % n


def shuffle(n, rng):
    """The permutation 0..n-1 shuffled by Fisher-Yates from the top down."""
    p = list(range(n))
    for i in range(n - 1, 0, -1):
        j = rng.below(i + 1)
        p[i], p[j] = p[j], p[i]
    return p


# ---------------------------------------------------------- distributions
def polar(rng):
    """A standard normal by the polar method; a rejected pair is discarded whole."""
    while True:
        v1 = 2.0 * rng.f64() - 1.0
        v2 = 2.0 * rng.f64() - 1.0
        s = v1 * v1 + v2 * v2
        if 0.0 < s < 1.0:
            return v1 * libm.sqrt((libm.log(s) * -2.0) / s)


LANCZOS = [0.9999999999998099, 676.5203681218851, -1259.1392167224028,
           771.3234287776531, -176.6150291621406, 12.507343278686905,
           -0.13857109526572012, 9.984369578019572e-6, 1.5056327351493116e-7]


def lanczos_gamma(x):
    """The gamma function (Lanczos, g = 7, reflection below 1/2)."""
    if x < 0.5:
        return PI / (lanczos_gamma(1.0 - x) * libm.sin(x * PI))
    y = x - 1.0
    acc = LANCZOS[0]
    for i in range(1, 9):
        acc += LANCZOS[i] / (y + float(i))
    t = y + 7.5
    return libm.exp(-t) * (libm.pow(t, y + 0.5) * 2.5066282746310002) * acc


def gamma_variate(rng, a):
    """A Gamma(a, 1) variate by Marsaglia-Tsang (boosted by u^(1/a) below 1)."""
    if a < 1.0:
        u = rng.f64()
        g = gamma_variate(rng, a + 1.0)
        return libm.pow(u, 1.0 / a) * g
    d = a - 1.0 / 3.0
    c = 1.0 / libm.sqrt(9.0 * d)
    while True:
        z = polar(rng)
        v = 1.0 + c * z
        v3 = (v * v) * v
        if v3 <= 0.0:
            continue
        u = rng.f64()
        if 1.0 + (z * z) * (z * z) * (-0.0331) > u:
            return d * v3
        if (libm.log(v3) + (1.0 - v3)) * d + (z * 0.5) * z > libm.log(u):
            return d * v3


def sample(kind, params, rng):
    """One draw of a step-size distribution.

    params: uniform (), gaussian (mean, sigma), cauchy (loc, scale),
    levy (alpha,), student_t (nu,), laplace (loc, scale).
    """
    if kind == "uniform":
        return rng.f64()
    if kind == "gaussian":
        mean, sigma = params
        return mean + sigma * polar(rng)
    if kind == "cauchy":
        loc, scale = params
        return libm.tan((rng.f64() - 0.5) * PI) * scale + loc
    if kind == "levy":
        (alpha,) = params
        g1 = lanczos_gamma(1.0 + alpha)
        g2 = lanczos_gamma((1.0 + alpha) * 0.5)
        z1 = polar(rng)
        z2 = polar(rng)
        su = libm.pow(libm.sin((PI * alpha) * 0.5) * g1
                      / (libm.exp2((alpha - 1.0) * 0.5) * (g2 * alpha)), 1.0 / alpha)
        return (z1 * su) / libm.pow(abs(z2), 1.0 / alpha)
    if kind == "student_t":
        (nu,) = params
        z = polar(rng)
        g = gamma_variate(rng, 0.5 * nu)
        return z / libm.sqrt((g + g) / nu)
    if kind == "laplace":
        loc, scale = params
        l = rng.f64() - 0.5
        b = math.copysign(1.0, l) * scale
        return loc - libm.log(1.0 - 2.0 * abs(l)) * b
    raise ValueError(kind)


# ----------------------------------------------------------------- output
def hex_real(x):
    """A real in C99 hexadecimal form (nan and inf written as such)."""
    return float(x).hex()
