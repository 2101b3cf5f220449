"""The module's documentation: every function and class carries its text
signature and a docstring naming each of its parameters, help() reads well,
the examples in the docstrings run, and the type stub shipped beside the
module matches it name for name and parameter for parameter."""

import ast
import doctest
import inspect
import io
import json
import os
import pydoc
import re

import numpy as np
import pytest

import movra
import movra._movra as m
from conftest import what_help_shows

FUNCTIONS = [n for n in m.__all__ if not isinstance(getattr(m, n), type)]
CLASSES = [n for n in m.__all__ if isinstance(getattr(m, n), type)]


def public_members(cls):
    """The methods and attributes a class adds, in definition order."""
    return [n for n in cls.__dict__ if not n.startswith("_")]


def documented_parameters(doc):
    """Names listed in the docstring's numpydoc "Parameters" section."""
    match = re.search(r"^Parameters\n-+\n(.*?)(?:\n\n[A-Z][A-Za-z ]*\n-+\n|\Z)", doc, re.S | re.M)
    if not match:
        return []
    names = []
    for line in match.group(1).splitlines():
        if line and not line[0].isspace():
            names += [n.strip() for n in line.split(" : ")[0].split(",")]
    return names


def parameters(obj):
    return [p for p in inspect.signature(obj).parameters if p not in ("self", "cls")]


DOCUMENTED = (
    [(name, getattr(m, name)) for name in FUNCTIONS]
    + [(f"{c}.{meth}", getattr(getattr(m, c), meth))
       for c in CLASSES for meth in public_members(getattr(m, c))
       if callable(getattr(getattr(m, c), meth))]
)


@pytest.mark.parametrize("name,obj", DOCUMENTED, ids=[n for n, _ in DOCUMENTED])
def test_every_function_has_its_signature_line_and_documents_each_parameter(name, obj):
    # The first docstring line was read as the text signature ...
    assert obj.__text_signature__, name
    assert obj.__text_signature__.startswith("(")
    inspect.signature(obj)
    # ... and the prose below it documents the function.
    doc = obj.__doc__
    assert doc and len(doc.splitlines()[0]) > 10, name
    assert not doc.startswith(obj.__name__ + "("), "the signature line leaked into __doc__"
    assert re.search(r"^Returns\n-------\n", doc, re.M), name
    assert sorted(documented_parameters(doc)) == sorted(parameters(obj)), name


@pytest.mark.parametrize("name", CLASSES)
def test_classes_are_documented(name):
    cls = getattr(m, name)
    doc = inspect.getdoc(cls)
    assert doc and len(doc.splitlines()[0]) > 10
    for attr in public_members(cls):
        assert inspect.getdoc(getattr(cls, attr)), f"{name}.{attr}"
    if name == "EvalSession":
        assert str(inspect.signature(cls)).startswith("(fid, dim, instance, budget")
        assert documented_parameters(cls.__doc__) == [
            "fid", "dim", "instance", "budget", "log_dir", "algo_name", "seed"]


@pytest.mark.parametrize("obj,header", [
    (movra.solve, "solve(spec_json, problem, master_seed=0, run_id=0, log_dir=None, "
                  "algo_name=None)"),
    (movra.problems.bbob, "bbob(fid, dim, instance)"),
    (movra.presets.es_mu_plus_lambda, "preset_es_mu_plus_lambda(pop_size, budget, "
                                      "dist='gaussian', mean=0.0, sigma=0.5"),
])
def test_help_shows_the_signature_then_the_sections(obj, header):
    signature, lines = what_help_shows(obj)
    assert signature.startswith("".join(header.split()))
    summary = lines[0].strip()
    assert summary and summary[0].isupper() and summary.endswith(".")
    body = "\n".join(lines)
    positions = [body.index(section) for section in ("Parameters\n", "Returns\n", "Raises\n",
                                                      "Examples\n")]
    assert positions == sorted(positions)
    assert "\n    --\n" not in body


def test_help_of_the_problem_class_lists_its_methods():
    text = pydoc.render_doc(movra.Problem, renderer=pydoc.plaintext)
    assert "optimisation problem" in text
    for meth in ("dim(self, /)", "bounds(self, /)", "blocks(self, /)", "optimum(self, /)"):
        assert meth in text


# ---- the examples -------------------------------------------------------------------

EXAMPLE_HOLDERS = (
    DOCUMENTED
    + [(name, getattr(m, name)) for name in CLASSES]
    + [(mod.__name__, mod) for mod in (movra, movra.problems, movra.presets, movra.stats,
                                        movra.mo, movra.bias)]
)
WITH_EXAMPLES = [(n, o) for n, o in EXAMPLE_HOLDERS if ">>>" in (inspect.getdoc(o) or "")]


