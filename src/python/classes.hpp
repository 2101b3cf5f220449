// The classes of the module besides Problem: EvalSession (eval_session.cpp),
// PyRng, a seeded stream for Python code, and EngineCtx and PopView, the
// per-call objects a Python generator or initialiser receives.
#pragma once

#include <cstdint>
#include <string>

#include "core/rng.hpp"
#include "python/binding.hpp"

namespace movra::python {

PyObject* eval_session_type();
PyObject* py_rng_type();
PyObject* engine_ctx_type();
PyObject* pop_view_type();

// Refuses a call on an object while another call on it is still running:
// the flag is set for the guard's lifetime, and a second guard on the same
// flag raises RuntimeError "{what}" instead.
class BusyGuard {
public:
    BusyGuard(bool& busy, const std::string& what);
    ~BusyGuard() { busy_ = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& busy_;
};

// A new PyRng holding a copy of `stream`.
Ref new_py_rng(const core::RngStream& stream);
// The current stream of a PyRng object; a PyRng in the middle of one of its
// own calls is refused (RuntimeError).
core::RngStream stream_of(PyObject* rng);

// A new EngineCtx over the objects of one call.
Ref new_engine_ctx(Ref space, Ref rng, std::uint64_t iteration);
// A new PopView over the objects of one call.
Ref new_pop_view(Ref individuals, Ref fitness);

}  // namespace movra::python
