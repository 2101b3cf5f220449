// solve: one algorithm spec run on one problem handle, and the run bridge
// that releases the interpreter lock around a run and turns every way it can
// end into a result or one Python exception.
#pragma once

#include <functional>
#include <string>

#include "core/engine.hpp"
#include "core/result.hpp"
#include "python/binding.hpp"

namespace movra::python {

// What a run routine gives back: the result, or a message for ValueError.
using RunOutcome = core::Result<core::RunResult, std::string>;

// Runs `work` with the lock released. A Python exception carried out of the
// run is re-raised unchanged; an internal fault becomes RuntimeError with its
// message ("unknown panic" without one); an error value becomes ValueError.
core::RunResult run_with_bridge(const std::function<RunOutcome()>& work);

PyObject* fn_solve(Call& c);

}  // namespace movra::python
