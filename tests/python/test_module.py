"""Module start-up: the names, their order and signatures, the classes, the
binding layer's argument rules, re-import and sub-interpreters."""

import importlib
import inspect
import os
import sys
import tempfile
import weakref

import numpy as np
import pytest

import movra
import movra._movra as m

CLASSES = ["Problem", "EvalSession", "PyRng", "EngineCtx", "PopView"]

FUNCTIONS = (
    "bbob from_callable from_callable_spaced bias_f0 cec2022 cec2022_evaluate cec2022_f_star "
    "cec2014 cec2014_evaluate cec2014_f_star cec2017 cec2017_evaluate cec2017_f_star tsp "
    "tsp_load tsp_tour_length onemax int_quadratic cat_match mixed_diagnostic solve "
    "solve_with_py_generator run_experiment read_ioh_records ecdf coco_export stats_friedman "
    "stats_wilcoxon stats_cliffs_delta stats_cliffs_magnitude stats_bayesian_signed_rank "
    "stats_plackett_luce stats_bayesian_plackett_luce stats_paper_package results_matrix "
    "per_budget_packages bias_structural bias_structural_positions bias_central bias_report "
    "mo_nsga2 mo_hypervolume_2d mo_hypervolume mo_igd mo_pareto_front mo_evaluate "
    "mo_evaluate_constraints mo_read_moa preset_de_rand_1 preset_de_best_1 preset_jde "
    "preset_ga_real preset_pso preset_gwo preset_woa preset_harmony_search "
    "preset_cuckoo_search preset_goa preset_sca preset_jaya preset_mfo preset_ssa "
    "preset_firefly preset_bat preset_fpa preset_tlbo preset_hho preset_alo preset_abc "
    "preset_gsa preset_sa preset_shade preset_lshade preset_cmaes preset_cmaes_ipop "
    "preset_nelder_mead preset_random_search preset_es_mu_plus_lambda preset_ga_perm "
    "preset_ga_bin preset_ga_int preset_ga_cat"
).split()

SIGNATURES = {
    "bbob": "(fid, dim, instance)",
    "from_callable": "(f, lo, hi, dim, vectorized=True)",
    "from_callable_spaced": "(f, space_json, vectorized=True, optimum=None)",
    "bias_f0": "(dim, seed)",
    "cec2022": "(fid, dim)",
    "cec2022_evaluate": "(fid, dim, x)",
    "cec2022_f_star": "(fid)",
    "cec2014": "(fid, dim)",
    "cec2014_evaluate": "(fid, dim, x)",
    "cec2014_f_star": "(fid)",
    "cec2017": "(fid, dim)",
    "cec2017_evaluate": "(fid, dim, x)",
    "cec2017_f_star": "(fid)",
    "tsp": "(name)",
    "tsp_load": "(name_or_text)",
    "tsp_tour_length": "(name_or_text, tour)",
    "onemax": "(n_bits)",
    "int_quadratic": "(lo, hi, n)",
    "cat_match": "(k, n, seed)",
    "mixed_diagnostic": "(n_float, n_int, k_cat, n_cat, n_bin)",
    "solve": "(spec_json, problem, master_seed=0, run_id=0, log_dir=None, algo_name=None)",
    "solve_with_py_generator": (
        "(callback, problem, budget, master_seed=0, run_id=0, pop_size=20, log_dir=None, "
        "init_kind='init/uniform', replacer_kind='replace/mu-plus-lambda', initializer=None, "
        "algo_name=None)"),
}


def test_all_lists_classes_then_functions_in_registration_order():
    assert m.__all__ == CLASSES + FUNCTIONS
    assert len(m.__all__) == 87
    for name in m.__all__:
        assert hasattr(m, name)


def test_text_signatures_of_the_subsystem_functions():
    for name, sig in SIGNATURES.items():
        assert str(inspect.signature(getattr(m, name))) == sig, name
    assert m.solve.__text_signature__ == (
        "(spec_json, problem, master_seed=0, run_id=0, log_dir=None, algo_name=None)")
    assert m.bbob.__doc__  # prose follows the signature line


def test_every_function_has_a_signature_and_a_module_self():
    for name in FUNCTIONS:
        fn = getattr(m, name)
        inspect.signature(fn)
        assert fn.__self__ is m
        assert fn.__name__ == name


def test_method_and_constructor_signatures():
    p = m.onemax(3)
    for meth in ("dim", "bounds", "blocks", "optimum"):
        assert str(inspect.signature(getattr(p, meth))) == "()"
    assert str(inspect.signature(m.EvalSession)) == (
        "(fid, dim, instance, budget, log_dir=None, algo_name='custom', seed=0)")


@pytest.mark.parametrize("name", ["Problem", "PyRng", "EngineCtx", "PopView"])
def test_classes_without_constructor(name):
    cls = getattr(m, name)
    with pytest.raises(TypeError, match=f"^No constructor defined for {name}$"):
        cls()


@pytest.mark.parametrize("name", CLASSES)
def test_classes_are_final(name):
    cls = getattr(m, name)
    assert cls.__module__ == "movra._movra"
    assert cls.__doc__
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


def test_handles_have_no_dict_nor_weakrefs():
    p = m.onemax(4)
    assert repr(type(p)) == "<class 'movra._movra.Problem'>"
    with pytest.raises(AttributeError):
        p.extra = 1
    with pytest.raises(TypeError):
        weakref.ref(p)


