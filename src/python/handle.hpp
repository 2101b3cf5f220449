// The Python class `Problem`: an opaque, immutable handle holding one problem
// variant. Runs and sessions pick from the variant the problem they evaluate:
// a borrowed built-in problem, a callable problem made for the run, or a null
// problem built afresh from its dimension and seed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/problem.hpp"
#include "core/space.hpp"
#include "python/binding.hpp"

namespace movra::python {

// In declaration order; the order is how methods and runs dispatch.
enum class Variant {
    Bbob,
    Cec2022,
    Cec2014,
    Cec2017,
    Tsp,
    OneMax,
    IntQuadratic,
    CatMatch,
    MixedDiagnostic,
    Callable,
    CallableSpaced,
    F0
};

// Where a run on a benchmark problem is filed in an IOH archive.
struct LogIdentity {
    std::string suite;
    std::string function_name;
    std::uint32_t fid = 0;
    std::uint32_t instance = 0;
    double f_opt = 0.0;
};

struct Inner {
    Variant variant = Variant::Callable;
    std::shared_ptr<const core::Problem> held;  // Bbob .. MixedDiagnostic
    core::SearchSpace stored_space;             // Callable, CallableSpaced, F0
    Ref callable;                               // Callable, CallableSpaced
    bool vectorized = true;
    std::optional<double> optimum;              // what the handle's optimum() reports
    std::optional<LogIdentity> log;             // the variants that may log
    std::uint64_t f0_dim = 0, f0_seed = 0;

    const core::SearchSpace& space() const { return held ? held->space() : stored_space; }
};

PyObject* problem_type();  // the class object, created on first use
Ref make_problem(Inner inner);
// The handle behind a Python object; TypeError when it is none.
const Inner& problem_arg(PyObject* o);

// Module functions building handles.
PyObject* fn_bbob(Call& c);
PyObject* fn_from_callable(Call& c);
PyObject* fn_from_callable_spaced(Call& c);
PyObject* fn_bias_f0(Call& c);
PyObject* fn_tsp(Call& c);
PyObject* fn_tsp_load(Call& c);
PyObject* fn_tsp_tour_length(Call& c);
PyObject* fn_onemax(Call& c);
PyObject* fn_int_quadratic(Call& c);
PyObject* fn_cat_match(Call& c);
PyObject* fn_mixed_diagnostic(Call& c);

// Checks Python-built spaces beyond SearchSpace::make: float bounds must be
// finite, a categorical block with values needs at least one category, and
// the total number of values must fit the 64-bit dimension.
void check_python_space(const core::SearchSpace& space);

}  // namespace movra::python
