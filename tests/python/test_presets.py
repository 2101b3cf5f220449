"""The preset functions: the spec text each writes (layout, key order, number
kinds), the sizes they derive, the step distribution of the evolution
strategy by name, their argument errors and documentation, and a run of
every preset through solve on a problem of its kind."""

import json
import pydoc

import pytest

import movra
import movra._movra as m
from conftest import what_help_shows

P = movra.presets
B = 500


# ---- the specs ----------------------------------------------------------------------

def comp(kind, **params):
    return {"kind": kind, **params}


ONE_TO_ONE = comp("replace/one-to-one-greedy")
MU_PLUS_LAMBDA = comp("replace/mu-plus-lambda")
GENERATIONAL = comp("replace/generational")


def spec(name, pop_size, *stages, init="init/uniform", restart=None):
    """The spec a preset writes; each stage is (generator, replacer[, adapter])."""
    out = {
        "name": name, "pop_size": pop_size, "init": comp(init), "boundary": comp("boundary/clamp"),
        "stages": [dict(zip(("generator", "replacer", "adapter"), s)) for s in stages],
        "termination": {"budget": B, "target": None},
    }
    if restart:
        out["restart"] = restart
    return out


def plain(name, generator, replacer):
    return spec(name, 30, (comp(generator), replacer))


# Every preset: the call and the spec it writes. Integers are ints, reals are
# floats: the comparison below tells 2 from 2.0.
CASES = {
    "de_rand_1": ((30, B), spec("de/rand/1/bin", 30, (
        comp("gen/de", strategy="rand1", f=0.5, cr=0.9), ONE_TO_ONE))),
    "de_best_1": ((30, B), spec("de/best/1/bin", 30, (
        comp("gen/de", strategy="best1", f=0.5, cr=0.9), ONE_TO_ONE))),
    "jde": ((30, B), spec("de/jde", 30, (
        comp("gen/de-jde", f_lower=0.1, f_upper=0.9, tau1=0.1, tau2=0.1), ONE_TO_ONE,
        comp("adapter/jde-commit")))),
    "shade": ((30, B), spec("de/shade", 30, (
        comp("gen/de-shade", h=6, p=0.11), comp("replace/shade"), comp("adapter/shade-history")))),
    "lshade": ((10, B), spec("de/l-shade", 180, (
        comp("gen/de-shade", h=6, p=0.11), comp("replace/shade"),
        comp("adapter/shade-lshade", n_init=180, n_min=4)))),
    "cmaes": ((30, B), spec("cma-es", 30, (comp("gen/cma"), comp("replace/cma-update")))),
    "cmaes_ipop": ((10, B), spec("cma-es/ipop", 10, (comp("gen/cma"), comp("replace/cma-update")),
                                 restart=comp("restart/stagnation", patience=2000, sizing="ipop",
                                              factor=2.0, max_pop=512))),
    "nelder_mead": ((5, B), spec("nelder-mead", 6, (
        comp("gen/nelder-mead"), comp("replace/nelder-mead")))),
    "sa": ((B,), spec("sa/metropolis-geometric", 1, (
        comp("gen/step", dist={"kind": "gaussian", "mean": 0.0, "sigma": 0.5}, rate=1.0),
        comp("replace/metropolis", t0=1.0, alpha=0.999)))),
    "es_mu_plus_lambda": ((30, B), spec("es/mu+lambda", 30, (
        comp("gen/step", dist={"kind": "gaussian", "mean": 0.0, "sigma": 0.5}, rate=1.0),
        MU_PLUS_LAMBDA))),
    "random_search": ((30, B), plain("random-search", "gen/uniform-resample", MU_PLUS_LAMBDA)),
    "ga_real": ((30, B), spec("ga/real-sbx", 30, (
        comp("gen/ga-real", tournament_k=2, pc=0.9, eta_c=15.0, eta_m=20.0), MU_PLUS_LAMBDA))),
    "ga_int": ((30, B), spec("ga-int", 30, (
        comp("gen/ga-int", tournament_k=2, p_c=0.9, eta_c=15.0, eta_m=20.0), MU_PLUS_LAMBDA))),
    "ga_bin": ((30, B), spec("ga-bin", 30, (
        comp("gen/ga-bin", tournament_k=2, p_c=0.9), MU_PLUS_LAMBDA))),
    "ga_cat": ((30, B), spec("ga-cat", 30, (comp("gen/ga-cat", tournament_k=2), MU_PLUS_LAMBDA))),
    "ga_perm": ((30, B), spec("ga-perm", 30, (
        comp("gen/ga-perm", tournament_k=2, pc=0.8), MU_PLUS_LAMBDA), init="init/perm-random")),
    "pso": ((30, B), spec("pso/clerc-kennedy", 30, (
        comp("gen/pso", w=0.7298, c1=1.49618, c2=1.49618), comp("replace/pso-commit")))),
    "tlbo": ((30, B), spec("tlbo", 30, (comp("gen/tlbo-teacher"), ONE_TO_ONE),
                           (comp("gen/tlbo-learner"), ONE_TO_ONE))),
    "cuckoo_search": ((30, B), spec("cuckoo-search", 30, (
        comp("gen/cuckoo_levy"), ONE_TO_ONE, comp("adapter/abandon-worst-fraction")))),
    "abc": ((30, B), spec("abc", 30, (
        comp("gen/abc-employed"), comp("replace/abc-trial-greedy"),
        comp("adapter/abc-onlooker-scout")))),
    "mfo": ((30, B), spec("mfo", 30, (
        comp("gen/mfo"), GENERATIONAL, comp("adapter/mfo-flame-update")))),
    "harmony_search": ((30, B), plain("harmony", "gen/hs", comp("replace/worst-if-better"))),
    "alo": ((30, B), plain("alo", "gen/alo", MU_PLUS_LAMBDA)),
    "bat": ((30, B), plain("bat", "gen/ba", comp("replace/bat-loudness-greedy"))),
    "fpa": ((30, B), plain("fpa", "gen/fpa", ONE_TO_ONE)),
    "jaya": ((30, B), plain("jaya", "gen/jaya", ONE_TO_ONE)),
    "goa": ((30, B), plain("goa", "gen/goa", GENERATIONAL)),
    "gsa": ((30, B), plain("gsa", "gen/gsa", GENERATIONAL)),
    "gwo": ((30, B), plain("gwo", "gen/gwo", GENERATIONAL)),
    "hho": ((30, B), plain("hho", "gen/hho", GENERATIONAL)),
    "sca": ((30, B), plain("sca", "gen/sca", GENERATIONAL)),
    "ssa": ((30, B), plain("ssa", "gen/ssa", GENERATIONAL)),
    "woa": ((30, B), plain("woa", "gen/woa", GENERATIONAL)),
    "firefly": ((30, B), plain("firefly", "gen/fa", GENERATIONAL)),
}


