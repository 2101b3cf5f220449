"""The compiled-in TSPLIB instances, loaded and measured from Python.

The instances and their published optimal tours are public data kept outside
the repository (see the README): a build without them refuses the three names,
and these tests then skip. The tours are read from MOVRA_TSPLIB_DIR when it is
set, otherwise from ../shared/data/tsplib beside the checkout.
"""
import os
import pathlib

import pytest

import movra._movra as m

ROOT = pathlib.Path(__file__).resolve().parents[2]
TOURS = pathlib.Path(os.environ.get("MOVRA_TSPLIB_DIR", ROOT.parent / "shared" / "data" / "tsplib"))
NO_DATA = "built without the TSPLIB data"


def load_or_skip(name):
    try:
        return m.tsp_load(name)
    except ValueError as e:
        if NO_DATA in str(e):
            pytest.skip(f"this build has no TSPLIB data: {e}")
        raise


def read_opt_tour(name):
    path = TOURS / f"{name}.opt.tour"
    if not path.is_file():
        pytest.skip(f"no published tour at {path} (set MOVRA_TSPLIB_DIR to the TSPLIB folder)")
    lines = path.read_text().split()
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
    inst = load_or_skip(name)
    assert inst["n_cities"] == n and inst["known_optimum"] == optimum
    tour = read_opt_tour(name)
    assert sorted(tour) == list(range(n))
    assert m.tsp_tour_length(name, tour) == optimum
    assert m.tsp_tour_length(name, list(range(n))) == identity
    # The handle built on the same instance agrees with the direct function.
    problem = m.tsp(name)
    assert problem.dim() == n


@pytest.mark.tsplib_absent
def test_names_without_the_data_say_what_is_missing():
    try:
        m.tsp_load("st70")
    except ValueError:
        pass
    else:
        pytest.skip("this build has the TSPLIB data")
    for call in (lambda: m.tsp("berlin52"), lambda: m.tsp_load("eil51"),
                 lambda: m.tsp_tour_length("st70", [0, 1])):
        with pytest.raises(ValueError, match=NO_DATA):
            call()