def test_most_public_functions_show_an_example():
    documented = {n for n, _ in WITH_EXAMPLES}
    shown = [n for n in FUNCTIONS if n in documented]
    assert len(shown) >= 0.75 * len(FUNCTIONS)
    for n in ("solve", "bbob", "from_callable", "tsp_tour_length", "preset_pso"):
        assert n in documented


@pytest.mark.parametrize("name,obj", WITH_EXAMPLES, ids=[n for n, _ in WITH_EXAMPLES])
def test_docstring_examples_run(name, obj):
    test = doctest.DocTestParser().get_doctest(
        inspect.getdoc(obj), {"movra": movra, "json": json, "np": np}, name, None, 0)
    out = io.StringIO()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    runner.run(test, out=out.write, clear_globs=True)
    assert runner.failures == 0, out.getvalue()


# ---- the type stub ------------------------------------------------------------------

STUB = os.path.join(os.path.dirname(m.__file__), "_movra.pyi")


@pytest.fixture(scope="module")
def stub():
    with open(STUB) as fh:
        return ast.parse(fh.read())


def stub_defs(body):
    return {node.name: node for node in body
            if isinstance(node, (ast.FunctionDef, ast.ClassDef))}


def test_the_package_ships_its_stub_and_marker():
    here = os.path.dirname(movra.__file__)
    assert os.path.isfile(os.path.join(here, "_movra.pyi"))
    assert os.path.isfile(os.path.join(here, "py.typed"))


def test_the_stub_lists_exactly_the_module_names(stub):
    all_node = next(node for node in stub.body if isinstance(node, ast.Assign)
                    and [t.id for t in node.targets] == ["__all__"])
    assert ast.literal_eval(all_node.value) == m.__all__
    public = {name for name in stub_defs(stub.body) if not name.startswith("_")}
    # InternalFault is reachable by name but kept out of __all__.
    assert public == set(m.__all__) | {"InternalFault"}


def stub_signature(fn):
    """(name, default or inspect.Parameter.empty) pairs of a stub function."""
    args = fn.args
    positional = [a.arg for a in args.args]
    defaults = [inspect.Parameter.empty] * (len(positional) - len(args.defaults)) + [
        ast.literal_eval(d) for d in args.defaults]
    pairs = list(zip(positional, defaults))
    return [(n, d) for n, d in pairs if n not in ("self", "cls")]


def runtime_signature(obj):
    return [(p.name, p.default) for p in inspect.signature(obj).parameters.values()
            if p.name not in ("self", "cls")]


def summary(obj):
    return inspect.getdoc(obj).splitlines()[0]


def test_stub_functions_match_the_module(stub):
    defs = stub_defs(stub.body)
    for name in FUNCTIONS:
        fn = getattr(m, name)
        assert stub_signature(defs[name]) == runtime_signature(fn), name
        assert ast.get_docstring(defs[name]) == summary(fn), name


def test_stub_classes_match_the_module(stub):
    defs = stub_defs(stub.body)
    for name in CLASSES + ["InternalFault"]:
        cls = getattr(m, name)
        node = defs[name]
        assert ast.get_docstring(node) == summary(cls), name
        members = {n: d for n, d in stub_defs(node.body).items() if not n.startswith("_")}
        if name != "InternalFault":
            assert sorted(members) == sorted(public_members(cls)), name
        for attr, fn in members.items():
            runtime = getattr(cls, attr)
            assert ast.get_docstring(fn) == summary(runtime), f"{name}.{attr}"
            if callable(runtime):
                assert stub_signature(fn) == runtime_signature(runtime), f"{name}.{attr}"
    constructor = stub_defs(defs["EvalSession"].body)["__new__"]
    assert stub_signature(constructor) == runtime_signature(m.EvalSession)


# ---- the grouped modules ------------------------------------------------------------

@pytest.mark.parametrize("group,prefix", [
    (movra.presets, "preset_"), (movra.stats, "stats_"), (movra.mo, "mo_"),
    (movra.bias, "bias_"),
])
def test_each_group_holds_the_functions_of_its_prefix(group, prefix):
    expected = {n[len(prefix):]: getattr(m, n) for n in FUNCTIONS if n.startswith(prefix)}
    assert sorted(group.__all__) == sorted(expected)
    for short, fn in expected.items():
        assert getattr(group, short) is fn
    assert inspect.getdoc(group).count("\n") > 3


def test_problems_group_holds_the_problem_functions():
    names = FUNCTIONS[:FUNCTIONS.index("solve")]
    assert movra.problems.__all__ == ["Problem"] + names
    for n in names:
        assert getattr(movra.problems, n) is getattr(m, n)
    assert inspect.getdoc(movra.problems).count("\n") > 3
