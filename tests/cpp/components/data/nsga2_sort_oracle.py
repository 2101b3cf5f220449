#!/usr/bin/env python3
"""Non-dominated fronts from pymoo, the oracle of the NSGA-II sort.

pymoo's fast_non_dominated_sort is the classic counting sort: front 0 in
index order, every later front in the order its members' counters reach zero,
which is the order our sort lists them in. Its ranks are also checked against
pymoo's default NonDominatedSorting (moocore's pareto_rank). Sets of 1 to 300
rows with two to five objectives; integer values from a few levels give many
ties and duplicate rows, real values give few. Writes nsga2_sort_cases.txt:
    case <n> <m>
    <m values per row, n lines>
    fronts <front>; <front>; ...   (member indices, in pymoo's order)
"""
import os

import numpy as np
from pymoo.util.dominator import Dominator
from pymoo.util.nds.fast_non_dominated_sort import fast_non_dominated_sort
from pymoo.util.nds.non_dominated_sorting import NonDominatedSorting

HERE = os.path.dirname(os.path.abspath(__file__))


def cases(rng):
    for n, m, levels in [(1, 2, 3), (2, 2, 1), (7, 2, 3), (20, 2, 4), (60, 3, 3), (100, 2, 6), (150, 4, 3),
                         (300, 2, 20), (200, 3, 5), (120, 5, 2)]:
        yield rng.integers(0, levels, size=(n, m)).astype(float)
    for n, m in [(50, 2), (200, 3), (300, 2)]:
        yield rng.random((n, m))


def main():
    rng = np.random.default_rng(9)
    lines = []
    for F in cases(rng):
        fronts = fast_non_dominated_sort(F, dominator=Dominator())
        rank_fronts = NonDominatedSorting().do(F)
        assert [sorted(f) for f in fronts] == [sorted(f.tolist()) for f in rank_fronts]
        lines.append("case %d %d" % F.shape)
        lines += [" ".join("%.17g" % v for v in row) for row in F]
        lines.append("fronts " + "; ".join(" ".join(str(i) for i in f) for f in fronts))
    with open(os.path.join(HERE, "nsga2_sort_cases.txt"), "w") as f:
        f.write("# made by nsga2_sort_oracle.py from pymoo's non-dominated sorting\n")
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