def typed(v):
    """A JSON value with each number tagged by its kind, so that 2 != 2.0."""
    if isinstance(v, dict):
        return {k: typed(x) for k, x in v.items()}
    if isinstance(v, list):
        return [typed(x) for x in v]
    if isinstance(v, (bool, int, float)):
        return (type(v).__name__, v)
    return v


def component_objects(s):
    yield s["init"]
    yield s["boundary"]
    for stage in s["stages"]:
        yield from stage.values()
    if "restart" in s:
        yield s["restart"]


def test_every_preset_is_covered():
    assert sorted(CASES) == sorted(P.__all__)
    assert len(CASES) == 34


@pytest.mark.parametrize("name", sorted(CASES))
def test_each_preset_writes_its_spec(name):
    args, expected = CASES[name]
    text = getattr(P, name)(*args)
    assert isinstance(text, str)
    got = json.loads(text)
    assert typed(got) == typed(expected)
    # Pretty-printed with two spaces, spec fields in their order, each
    # component's "kind" first and its parameters sorted.
    assert text == json.dumps(got, indent=2)
    top = ["name", "pop_size", "init", "boundary", "stages", "termination"]
    assert list(got) == top + (["restart"] if "restart" in got else [])
    for c in component_objects(got):
        assert list(c) == ["kind"] + sorted(k for k in c if k != "kind")
    assert list(got["termination"]) == ["budget", "target"]
    # Pure: the same arguments give the same text.
    assert getattr(P, name)(*args) == text


CMAES_IPOP_TEXT = """{
  "name": "cma-es/ipop",
  "pop_size": 10,
  "init": {
    "kind": "init/uniform"
  },
  "boundary": {
    "kind": "boundary/clamp"
  },
  "stages": [
    {
      "generator": {
        "kind": "gen/cma"
      },
      "replacer": {
        "kind": "replace/cma-update"
      }
    }
  ],
  "termination": {
    "budget": 20000,
    "target": null
  },
  "restart": {
    "kind": "restart/stagnation",
    "factor": 2.0,
    "max_pop": 512,
    "patience": 2000,
    "sizing": "ipop"
  }
}"""