def test_argument_matching_errors():
    with pytest.raises(TypeError, match="spec_json"):
        m.solve(problem=m.onemax(3))
    with pytest.raises(TypeError, match="at most 3"):
        m.bbob(1, 2, 3, 4)
    with pytest.raises(TypeError, match="multiple values for argument 'fid'"):
        m.bbob(1, 2, fid=3)
    with pytest.raises(TypeError, match="unexpected keyword argument 'x'"):
        m.bbob(1, 2, x=3)
    assert m.bbob(instance=1, dim=2, fid=1).dim() == 2


CONVERSION_CASES = [
    # (call, exception, message pattern)
    (lambda: m.bbob("1", 2, 1), TypeError, r"^argument 'fid': "),
    (lambda: m.bbob(1, 2.0, 1), TypeError, r"^argument 'dim': "),
    (lambda: m.bbob(-1, 2, 1), OverflowError, None),
    (lambda: m.bbob(2 ** 32, 2, 1), OverflowError, None),
    (lambda: m.bias_f0(2, 2 ** 64), OverflowError, None),
    (lambda: m.from_callable(len, "a", 1.0, 2), TypeError, r"^argument 'lo': "),
    (lambda: m.from_callable(len, -1.0, 1.0, 2, vectorized=1), TypeError,
     r"^argument 'vectorized': "),
    (lambda: m.from_callable(len, -1.0, 1.0, -2), OverflowError, None),
    (lambda: m.from_callable_spaced(len, 3), TypeError, r"^argument 'space_json': "),
    (lambda: m.from_callable_spaced(len, "[]", optimum="x"), TypeError,
     r"^argument 'optimum': "),
    (lambda: m.solve(1, m.onemax(2)), TypeError, r"^argument 'spec_json': "),
    (lambda: m.solve("{}", 3), TypeError, r"^argument 'problem': "),
    (lambda: m.solve("{}", m.onemax(2), master_seed=-1), OverflowError, None),
    (lambda: m.solve("{}", m.onemax(2), log_dir=3), TypeError, r"^argument 'log_dir': "),
    (lambda: m.tsp_tour_length("berlin52", "abc"), TypeError, r"^argument 'tour': "),
    (lambda: m.tsp_tour_length("berlin52", [2 ** 70]), OverflowError, None),
]


@pytest.mark.parametrize("call,exc,pattern", CONVERSION_CASES)
def test_argument_conversion_errors(call, exc, pattern):
    with pytest.raises(exc) as info:
        call()
    assert type(info.value) is exc
    if pattern:
        assert info.match(pattern)


def test_booleans_accept_numpy_bools_only_besides_bool():
    assert m.from_callable(len, -1.0, 1.0, 2, np.True_).dim() == 2
    assert m.from_callable(len, -1.0, 1.0, 2, False).dim() == 2
    with pytest.raises(TypeError):
        m.from_callable(len, -1.0, 1.0, 2, 0)


def test_internal_fault_type_derives_from_base_exception():
    assert issubclass(m.InternalFault, BaseException)
    assert not issubclass(m.InternalFault, Exception)
    assert "InternalFault" not in m.__all__


def test_reimport_gives_the_same_module_object():
    before = sys.modules["movra._movra"]
    bbob = before.bbob
    del sys.modules["movra._movra"]
    try:
        again = importlib.import_module("movra._movra")
        assert again is before
        assert again.bbob is bbob
        assert again.__all__ == CLASSES + FUNCTIONS
    finally:
        sys.modules["movra._movra"] = before


def _subinterpreter_runner():
    """A function running source code in a new sub-interpreter, or None."""
    try:
        import _testcapi
        if hasattr(_testcapi, "run_in_subinterp"):
            return _testcapi.run_in_subinterp
    except ImportError:
        pass
    for name in ("_xxsubinterpreters", "_interpreters"):
        try:
            mod = importlib.import_module(name)
        except ImportError:
            continue

        def run(code, mod=mod):
            interp = mod.create()
            try:
                mod.run_string(interp, code)
            except Exception:  # the outcome is read from the file the code writes
                pass
            finally:
                mod.destroy(interp)
        return run
    return None


def test_second_interpreter_is_refused():
    run = _subinterpreter_runner()
    if run is None:
        pytest.skip("this interpreter offers no way to start a sub-interpreter (_testcapi)")
    package_parent = os.path.dirname(os.path.dirname(movra.__file__))
    fd, path = tempfile.mkstemp()
    os.close(fd)
    code = (
        "import sys\n"
        f"sys.path.insert(0, {package_parent!r})\n"
        "try:\n"
        "    import movra._movra\n"
        "    outcome = 'imported'\n"
        "except ImportError as e:\n"
        "    outcome = 'ImportError: ' + str(e)\n"
        "except BaseException as e:\n"
        "    outcome = type(e).__name__ + ': ' + str(e)\n"
        f"open({path!r}, 'w').write(outcome)\n"
    )
    try:
        run(code)
        with open(path) as fh:
            outcome = fh.read()
    finally:
        os.unlink(path)
    assert outcome.startswith("ImportError: "), outcome
    # The main interpreter keeps working.
    assert m.onemax(2).dim() == 2


def test_package_groups():
    assert movra.problems.bbob is m.bbob
    assert movra.presets.pso is m.preset_pso
    assert movra.stats.friedman is m.stats_friedman
    assert movra.mo.nsga2 is m.mo_nsga2
    assert movra.bias.central is m.bias_central
    assert movra.solve is m.solve
    assert movra.Problem is m.Problem
