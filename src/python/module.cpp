// Entry point of the extension module movra._movra: builds the module once
// per process, adds its five classes and then its 82 functions, in a fixed
// order that is also the order of `__all__`. The module refuses to load into
// a second interpreter of the same process.
#include <array>
#include <atomic>
#include <string>
#include <cstdint>
#include <utility>

#include "python/binding.hpp"
#include "python/classes.hpp"
#include "python/convert.hpp"
#include "python/handle.hpp"
#include "python/solve.hpp"

namespace movra::python {

namespace {

#define SIG(text, prose) text "\n--\n\n" prose

// The module's functions, in registration order. Functions whose subsystem
// is not built yet raise NotImplementedError until it lands.
const FnDef kFunctions[] = {
    {"bbob", SIG("bbob(fid, dim, instance)",
                 "A BBOB function (fid 1..24, dim >= 2) of the given instance, as a Problem."),
     fn_bbob},
    {"from_callable",
     SIG("from_callable(f, lo, hi, dim, vectorized=True)",
         "A Problem over [lo, hi]^dim evaluated by the Python function f: with vectorized, f "
         "gets a 2-D float64 array (one row per point) and returns one value per row; "
         "otherwise f gets one 1-D array and returns a number."),
     fn_from_callable},
    {"from_callable_spaced",
     SIG("from_callable_spaced(f, space_json, vectorized=True, optimum=None)",
         "A Problem over any search space (a JSON array of blocks) evaluated by the Python "
         "function f on genotype values: a bare list for one block, else a tuple of lists."),
     fn_from_callable_spaced},
    {"bias_f0", SIG("bias_f0(dim, seed)",
                    "The structural-bias null problem on [0, 1]^dim: every evaluation is an "
                    "independent uniform draw."),
     fn_bias_f0},
    {"cec2022", SIG("cec2022(fid, dim)", "A CEC 2022 function as a Problem."), not_implemented},
    {"cec2022_evaluate", SIG("cec2022_evaluate(fid, dim, x)",
                             "The value of a CEC 2022 function at one point."),
     not_implemented},
    {"cec2022_f_star", SIG("cec2022_f_star(fid)", "The optimum value of a CEC 2022 function."),
     not_implemented},
    {"cec2014", SIG("cec2014(fid, dim)", "A CEC 2014 function as a Problem."), not_implemented},
    {"cec2014_evaluate", SIG("cec2014_evaluate(fid, dim, x)",
                             "The value of a CEC 2014 function at one point."),
     not_implemented},
    {"cec2014_f_star", SIG("cec2014_f_star(fid)", "The optimum value of a CEC 2014 function."),
     not_implemented},
    {"cec2017", SIG("cec2017(fid, dim)", "A CEC 2017 function as a Problem."), not_implemented},
    {"cec2017_evaluate", SIG("cec2017_evaluate(fid, dim, x)",
                             "The value of a CEC 2017 function at one point."),
     not_implemented},
    {"cec2017_f_star", SIG("cec2017_f_star(fid)", "The optimum value of a CEC 2017 function."),
     not_implemented},
    {"tsp", SIG("tsp(name)",
                "A compiled-in TSPLIB instance (\"berlin52\", \"eil51\", \"st70\") as a Problem."),
     fn_tsp},
    {"tsp_load", SIG("tsp_load(name_or_text)",
                     "A compiled-in instance or EUC_2D TSPLIB text, described as a dict: name, "
                     "n_cities, coords, known_optimum."),
     fn_tsp_load},
    {"tsp_tour_length", SIG("tsp_tour_length(name_or_text, tour)",
                            "The length of a closed tour (a permutation of 0..n-1)."),
     fn_tsp_tour_length},
    {"onemax", SIG("onemax(n_bits)", "OneMax on n_bits bits: the number of false bits."),
     fn_onemax},
    {"int_quadratic", SIG("int_quadratic(lo, hi, n)",
                          "Squared distance to a seeded integer target in [lo, hi]^n."),
     fn_int_quadratic},
    {"cat_match", SIG("cat_match(k, n, seed)",
                      "Number of positions differing from a seeded target of n categories "
                      "among k."),
     fn_cat_match},
    {"mixed_diagnostic", SIG("mixed_diagnostic(n_float, n_int, k_cat, n_cat, n_bin)",
                             "A problem over float, int, categorical and binary blocks whose "
                             "value is a plain sum with minimum -5*n_float - 5*n_int."),
     fn_mixed_diagnostic},
    {"solve", SIG("solve(spec_json, problem, master_seed=0, run_id=0, log_dir=None, "
                  "algo_name=None)",
                  ""),
     fn_solve},
    {"solve_with_py_generator",
     SIG("solve_with_py_generator(callback, problem, budget, master_seed=0, run_id=0, "
         "pop_size=20, log_dir=None, init_kind=\"init/uniform\", "
         "replacer_kind=\"replace/mu-plus-lambda\", initializer=None, algo_name=None)",
         "Runs a Python-authored generator (and optionally initializer) inside the engine."),
     not_implemented},
    {"run_experiment", SIG("run_experiment(spec_toml, journal=None, parallel=True, threads=None, "
                           "log_dir=None)",
                           "Plans and runs a TOML experiment; see movra.run_experiment."),
     not_implemented},
    {"read_ioh_records", SIG("read_ioh_records(log_root, budgets)",
                             "Reads an IOH archive back into run records."),
     not_implemented},
    {"ecdf", SIG("ecdf(log_root, targets=None, per_algo=True)",
                 "ECDF (anytime) curves of an IOH archive."),
     not_implemented},
    {"coco_export", SIG("coco_export(log_root, out_dir)",
                        "Exports an IOH archive in the COCO/BBOB data format."),
     not_implemented},
    {"stats_friedman", SIG("stats_friedman(results)", "movra.stats.friedman: Friedman test."),
     not_implemented},
    {"stats_wilcoxon", SIG("stats_wilcoxon(a, b)", "movra.stats.wilcoxon: signed-rank test."),
     not_implemented},
    {"stats_cliffs_delta", SIG("stats_cliffs_delta(a, b)", "movra.stats.cliffs_delta."),
     not_implemented},
    {"stats_cliffs_magnitude", SIG("stats_cliffs_magnitude(delta)",
                                   "movra.stats.cliffs_magnitude."),
     not_implemented},
    {"stats_bayesian_signed_rank",
     SIG("stats_bayesian_signed_rank(a, b, rope=0.0, samples=20000, seed=1)",
         "movra.stats.bayesian_signed_rank."),
     not_implemented},
    {"stats_plackett_luce", SIG("stats_plackett_luce(rankings)", "movra.stats.plackett_luce."),
     not_implemented},
    {"stats_bayesian_plackett_luce",
     SIG("stats_bayesian_plackett_luce(rankings, samples=2000, burn_in=500, seed=1)",
         "movra.stats.bayesian_plackett_luce."),
     not_implemented},
    {"stats_paper_package",
     SIG("stats_paper_package(algo_names, problem_names, results, rope=0.0, samples=20000, "
         "seed=1)",
         "movra.stats.paper_package."),
     not_implemented},
    {"results_matrix", SIG("results_matrix(records, budget, aggregate=\"mean\")",
                           "A results matrix from run records."),
     not_implemented},
    {"per_budget_packages",
     SIG("per_budget_packages(records, rope=0.0, samples=20000, seed=1, aggregate=\"mean\")",
         "One comparison package per budget."),
     not_implemented},
    {"bias_structural", SIG("bias_structural(spec_json, dim, budget, runs=30, seed=0)",
                            "movra.bias.structural."),
     not_implemented},
    {"bias_structural_positions", SIG("bias_structural_positions(final_positions)",
                                      "movra.bias.structural_positions."),
     not_implemented},
    {"bias_central", SIG("bias_central(spec_json, dim, budget, fids=None, instances_shifted=None, "
                         "runs_per=20, seed=0)",
                         "movra.bias.central."),
     not_implemented},
    {"bias_report", SIG("bias_report(spec_json, dim, budget, seed=0, structural_runs=None, "
                        "central_fids=None, central_instances=None, central_runs_per=None)",
                        "movra.bias.report."),
     not_implemented},
    {"mo_nsga2", SIG("mo_nsga2(problem, dim, pop_size, budget, m=None, seed=0, eta_c=20.0, "
                     "eta_m=20.0, p_c=0.9, p_m=None, p_c_bin=0.9, p_m_bin=None, p_c_cat=0.9, "
                     "p_m_cat=None, k=None, l=None, log_dir=None, label=None)",
                     "movra.mo.nsga2."),
     not_implemented},
    {"mo_hypervolume_2d", SIG("mo_hypervolume_2d(front, ref_point)", "movra.mo.hypervolume_2d."),
     not_implemented},
    {"mo_hypervolume", SIG("mo_hypervolume(front, ref_point)", "movra.mo.hypervolume."),
     not_implemented},
    {"mo_igd", SIG("mo_igd(front, reference_front)", "movra.mo.igd."), not_implemented},
    {"mo_pareto_front", SIG("mo_pareto_front(problem, dim, n, m=None, k=None, l=None)",
                            "movra.mo.pareto_front."),
     not_implemented},
    {"mo_evaluate", SIG("mo_evaluate(problem, x, dim=None, m=None, k=None, l=None)",
                        "movra.mo.evaluate."),
     not_implemented},
    {"mo_evaluate_constraints",
     SIG("mo_evaluate_constraints(problem, x, dim=None, m=None, k=None, l=None)",
         "movra.mo.evaluate_constraints."),
     not_implemented},
    {"mo_read_moa", SIG("mo_read_moa(path, at=None)", "movra.mo.read_moa."), not_implemented},
#define PRESET(name, args) \
    {"preset_" #name, SIG("preset_" #name "(" args ")", "movra.presets." #name "."), not_implemented}
    PRESET(de_rand_1, "pop_size, budget"),
    PRESET(de_best_1, "pop_size, budget"),
    PRESET(jde, "pop_size, budget"),
    PRESET(ga_real, "pop_size, budget"),
    PRESET(pso, "pop_size, budget"),
    PRESET(gwo, "pop_size, budget"),
    PRESET(woa, "pop_size, budget"),
    PRESET(harmony_search, "pop_size, budget"),
    PRESET(cuckoo_search, "pop_size, budget"),
    PRESET(goa, "pop_size, budget"),
    PRESET(sca, "pop_size, budget"),
    PRESET(jaya, "pop_size, budget"),
    PRESET(mfo, "pop_size, budget"),
    PRESET(ssa, "pop_size, budget"),
    PRESET(firefly, "pop_size, budget"),
    PRESET(bat, "pop_size, budget"),
    PRESET(fpa, "pop_size, budget"),
    PRESET(tlbo, "pop_size, budget"),
    PRESET(hho, "pop_size, budget"),
    PRESET(alo, "pop_size, budget"),
    PRESET(abc, "pop_size, budget"),
    PRESET(gsa, "pop_size, budget"),
    PRESET(sa, "budget"),
    PRESET(shade, "pop_size, budget"),
    PRESET(lshade, "dim, budget"),
    PRESET(cmaes, "pop_size, budget"),
    PRESET(cmaes_ipop, "dim, budget"),
    PRESET(nelder_mead, "dim, budget"),
    PRESET(random_search, "pop_size, budget"),
    PRESET(es_mu_plus_lambda, "pop_size, budget, dist=\"gaussian\", mean=0.0, sigma=0.5, "
                              "loc=0.0, scale=1.0, alpha=1.5, nu=3.0"),
    PRESET(ga_perm, "pop_size, budget"),
    PRESET(ga_bin, "pop_size, budget"),
    PRESET(ga_int, "pop_size, budget"),
    PRESET(ga_cat, "pop_size, budget"),
#undef PRESET
};

// A hook for the package's tests, outside __all__: reads `value` as a
// genotype of the space described by `space_json` and gives it back as a
// genotype value, so the conversion's checks can be exercised from Python.
PyObject* fn_genotype_roundtrip(Call& c) {
    const std::string space_json = c.str(0);
    auto blocks = core::blocks_from_json(space_json);
    if (!blocks) throw_error(PyExc_ValueError, "invalid space_json: " + blocks.error());
    core::Genotype g = genotype_from_py(*blocks, c.obj(1));
    return genotype_to_py(g).release();
}

const FnDef kGenotypeHook{"_genotype_roundtrip",
                          SIG("_genotype_roundtrip(space_json, value)",
                              "Testing aid: converts value to a genotype of the space and back."),
                          fn_genotype_roundtrip};

constexpr std::size_t kFunctionCount = sizeof(kFunctions) / sizeof(kFunctions[0]);
static_assert(kFunctionCount == 82, "the module has 82 functions");

template <std::size_t I>
PyObject* function_trampoline(PyObject* self, PyObject* args, PyObject* kwargs) {
    return dispatch(kFunctions[I], self, args, kwargs);
}

template <std::size_t... I>
std::array<PyMethodDef, kFunctionCount> make_method_defs(std::index_sequence<I...>) {
    return {method_def(kFunctions[I], function_trampoline<I>)...};
}

// Kept for the life of the process: function objects point into it.
std::array<PyMethodDef, kFunctionCount> g_method_defs =
    make_method_defs(std::make_index_sequence<kFunctionCount>{});

PyModuleDef g_module_def = {
    PyModuleDef_HEAD_INIT, "_movra", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

std::atomic<std::int64_t> g_interpreter_id{-1};
PyObject* g_module = nullptr;

// Appends the name to __all__ (created on first use), then sets the attribute.
void add(PyObject* module, const char* name, PyObject* value) {
    Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        PyErr_Clear();
        all = Ref::checked(PyList_New(0));
        if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) throw_current();
    }
    Ref py_name = Ref::checked(PyUnicode_FromString(name));
    if (PyList_Append(all.get(), py_name.get()) < 0) throw_current();
    if (PyObject_SetAttrString(module, name, value) < 0) throw_current();
}

void register_all(PyObject* module) {
    init_internal_fault_type();
    const std::pair<const char*, PyObject* (*)()> classes[] = {
        {"Problem", problem_type},
        {"EvalSession", eval_session_type},
        {"PyRng", py_rng_type},
        {"EngineCtx", engine_ctx_type},
        {"PopView", pop_view_type},
    };
    for (const auto& [name, make] : classes) add(module, name, make());
    Ref module_name = Ref::checked(PyUnicode_FromString("movra._movra"));
    for (auto& def : g_method_defs) {
        Ref fn = Ref::checked(PyCFunction_NewEx(&def, module, module_name.get()));
        Ref name = Ref::checked(PyObject_GetAttrString(fn.get(), "__name__"));
        if (!PyUnicode_Check(name.get()))
            throw_error(PyExc_TypeError, "a function's __name__ must be a str");
        add(module, utf8(name.get()).c_str(), fn.get());
    }
    // Testing aids and the internal-fault type are reachable by name,
    // outside __all__.
    static PyMethodDef hook = method_def(kGenotypeHook, trampoline<kGenotypeHook>);
    Ref hook_fn = Ref::checked(PyCFunction_NewEx(&hook, module, module_name.get()));
    if (PyObject_SetAttrString(module, kGenotypeHook.name, hook_fn.get()) < 0) throw_current();
    if (PyObject_SetAttrString(module, "InternalFault", internal_fault_type()) < 0)
        throw_current();
}

PyObject* init_module() {
    return guarded([]() -> PyObject* {
        PyInterpreterState* interp = PyInterpreterState_Get();
        if (!interp) throw_current();
        const std::int64_t id = PyInterpreterState_GetID(interp);
        if (id < 0) throw_current();
        std::int64_t expected = -1;
        if (!g_interpreter_id.compare_exchange_strong(expected, id) && expected != id)
            throw_error(PyExc_ImportError,
                        "movra._movra cannot be used from sub-interpreters: it is already "
                        "loaded in another interpreter of this process");
        if (g_module) {
            Py_INCREF(g_module);
            return g_module;
        }
        Ref module = Ref::checked(PyModule_Create2(&g_module_def, 3));
        register_all(module.get());
        g_module = module.get();
        Py_INCREF(g_module);  // the once-only cell's own reference
        return module.release();
    });
}

}  // namespace

}  // namespace movra::python

PyMODINIT_FUNC PyInit__movra(void) { return movra::python::init_module(); }
