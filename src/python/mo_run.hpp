// NSGA-II runs as Python starts them: plain, or logged to a "movra-moa v1"
// archive. The logged run lives here because it joins the run (components)
// and the archive writer (logs), which see only the core; both runs take the
// check that may end a long run between two evaluated batches.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "components/nsga2.hpp"
#include "core/error_cases.hpp"
#include "core/mo.hpp"
#include "core/result.hpp"
#include "logs/mo_archive.hpp"

namespace movra::python {

namespace mo_run_logged_error {
struct Nsga2 {
    components::Nsga2Error error;
};
struct Archive {
    logs::MoArchiveError error;
};
}  // namespace mo_run_logged_error

// A logged run's failure: the run's own error or the archive's, shown with
// that error's text.
class MoRunLoggedError
    : public core::ErrorCases<mo_run_logged_error::Nsga2, mo_run_logged_error::Archive> {
public:
    using ErrorCases::ErrorCases;
    enum class Kind { Nsga2, Archive };
    Kind kind() const { return static_cast<Kind>(index()); }
    std::string display() const;
};

// Called on the run's thread, the interpreter lock released, after every
// evaluated batch (the initial population, then each generation's
// offspring). The place for a check that ends a run early, such as a pending
// interrupt: it throws (a PyFault carrying the Python exception), the run
// unwinds to the run bridge and the bridge raises it. Empty: no check.
using BatchCheck = std::function<void()>;

// nsga2_run with the check between batches; the same draws and result.
core::Result<components::MoRunResult, components::Nsga2Error> nsga2_run_checked(
    const core::MoProblem& problem, const components::Nsga2Config& cfg, const BatchCheck& check);

// The run of nsga2_run_checked, with every point that enters the run's
// non-dominated archive (feasible points only) recorded in
// "<dir>/<label>-s<seed>.moa". The settings, the space and the budget's room
// for the initial population are checked first, then the label and the
// space's fitness for the archive: any refusal leaves the folder untouched
// (an earlier file of the same name stays as it was, and none is created).
// The file is put in place when the run has succeeded, replacing an earlier
// one; a failed run leaves the earlier one.
core::Result<components::MoRunResult, MoRunLoggedError> nsga2_run_logged(
    const core::MoProblem& problem, const components::Nsga2Config& cfg,
    const std::filesystem::path& dir, std::string_view label, const BatchCheck& check = {});

}  // namespace movra::python
