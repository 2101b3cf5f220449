#!/usr/bin/env python3
"""pymoo's NSGA-II on ZDT1 (30 variables), the reference the C++ run is held
to: population 100, 25,000 evaluations, SBX with probability 0.9 and index
20, polynomial mutation with index 20 and probability 1/30 per variable of
every offspring, no duplicate elimination (our run keeps duplicates too).
The hypervolume of each run's non-dominated set is taken against the
reference point (1.1, 1.1) by pymoo's indicator. Writes nsga2_hv.txt: one
line per seed, then the median.
"""
import os
import statistics

from pymoo.algorithms.moo.nsga2 import NSGA2
from pymoo.indicators.hv import HV
from pymoo.operators.crossover.sbx import SBX
from pymoo.operators.mutation.pm import PM
from pymoo.optimize import minimize
from pymoo.problems import get_problem

HERE = os.path.dirname(os.path.abspath(__file__))
REF = (1.1, 1.1)


def run(seed):
    algorithm = NSGA2(pop_size=100, crossover=SBX(prob=0.9, eta=20), mutation=PM(eta=20, prob=1.0, prob_var=1.0 / 30),
                      eliminate_duplicates=False)
    res = minimize(get_problem("zdt1", n_var=30), algorithm, ("n_eval", 25000), seed=seed, verbose=False)
    return float(HV(ref_point=REF)(res.F))


def main():
    values = [run(seed) for seed in range(1, 6)]
    with open(os.path.join(HERE, "nsga2_hv.txt"), "w") as f:
        f.write("# hypervolume (reference point 1.1 1.1) of pymoo's NSGA-II on ZDT1, one seed per line\n")
        for seed, v in enumerate(values, start=1):
            f.write("seed %d %.17g\n" % (seed, v))
        f.write("median %.17g\n" % statistics.median(values))


if __name__ == "__main__":
    main()
