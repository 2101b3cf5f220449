// Entry point of the extension module movra._movra: builds the module once
// per process, adds its five classes and then its 82 functions, in the fixed
// order below, which is also the order of `__all__`. The module refuses to
// load into a second interpreter of the same process.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/binding.hpp"
#include "python/classes.hpp"
#include "python/handle.hpp"

namespace movra::python {

namespace {

// The module's functions, in the order they are added to the module and
// listed in `__all__`. Each is defined beside its body in the source file of
// its group (fn_problems.cpp, fn_runs.cpp, fn_stats.cpp, ...).
constexpr std::string_view kFunctionOrder[] = {
    "bbob",
    "from_callable",
    "from_callable_spaced",
    "bias_f0",
    "cec2022",
    "cec2022_evaluate",
    "cec2022_f_star",
    "cec2014",
    "cec2014_evaluate",
    "cec2014_f_star",
    "cec2017",
    "cec2017_evaluate",
    "cec2017_f_star",
    "tsp",
    "tsp_load",
    "tsp_tour_length",
    "onemax",
    "int_quadratic",
    "cat_match",
    "mixed_diagnostic",
    "solve",
    "solve_with_py_generator",
    "run_experiment",
    "read_ioh_records",
    "ecdf",
    "coco_export",
    "stats_friedman",
    "stats_wilcoxon",
    "stats_cliffs_delta",
    "stats_cliffs_magnitude",
    "stats_bayesian_signed_rank",
    "stats_plackett_luce",
    "stats_bayesian_plackett_luce",
    "stats_paper_package",
    "results_matrix",
    "per_budget_packages",
    "bias_structural",
    "bias_structural_positions",
    "bias_central",
    "bias_report",
    "mo_nsga2",
    "mo_hypervolume_2d",
    "mo_hypervolume",
    "mo_igd",
    "mo_pareto_front",
    "mo_evaluate",
    "mo_evaluate_constraints",
    "mo_read_moa",
    "preset_de_rand_1",
    "preset_de_best_1",
    "preset_jde",
    "preset_ga_real",
    "preset_pso",
    "preset_gwo",
    "preset_woa",
    "preset_harmony_search",
    "preset_cuckoo_search",
    "preset_goa",
    "preset_sca",
    "preset_jaya",
    "preset_mfo",
    "preset_ssa",
    "preset_firefly",
    "preset_bat",
    "preset_fpa",
    "preset_tlbo",
    "preset_hho",
    "preset_alo",
    "preset_abc",
    "preset_gsa",
    "preset_sa",
    "preset_shade",
    "preset_lshade",
    "preset_cmaes",
    "preset_cmaes_ipop",
    "preset_nelder_mead",
    "preset_random_search",
    "preset_es_mu_plus_lambda",
    "preset_ga_perm",
    "preset_ga_bin",
    "preset_ga_int",
    "preset_ga_cat",
};
static_assert(std::size(kFunctionOrder) == 82, "the module has 82 functions");

// The defined functions in the order above; testing aids (names starting with
// "_") follow, outside the order. A listed name without a definition, a
// definition that is not listed, or two definitions of one name are faults
// of the build, reported when the module is imported.
std::vector<const ModuleFunction*> ordered_functions() {
    std::unordered_map<std::string_view, const ModuleFunction*> by_name;
    for (const ModuleFunction* fn : module_functions())
        if (!by_name.emplace(fn->name, fn).second)
            core::fault("the module function " + fn->name + " is defined twice");
    std::vector<const ModuleFunction*> out;
    for (std::string_view name : kFunctionOrder) {
        auto it = by_name.find(name);
        if (it == by_name.end())
            core::fault("the module function " + std::string(name) +
                        " is listed in module.cpp but defined nowhere");
        out.push_back(it->second);
        by_name.erase(it);
    }
    std::vector<const ModuleFunction*> aids;
    for (const auto& [name, fn] : by_name) {
        if (name.empty() || name[0] != '_')
            core::fault("the module function " + std::string(name) +
                        " is defined but missing from the ordered list in module.cpp");
        aids.push_back(fn);
    }
    std::sort(aids.begin(), aids.end(),
              [](const ModuleFunction* a, const ModuleFunction* b) { return a->name < b->name; });
    out.insert(out.end(), aids.begin(), aids.end());
    return out;
}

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
    for (const ModuleFunction* def : ordered_functions()) {
        signature_of(*def);  // a signature that cannot be read fails the import
        Ref fn = Ref::checked(PyCFunction_NewEx(module_method_def(*def), module, module_name.get()));
        const char* name = def->name.c_str();
        if (name[0] == '_') {
            // Testing aids are reachable by name, outside __all__.
            if (PyObject_SetAttrString(module, name, fn.get()) < 0) throw_current();
        } else {
            add(module, name, fn.get());
        }
    }
    // The internal-fault type too is reachable by name, outside __all__.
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
