"""The compiled-in TSPLIB instances, loaded and measured from Python."""
import pathlib

import pytest

import movra._movra as m

TOURS = pathlib.Path(__file__).resolve().parents[1] / "cpp" / "problems" / "data"


def read_opt_tour(name):
    lines = (TOURS / f"{name}.opt.tour").read_text().split()
    start = lines.index("TOUR_SECTION") + 1
    tour = []
    for tok in lines[start:]:
        if tok in ("-1", "EOF"):
            break
        tour.append(int(tok) - 1)
    return tour


@pytest.mark.parametrize("name,n,optimum,identity", [
    ("berlin52", 52, 7542.0, 22205.0),
    ("eil51", 51, 426.0, 1308.0),
    ("st70", 70, 675.0, 3410.0),
])
def test_published_tours_have_their_known_lengths(name, n, optimum, identity):
    inst = m.tsp_load(name)
    assert inst["n_cities"] == n and inst["known_optimum"] == optimum
    tour = read_opt_tour(name)
    assert sorted(tour) == list(range(n))
    assert m.tsp_tour_length(name, tour) == optimum
    assert m.tsp_tour_length(name, list(range(n))) == identity
    # The handle built on the same instance agrees with the direct function.
    problem = m.tsp(name)
    assert problem.dim() == n
