"""Reference eigen-decompositions of random symmetric matrices by numpy.linalg.eigh.

Run as a script it writes linalg_eigh_cases.txt beside itself. Each case is
a line "case NAME N", then N lines "a ..." (the rows of the matrix), one line
"values ..." (ascending eigenvalues) and N lines "vector ..." (eigenvector m
on line m, sign as numpy gives it). Reals are written in C99 hexadecimal form
(float.hex), so the matrix read back is the matrix numpy decomposed.

Two kinds of matrices: plain symmetric ones, (G + G^T) / 2 for a standard
normal G, and covariance-like ones, Q diag(10^u) Q^T with a random rotation Q
and u uniform in [-3, 3] (condition numbers up to about 1e6), as CMA-ES meets
them. Every case keeps its eigenvalues at least 1e-6 (relative to the
largest) apart, so that its eigenvectors are well defined up to sign; the
test scales its tolerance for each eigenvector by the gap to its nearest
neighbour.
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def separated(values):
    scale = np.max(np.abs(values))
    return np.min(np.diff(np.sort(values))) >= 1e-6 * scale


def plain(rng, n):
    while True:
        g = rng.standard_normal((n, n))
        a = (g + g.T) / 2.0
        if separated(np.linalg.eigvalsh(a)):
            return a


def covariance(rng, n):
    while True:
        q, _ = np.linalg.qr(rng.standard_normal((n, n)))
        d = 10.0 ** rng.uniform(-3.0, 3.0, n)
        a = (q * d) @ q.T
        a = (a + a.T) / 2.0  # exactly symmetric
        if separated(np.linalg.eigvalsh(a)):
            return a


def main():
    rng = np.random.default_rng(20240611)
    lines = []
    for kind, make in (("plain", plain), ("covariance", covariance)):
        for n in (2, 3, 4, 5, 7, 10, 16, 25, 40):
            a = make(rng, n)
            assert np.array_equal(a, a.T)
            w, v = np.linalg.eigh(a)
            lines.append(f"case {kind}{n} {n}")
            for row in a:
                lines.append("a " + " ".join(float(x).hex() for x in row))
            lines.append("values " + " ".join(float(x).hex() for x in w))
            for m in range(n):
                lines.append("vector " + " ".join(float(x).hex() for x in v[:, m]))
    with open(os.path.join(HERE, "linalg_eigh_cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
