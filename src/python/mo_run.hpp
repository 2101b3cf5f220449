// The logged NSGA-II run as Python starts it: the run's archive of
// non-dominated points written to a "movra-moa v1" file. It lives here
// because it joins the run (components) and the archive writer (logs), which
// see only the core.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "components/nsga2/nsga2.hpp"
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

// The run of components::nsga2_run (the same draws and result), with every
// point that enters the run's non-dominated archive (feasible points only)
// recorded in "<dir>/<label>-s<seed>.moa". The settings, the space and the
// budget's room for the initial population are checked first, then the label
// and the space's fitness for the archive: any refusal leaves the folder
// untouched (an earlier file of the same name stays as it was, and none is
// created). The file is put in place when the run has succeeded, replacing an
// earlier one; a failed run leaves the earlier one. The run polls the
// thread's interrupt (core/interrupt.hpp), and the interrupt is checked once
// more before the file is put in place: an interrupted run throws
// core::Interrupted and writes nothing.
core::Result<components::MoRunResult, MoRunLoggedError> nsga2_run_logged(
    const core::MoProblem& problem, const components::Nsga2Config& cfg,
    const std::filesystem::path& dir, std::string_view label);

}  // namespace movra::python
