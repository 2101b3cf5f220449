"""Reference values for the indicator tests (tests/cpp/stats/test_indicators.cpp).

moocore (an independent C implementation) gives the hypervolume and the IGD
of random fronts in 1 to 5 objectives: some rows mutually non-dominated
(points of a sphere's positive orthant), some dominated, some repeated, some
on or beyond the reference point.

One case a line: kind, m, row count n, reference-row count (IGD) or 0,
then the reference point (HV) or nothing, the rows, the reference rows, and
the expected value; all reals in C99 hexadecimal form.

Run: python3 indicators_oracle.py [out_path]
"""
import os
import sys

import moocore
import numpy as np


def front(rng, n, m):
    x = np.abs(rng.normal(size=(n, m)))
    x /= np.linalg.norm(x, axis=1, keepdims=True)
    x[: n // 4] += rng.uniform(0.0, 0.3, size=(n // 4, m))  # dominated rows
    if n > 3:
        x[-1] = x[0]  # a repeated row
    return rng.permutation(x)


def hexes(values):
    return " ".join(float(v).hex() for v in np.ravel(values))


def main(out):
    rng = np.random.default_rng(20240611)
    lines = ["# written by indicators_oracle.py; kind m n n_ref ref rows reference-rows expected"]
    for m in (1, 2, 3, 4, 5):
        for n in (1, 7, 40) if m < 5 else (1, 7, 25):
            x = front(rng, n, m)
            ref = np.full(m, 1.1)
            if n > 2:
                x[1, 0] = 1.1  # on the reference point: adds nothing
            hv = moocore.hypervolume(x, ref=ref)
            lines.append(f"hv {m} {n} 0 {hexes(ref)} {hexes(x)} {float(hv).hex()}")
    for m in (1, 2, 3, 5):
        for n, n_ref in ((1, 5), (30, 50)):
            x = front(rng, n, m)
            r = front(rng, n_ref, m) * 0.9
            value = moocore.igd(x, ref=r)
            lines.append(f"igd {m} {n} {n_ref} {hexes(x)} {hexes(r)} {float(value).hex()}")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "indicators_oracle.txt"))