def test_cmaes_ipop_text_byte_for_byte():
    assert P.cmaes_ipop(10, 20000) == CMAES_IPOP_TEXT


def test_de_rand_1_writes_its_generator_keys_sorted_after_kind():
    text = P.de_rand_1(50, 10000)
    assert ('"generator": {\n        "kind": "gen/de",\n        "cr": 0.9,\n        "f": 0.5,\n'
            '        "strategy": "rand1"\n      }') in text
    assert '"budget": 10000,\n    "target": null' in text


def pop_size(text):
    return json.loads(text)["pop_size"]


def test_sizes_derived_from_the_dimension():
    assert pop_size(P.lshade(10, 1)) == 180
    assert pop_size(P.nelder_mead(10, 1)) == 11
    assert [pop_size(P.cmaes_ipop(d, 1)) for d in (0, 1, 2, 3, 5, 10, 20, 100, 1000)] == [
        4, 4, 6, 7, 8, 10, 12, 17, 24]
    assert pop_size(P.sa(1000)) == 1
    assert json.loads(P.sa(1000))["termination"] == {"budget": 1000, "target": None}
    # lshade at dim 0 is written as asked; building it is what fails.
    assert pop_size(P.lshade(0, 1)) == 0


def test_sizes_and_budgets_are_written_as_given():
    s = json.loads(P.pso(30, 5000))
    assert (s["pop_size"], s["termination"]) == (30, {"budget": 5000, "target": None})
    big = 2**64 - 1
    s = json.loads(P.random_search(big, big))
    assert (s["pop_size"], s["termination"]["budget"]) == (big, big)
    assert pop_size(P.random_search(0, 0)) == 0


def test_only_cmaes_ipop_writes_a_restart():
    with_restart = [n for n, (args, _) in CASES.items()
                    if "restart" in json.loads(getattr(P, n)(*args))]
    assert with_restart == ["cmaes_ipop"]


# ---- the distribution of the evolution strategy -------------------------------------

def es_dist(*args, **kw):
    return json.loads(P.es_mu_plus_lambda(20, 100, *args, **kw))["stages"][0]["generator"]["dist"]


@pytest.mark.parametrize("kw,dist", [
    ({}, {"kind": "gaussian", "mean": 0.0, "sigma": 0.5}),
    ({"dist": "gaussian", "mean": 1.0, "sigma": 2.0, "nu": 9.0},
     {"kind": "gaussian", "mean": 1.0, "sigma": 2.0}),
    ({"dist": "cauchy"}, {"kind": "cauchy", "loc": 0.0, "scale": 1.0}),
    ({"dist": "cauchy", "loc": -1.0, "scale": 0.25}, {"kind": "cauchy", "loc": -1.0, "scale": 0.25}),
    ({"dist": "levy"}, {"kind": "levy", "alpha": 1.5}),
    ({"dist": "levy", "alpha": 0.5, "sigma": 7.0}, {"kind": "levy", "alpha": 0.5}),
    ({"dist": "student_t"}, {"kind": "student_t", "nu": 3.0}),
    ({"dist": "laplace", "loc": 2, "scale": 3}, {"kind": "laplace", "loc": 2.0, "scale": 3.0}),
    ({"dist": "uniform", "mean": 5.0, "sigma": 5.0, "alpha": 0.1}, {"kind": "uniform"}),
])
def test_es_builds_the_named_distribution(kw, dist):
    assert typed(es_dist(**kw)) == typed(dist)


def test_es_writes_rate_one_beside_the_distribution_and_takes_it_positionally():
    gen = json.loads(P.es_mu_plus_lambda(20, 100, "levy", 0.0, 0.5, 0.0, 1.0, 1.2))["stages"][0][
        "generator"]
    assert typed(gen) == typed({"kind": "gen/step", "dist": {"kind": "levy", "alpha": 1.2},
                                "rate": 1.0})


@pytest.mark.parametrize("name", ["Gaussian", "normal", " gaussian", "gaussian ", "", "levy\0"])
def test_es_refuses_an_unknown_distribution_name(name):
    with pytest.raises(ValueError) as info:
        P.es_mu_plus_lambda(20, 100, dist=name)
    assert str(info.value) == (f"unknown distribution '{name}' "
                               "(expected uniform|gaussian|cauchy|levy|student_t|laplace)")


