"""The genetic algorithm of every block kind, run from Python on the
problem of its kind, and the compound generator on the mixed problem."""
import pytest

import movra._movra as m
from conftest import make_spec


def ga(kind, budget, pop_size=30, init="init/uniform", target=None, **params):
    return make_spec({"kind": kind, **params}, pop_size=pop_size, budget=budget, init=init,
                     target=target)


@pytest.mark.parametrize("spec,problem,reach", [
    (ga("gen/ga-bin", 4000, target=0.0), lambda: m.onemax(32), 0.0),
    (ga("gen/ga-int", 6000, target=0.0), lambda: m.int_quadratic(-20, 20, 6), 0.0),
    (ga("gen/ga-cat", 6000, target=0.0), lambda: m.cat_match(5, 12, 3), 0.0),
    # berlin52's optimum is 7542; a short GA run with order crossover gets
    # well below the ~30,000 of a random tour.
    (ga("gen/ga-perm", 20000, pop_size=60, init="init/perm-random"), lambda: m.tsp("berlin52"),
     16000.0),
])
def test_each_block_kind_solves_its_problem(spec, problem, reach):
    p = problem()
    r = m.solve(spec, p, master_seed=5)
    assert r["best_f"] <= reach
    # The same call gives the same run, bit for bit.
    assert m.solve(spec, p, master_seed=5) == r


def test_compound_generator_on_the_mixed_problem():
    p = m.mixed_diagnostic(2, 2, 3, 2, 4)
    compound = {"kind": "gen/compound", "blocks": [
        {"kind": "gen/ga-real"}, {"kind": "gen/ga-int"}, {"kind": "gen/ga-cat"},
        {"kind": "gen/ga-bin"}]}
    spec = make_spec(compound, pop_size=30, budget=8000)
    r = m.solve(spec, p, master_seed=2)
    floor = -5.0 * 2 - 5.0 * 2
    assert floor <= r["best_f"] <= floor + 1.0
    floats, ints, cats, bits = r["best_x"]
    assert len(floats) == 2 and all(isinstance(x, float) for x in floats)
    assert len(ints) == 2 and all(type(x) is int for x in ints)
    assert len(cats) == 2 and all(type(x) is int and 0 <= x < 3 for x in cats)
    assert len(bits) == 4 and all(type(x) is bool for x in bits)


def test_a_generator_refuses_a_space_of_another_kind():
    with pytest.raises(ValueError, match=r"^component `gen/ga-bin` does not support block type `int`$"):
        m.solve(ga("gen/ga-bin", 100), m.int_quadratic(0, 5, 3))
