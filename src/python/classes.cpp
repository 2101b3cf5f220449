#include "python/classes.hpp"

namespace movra::python {

namespace {

struct PlainObject {
    PyObject ob_base;
};

void plain_dealloc(PyObject* self) {
    GilHeldScope held;
    free_instance(self);
}

#define MOVRA_PENDING(var, name, sig)                                 \
    const FnDef var{name, sig "\n--\n\n(not available in this build yet)", not_implemented}

// ---- EvalSession -------------------------------------------------------------

const FnDef kSessionNew{"EvalSession",
                        "EvalSession(fid, dim, instance, budget, log_dir=None, "
                        "algo_name=\"custom\", seed=0)\n--\n\n",
                        not_implemented};
MOVRA_PENDING(kForProblem, "for_problem",
              "for_problem(problem, budget, log_dir=None, algo_name=\"custom\", seed=0)");
MOVRA_PENDING(kEvaluate, "evaluate", "evaluate($self, xs)");
MOVRA_PENDING(kEvalsUsed, "evals_used", "evals_used($self)");
MOVRA_PENDING(kBudget, "budget", "budget($self)");
MOVRA_PENDING(kBest, "best", "best($self)");
MOVRA_PENDING(kFOpt, "f_opt", "f_opt($self)");
MOVRA_PENDING(kKind, "kind", "kind($self)");
MOVRA_PENDING(kRandomPermutation, "random_permutation", "random_permutation($self)");
MOVRA_PENDING(kFinish, "finish", "finish($self)");

PyMethodDef static_method(const FnDef& def, PyCFunctionWithKeywords tramp) {
    PyMethodDef m = method_def(def, tramp);
    m.ml_flags |= METH_STATIC;
    return m;
}

PyMethodDef g_session_methods[] = {
    static_method(kForProblem, trampoline<kForProblem>),
    method_def(kEvaluate, trampoline<kEvaluate>),
    method_def(kEvalsUsed, trampoline<kEvalsUsed>),
    method_def(kBudget, trampoline<kBudget>),
    method_def(kBest, trampoline<kBest>),
    method_def(kFOpt, trampoline<kFOpt>),
    method_def(kKind, trampoline<kKind>),
    method_def(kRandomPermutation, trampoline<kRandomPermutation>),
    method_def(kFinish, trampoline<kFinish>),
    {nullptr, nullptr, 0, nullptr},
};

PyObject* session_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    return dispatch(kSessionNew, nullptr, args, kwargs);
}

// ---- PyRng -------------------------------------------------------------------

MOVRA_PENDING(kNextF64, "next_f64", "next_f64($self)");
MOVRA_PENDING(kNextBelow, "next_below", "next_below($self, n)");
MOVRA_PENDING(kSplit, "split", "split($self, child_id)");
MOVRA_PENDING(kFromMaster, "from_master", "from_master(master_seed, path)");

PyMethodDef g_rng_methods[] = {
    method_def(kNextF64, trampoline<kNextF64>),
    method_def(kNextBelow, trampoline<kNextBelow>),
    method_def(kSplit, trampoline<kSplit>),
    static_method(kFromMaster, trampoline<kFromMaster>),
    {nullptr, nullptr, 0, nullptr},
};

// ---- EngineCtx and PopView -----------------------------------------------------

PyObject* pending_attribute(PyObject*, void*) {
    return guarded([]() -> PyObject* {
        throw_error(PyExc_NotImplementedError,
                    "this attribute is not available in this build of movra yet");
    });
}

PyGetSetDef g_ctx_getset[] = {
    {"iteration", pending_attribute, nullptr, "The generation counter.", nullptr},
    {"space", pending_attribute, nullptr, "The search space as a list of block dicts.", nullptr},
    {"rng", pending_attribute, nullptr, "The calling role's random stream (a PyRng).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef g_pop_getset[] = {
    {"individuals", pending_attribute, nullptr, "The members' genotype values.", nullptr},
    {"fitness", pending_attribute, nullptr, "The members' values as a float64 array.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* g_session = nullptr;
PyObject* g_rng = nullptr;
PyObject* g_ctx = nullptr;
PyObject* g_pop = nullptr;

}  // namespace

PyObject* eval_session_type() {
    if (!g_session)
        g_session = make_class(
            "EvalSession",
            "EvalSession(fid, dim, instance, budget, log_dir=None, algo_name=\"custom\", "
            "seed=0)\n--\n\nA budgeted ask-and-tell evaluation session over a BBOB function "
            "(or, through for_problem, over a problem handle).",
            sizeof(PlainObject), plain_dealloc, g_session_methods, nullptr, session_new);
    return g_session;
}

PyObject* py_rng_type() {
    if (!g_rng)
        g_rng = make_class("PyRng",
                           "A seeded random stream of the engine, as Python sees it: the same "
                           "seed and path give the same draws, bit for bit.",
                           sizeof(PlainObject), plain_dealloc, g_rng_methods, nullptr, nullptr);
    return g_rng;
}

PyObject* engine_ctx_type() {
    if (!g_ctx)
        g_ctx = make_class("EngineCtx",
                           "What a Python generator or initializer receives from the engine: "
                           "the iteration, the search space and its random stream.",
                           sizeof(PlainObject), plain_dealloc, nullptr, g_ctx_getset, nullptr);
    return g_ctx;
}

PyObject* pop_view_type() {
    if (!g_pop)
        g_pop = make_class("PopView",
                           "A read-only snapshot of the population handed to a Python "
                           "generator: its individuals and their fitness values.",
                           sizeof(PlainObject), plain_dealloc, nullptr, g_pop_getset, nullptr);
    return g_pop;
}

}  // namespace movra::python