def test_es_converts_every_argument_before_it_reads_the_name():
    with pytest.raises(TypeError, match=r"^argument 'sigma': "):
        P.es_mu_plus_lambda(20, 100, dist="levy", sigma="wide")
    with pytest.raises(TypeError, match=r"^argument 'nu': "):
        P.es_mu_plus_lambda(20, 100, dist="normal", nu="3")
    with pytest.raises(TypeError, match=r"^argument 'dist': "):
        P.es_mu_plus_lambda(20, 100, dist=None)


def test_es_writes_bad_finite_values_unchecked_and_the_run_refuses_them():
    text = P.es_mu_plus_lambda(10, 100, sigma=-1.0)
    assert es_dist(sigma=-1.0) == {"kind": "gaussian", "mean": 0.0, "sigma": -1.0}
    with pytest.raises(ValueError, match=r"invalid parameter \(gen/step\)"):
        movra.solve(text, movra.problems.bbob(1, 2, 1))


NAN, INF = float("nan"), float("inf")


# JSON has no number for these: the spec would hold null, and solve would fail
# later with a message about a unit value.
@pytest.mark.parametrize("kw,message", [
    ({"sigma": NAN}, "sigma must be finite: NaN"),
    ({"mean": INF}, "mean must be finite: inf"),
    ({"dist": "cauchy", "scale": -INF}, "scale must be finite: -inf"),
    ({"dist": "laplace", "loc": NAN}, "loc must be finite: NaN"),
    ({"dist": "levy", "alpha": INF}, "alpha must be finite: inf"),
    ({"dist": "student_t", "nu": NAN}, "nu must be finite: NaN"),
    ({"dist": "gaussian", "sigma": 1e308 * 10}, "sigma must be finite: inf"),
    # A setting the distribution does not take is refused all the same.
    ({"dist": "uniform", "nu": NAN}, "nu must be finite: NaN"),
    # The first bad setting in signature order, before a later bad type and
    # before the name is looked at.
    ({"alpha": NAN, "sigma": INF}, "sigma must be finite: inf"),
    ({"sigma": NAN, "nu": "3"}, "sigma must be finite: NaN"),
    ({"dist": "normal", "loc": INF}, "loc must be finite: inf"),
])
def test_es_refuses_a_setting_that_is_not_finite(kw, message):
    with pytest.raises(ValueError) as info:
        P.es_mu_plus_lambda(10, 100, **kw)
    assert str(info.value) == message


def test_es_accepts_the_largest_finite_settings():
    big = 1.7976931348623157e308
    assert es_dist(mean=-big, sigma=big) == {"kind": "gaussian", "mean": -big, "sigma": big}


# ---- argument errors ----------------------------------------------------------------

@pytest.mark.parametrize("call,exc,message", [
    (lambda: P.pso(-1, 100), OverflowError, None),
    (lambda: P.pso(30, -5), OverflowError, None),
    (lambda: P.pso(2**64, 100), OverflowError, None),
    (lambda: P.pso(2.5, 100), TypeError,
     "argument 'pop_size': 'float' object cannot be interpreted as an integer"),
    (lambda: P.pso(30, "100"), TypeError, "argument 'budget': "),
    (lambda: P.lshade(10.0, 100), TypeError, "argument 'dim': "),
    (lambda: P.sa(None), TypeError, "argument 'budget': "),
    (lambda: P.pso(2.5, "x"), TypeError, "argument 'pop_size': "),  # the first bad one
    (lambda: P.pso(30), TypeError, "budget"),
    (lambda: P.pso(30, 100, 5), TypeError, "positional"),
    (lambda: P.pso(30, budget=100, pop=3), TypeError, "pop"),
    (lambda: P.sa(10, 100), TypeError, "positional"),
    (lambda: P.sa(pop_size=10, budget=100), TypeError, "pop_size"),
    (lambda: P.es_mu_plus_lambda(-1, 100), OverflowError, None),
])
def test_argument_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert type(info.value) is exc
    if message:
        assert message in str(info.value)


def test_arguments_by_keyword_and_true_as_one():
    assert P.pso(budget=100, pop_size=30) == P.pso(30, 100)
    assert pop_size(P.pso(True, 100)) == 1
    assert P.sa(budget=7) == P.sa(7)


# ---- documentation ------------------------------------------------------------------

