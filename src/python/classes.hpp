// The classes of the module besides Problem: EvalSession, PyRng, EngineCtx
// and PopView. Their behaviour arrives with their subsystems; until then the
// classes exist with their full surface and each member raises
// NotImplementedError.
#pragma once

#include "python/binding.hpp"

namespace movra::python {

PyObject* eval_session_type();
PyObject* py_rng_type();
PyObject* engine_ctx_type();
PyObject* pop_view_type();

}  // namespace movra::python
