// The Python class `Problem`: an opaque, immutable handle over one problem.
// Whatever built it, a handle gives runs and sessions the same three things:
// the `core::Problem` to evaluate (one shared problem, or one made fresh for
// each run), the search space, and the identity under which a run on it is
// filed in a log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/problem.hpp"
#include "core/space.hpp"
#include "python/binding.hpp"

namespace movra::python {

// Which evaluation session `EvalSession.for_problem` opens over a handle:
// one over float points, one over tours, or none (the discrete and mixed
// diagnostics and callables over a general space have no ask/tell session).
enum class SessionSupport { Float, Permutation, None };

// Who a problem is in a log. `optimum` is also what `Problem.optimum()`
// reports. Only a `loggable` problem may be written to an IOH archive; its
// optimum is then known.
struct ProblemIdentity {
    std::string suite;          // "movra-bbob", "movra-cec2022", ...; empty when never filed
    std::string function_name;  // e.g. the BBOB function's name, "cec2014-f3", "callable"
    std::uint32_t fid = 0;
    std::uint32_t instance = 1;
    std::optional<double> optimum;
    bool loggable = false;

    // A problem whose runs may be filed in an IOH archive.
    static ProblemIdentity logged(std::string suite, std::string function_name,
                                  std::uint32_t fid, std::uint32_t instance, double optimum) {
        return {std::move(suite), std::move(function_name), fid, instance, optimum, true};
    }
    // A problem never filed (fid 0, instance 1); an evaluation session still
    // reports its suite and name.
    static ProblemIdentity unlogged(std::string suite, std::string function_name,
                                    std::optional<double> optimum) {
        return {std::move(suite), std::move(function_name), 0, 1, optimum, false};
    }
};

class ProblemHandle {
public:
    // Makes the problem of one run or session. `python_state` is the Python
    // object the handle keeps for it (null when it keeps none); the problem
    // holds a reference of its own if it needs the object. Called with the
    // interpreter lock held.
    using Factory = std::function<std::unique_ptr<core::Problem>(PyObject* python_state)>;

    // Every run and session evaluates this one problem. It must be immutable:
    // runs on several threads evaluate it at once.
    static ProblemHandle shared(SessionSupport sessions,
                                std::shared_ptr<const core::Problem> problem,
                                ProblemIdentity identity);

    // Every run and session evaluates a problem of its own, made by `make`
    // over `space` (the space the handle's methods report, and the problem's).
    // For problems that carry state through a run (a noise stream, Python
    // objects). The handle owns `python_state` and shows it to Python's
    // garbage collector.
    static ProblemHandle per_run(SessionSupport sessions, core::SearchSpace space,
                                 ProblemIdentity identity, Factory make,
                                 Ref python_state = Ref());

    SessionSupport sessions() const { return sessions_; }
    const ProblemIdentity& identity() const { return identity_; }
    const core::SearchSpace& space() const { return shared_ ? shared_->space() : space_; }

    // The problem one run or one session evaluates; the caller owns its
    // share. With the interpreter lock held. ValueError once the garbage
    // collector has taken the handle's Python state.
    std::shared_ptr<const core::Problem> problem() const;

    // Garbage-collector support of the Python class.
    int traverse(visitproc visit, void* arg) const;
    void clear();

private:
    ProblemHandle(SessionSupport sessions, ProblemIdentity identity)
        : sessions_(sessions), identity_(std::move(identity)) {}

    SessionSupport sessions_;
    ProblemIdentity identity_;
    std::shared_ptr<const core::Problem> shared_;
    core::SearchSpace space_;
    Factory make_;
    Ref python_state_;
    bool had_python_state_ = false;
};

PyObject* problem_type();  // the class object, created on first use
// A new Python `Problem` object owning the handle.
Ref new_problem(ProblemHandle handle);
// The handle behind a Python object; TypeError when it is none. Valid while
// the object lives.
const ProblemHandle& problem_arg(PyObject* o);

// The most values one point of a problem may hold: 2^40. No machine holds a
// population of larger points (a single one would take 8 TiB as floats),
// and sizes up to it never overflow the arithmetic on them.
inline constexpr std::uint64_t kMaxPointValues = std::uint64_t{1} << 40;

// ValueError "{what} = {n} is too large: a point holds at most 2^40 =
// 1099511627776 values" when n exceeds kMaxPointValues.
void check_point_size(std::string_view what, std::uint64_t n);

// Checks Python-built spaces beyond SearchSpace::make: float bounds must be
// finite, a categorical block with values needs at least one category, and
// the blocks together hold at most kMaxPointValues values.
void check_python_space(const core::SearchSpace& space);
// SearchSpace::make, then check_python_space; ValueError on failure.
core::SearchSpace python_space(std::vector<core::Block> blocks);

}  // namespace movra::python