@pytest.mark.parametrize("name", sorted(CASES))
def test_help_names_the_preset_its_sizes_and_what_it_returns(name):
    fn = getattr(P, name)
    text = pydoc.render_doc(fn, renderer=pydoc.plaintext)
    args, expected = CASES[name]
    signature, lines = what_help_shows(fn)
    assert signature.startswith(f"preset_{name}(")
    summary = lines[0].strip()
    assert summary[0].isupper() and summary.endswith("."), summary
    body = " ".join(text.split())
    assert f"``movra.presets.{name}(" in body
    assert f'"{expected["name"]}"' in body
    assert "JSON text" in body and "movra.solve" in body
    # Every component the preset names is in its description.
    for c in component_objects(expected):
        if c["kind"] not in ("init/uniform", "boundary/clamp"):
            assert c["kind"] in body, c["kind"]
    assert "budget : int" in text
    if "pop_size" in fn.__text_signature__ or "dim" in fn.__text_signature__:
        size = "pop_size" if "pop_size" in fn.__text_signature__ else "dim"
        assert f"{size} : int" in text


# The presets whose results differ from the published method of their name say
# so, with what their variant does.
@pytest.mark.parametrize("name,facts", [
    ("lshade", ["weighted arithmetic mean", "Lehmer mean", "midpoint", "19.9", "6.8", "17.7",
                "6.6"]),
    ("shade", ["weighted arithmetic mean", "midpoint"]),
    ("cmaes", ["clamps the new mean", "restarts both evolution paths", "f2 and f10"]),
    ("cmaes_ipop", ["clamps the new mean", "restarts both evolution paths", "f2 and f10"]),
    ("de_best_1", ["clamps", "re-draws"]),
])
def test_help_says_where_a_preset_is_not_the_published_method(name, facts):
    body = " ".join(getattr(P, name).__doc__.split())
    assert "This preset's variant" in body
    for fact in facts:
        assert fact in body, fact


# ---- runs ---------------------------------------------------------------------------

# A problem of each preset's kind: the sphere at D = 5 for the float presets.
KIND_PROBLEMS = {
    "ga_bin": lambda: movra.problems.onemax(40),
    "ga_int": lambda: movra.problems.int_quadratic(-20, 20, 6),
    "ga_cat": lambda: movra.problems.cat_match(5, 20, 3),
    "ga_perm": lambda: movra.problems.tsp("berlin52"),
}
DIM = 5


def run_spec(name, budget):
    fn = getattr(P, name)
    if name == "sa":
        return fn(budget)
    if name in ("lshade", "cmaes_ipop", "nelder_mead"):
        return fn(DIM, budget)
    return fn(8 if name == "cmaes" else 20, budget)


def with_budget(text, budget):
    s = json.loads(text)
    s["termination"]["budget"] = budget
    return json.dumps(s)


@pytest.mark.parametrize("name", sorted(CASES))
def test_each_preset_runs_improves_and_repeats(name):
    problem = KIND_PROBLEMS.get(name, lambda: movra.problems.bbob(1, DIM, 1))()
    text = run_spec(name, 1500)
    # The same seed with a budget of one population gives the initial best.
    first = movra.solve(with_budget(text, pop_size(text)), problem, master_seed=11)
    assert first["evals_used"] == pop_size(text)
    r = movra.solve(text, problem, master_seed=11)
    assert 1500 - 2 * pop_size(text) < r["evals_used"] <= 1500
    assert r["best_f"] < first["best_f"]
    again = movra.solve(text, problem, master_seed=11)
    assert again == r


def test_pso_spec_is_accepted_by_solve():
    r = movra.solve(movra.presets.pso(20, 1000), movra.problems.bbob(1, 5, 1), master_seed=3)
    assert r["evals_used"] == 1000 and len(r["best_x"]) == 5


@pytest.mark.parametrize("name", ["de_rand_1", "pso", "cmaes", "ga_real"])
def test_float_presets_are_refused_on_bit_strings(name):
    with pytest.raises(ValueError, match=r"^(invalid parameter|component `).*binary"):
        movra.solve(run_spec(name, 100), movra.problems.onemax(8))


def test_lshade_at_dimension_zero_fails_when_built():
    with pytest.raises(ValueError, match=r"invalid parameter \(adapter/lpsr\): "
                                         r"n_init \(0\) must be >= n_min \(4\)"):
        movra.solve(P.lshade(0, 100), movra.problems.bbob(1, 2, 1))


def test_the_functions_are_the_modules():
    for short in P.__all__:
        assert getattr(P, short) is getattr(m, "preset_" + short)
