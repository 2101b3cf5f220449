// Module functions of the experiment runner: running a TOML experiment, and
// reducing its run records to results matrices and comparison packages.
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/numfmt.hpp"
#include "experiments/experiment.hpp"
#include "experiments/logged.hpp"
#include "experiments/reporting.hpp"
#include "experiments/resume.hpp"
#include "experiments/run.hpp"
#include "python/binding.hpp"
#include "python/run.hpp"
#include "python/stats_convert.hpp"

namespace movra::python {

namespace {

using experiments::RunRecord;

// ---------------------------------------------------------------- records

// Records from any iterable of dicts (as run_experiment returns them; "gap"
// and other keys are ignored). A value of the wrong type raises the
// conversion's own error, without the key's name.
std::vector<RunRecord> records_from_pylist(PyObject* records) {
    // PyObject_GetIter accepts any iterable, so lists, tuples and generators of dicts all work; a
    // non-iterable makes Ref::checked raise the pending Python error.
    Ref iter = Ref::checked(PyObject_GetIter(records));
    std::vector<RunRecord> out;
    // PyIter_Next gives a new reference, or null both at the end and on an error inside the
    // iterator; the loop cannot tell these apart, so the check after the loop does.
    while (PyObject* raw = PyIter_Next(iter.get())) {
        // The item is owned here so the dict stays alive while the borrowed values taken from it
        // are converted.
        Ref item = Ref::steal(raw);
        PyObject* dict = item.get();
        if (!PyDict_Check(dict))
            throw_error(PyExc_ValueError,
                        "records must be a list of dicts (as returned by run_experiment)");
        // PyDict_GetItemString returns a borrowed reference, or null when the key is absent; it
        // raises nothing, so absence must be checked by the caller.
        auto field = [dict](const char* key) -> PyObject* {
            return PyDict_GetItemString(dict, key);
        };
        // Fields without a default go through this check, so a missing key raises ValueError
        // naming the key instead of passing null to from_py.
        auto required = [&](const char* key) -> PyObject* {
            PyObject* v = field(key);
            if (!v)
                throw_error(PyExc_ValueError, std::string("record is missing field `") + key + "`");
            return v;
        };
        RunRecord r;
        PyObject* suite = field("suite");
        // Only "suite" and "wall_secs" are optional; an absent suite takes the library's default
        // suite, so records read without that key still form a full key.
        r.key.suite = suite ? from_py<std::string>(suite) : experiments::default_suite();
        r.key.algo = from_py<std::string>(required("algo"));
        r.key.fid = from_py<std::uint32_t>(required("fid"));
        r.key.dim = from_py<std::uint64_t>(required("dim"));
        r.key.instance = from_py<std::uint32_t>(required("instance"));
        r.key.seed = from_py<std::uint64_t>(required("seed"));
        r.key.budget = from_py<std::uint64_t>(required("budget"));
        // evals_used and the key fields are unsigned, so a negative Python int raises from the
        // conversion rather than wrapping around.
        r.evals_used = from_py<std::uint64_t>(required("evals_used"));
        PyObject* wall = field("wall_secs");
        // A missing wall time counts as 0.0; it is not part of the key and does not enter the gap.
        r.wall_secs = wall ? from_py<double>(wall) : 0.0;
        // The gap is not read even when present; later steps recompute it from best_f and f_opt,
        // so a stale "gap" value has no effect.
        r.best_f = from_py<double>(required("best_f"));
        r.f_opt = from_py<double>(required("f_opt"));
        out.push_back(std::move(r));
    }
    // The exhausted-or-failed case of PyIter_Next: an exception raised by the iterator is turned
    // into a C++ throw here instead of being silently taken as the end of the records.
    if (PyErr_Occurred()) throw_current();
    return out;
}

// Names must match exactly and are case-sensitive: "Mean" or "avg" raise ValueError.
experiments::Aggregate parse_aggregate(const std::string& name) {
    if (name == "mean") return experiments::Aggregate::Mean;
    if (name == "median") return experiments::Aggregate::Median;
    // throw_error raises, so no value is returned for any other name.
    throw_error(PyExc_ValueError,
                "unknown aggregate `" + name + "` (expected \"mean\" or \"median\")");
}

// A record whose gap is NaN has no place in a results matrix: refused with
// its position and its values. `budget` limits the check to the records of
// one budget.
void refuse_nan_gaps(const std::vector<RunRecord>& records, std::optional<std::uint64_t> budget) {
    // The index reported is the position in the whole list, even when a budget filter skips
    // records, so it points at the caller's own list entry.
    for (std::size_t i = 0; i < records.size(); ++i) {
        const RunRecord& r = records[i];
        if (budget && r.key.budget != *budget) continue;
        // The gap is NaN when either value is NaN, and also when both are the same infinity:
        // best_f = inf and f_opt = inf give inf - inf = NaN. An infinite gap such as best_f = inf
        // with a finite f_opt passes.
        if (!std::isnan(r.best_f - r.f_opt)) continue;
        // Only the first offending record is reported; the message carries the problem segment and
        // both raw values so the cause of the NaN can be seen.
        throw_error(
            PyExc_ValueError,
            "record " + std::to_string(i) + " (algorithm `" + r.key.algo + "` on problem `" +
                experiments::problem_segment(r.key.suite, r.key.fid, r.key.dim, r.key.instance) +
                "` at budget " + std::to_string(r.key.budget) +
                ") has no gap: best_f - f_opt is NaN (best_f " + core::format_real(r.best_f) +
                ", f_opt " + core::format_real(r.f_opt) +
                "); results matrices need a number for every run");
    }
}

// ---------------------------------------------------------------- running

// Runs the experiment with the interpreter lock released and Ctrl-C
// watched. A Ctrl-C starts no further run and stops the runs under way at
// their next poll; the runs that ended are journalled and logged, the ones
// it stopped are not, and the call raises KeyboardInterrupt.
std::vector<RunRecord> run_spec(const experiments::ExperimentSpec& spec,
                                const std::optional<std::filesystem::path>& journal, bool parallel,
                                std::optional<std::size_t> threads,
                                const std::optional<std::filesystem::path>& log_dir) {
    using Outcome = core::Result<std::vector<RunRecord>, logs::ExperimentError>;
    // The branches are checked in a fixed order: a journal takes precedence and still receives
    // log_dir, parallel and threads; log_dir alone picks the logged runner; otherwise parallel
    // picks the pool and false runs sequentially.
    auto run = [&](core::Interrupt* interrupt) -> Outcome {
        if (journal)
            return experiments::run_experiment_with_checkpoint(spec, *journal, parallel, threads,
                                                               log_dir, interrupt);
        if (log_dir) {
            auto logged =
                experiments::run_experiment_logged(spec, *log_dir, parallel, threads, interrupt);
            // The logged runner returns more than records; only its records are kept, and its
            // error is passed on unchanged.
            if (!logged) return core::unexpected(std::move(logged).error());
            return std::move(logged->records);
        }
        if (parallel) return experiments::run_experiment_parallel(spec, threads, interrupt);
        return experiments::run_experiment_sequential(spec, interrupt);
    };
    // The whole experiment runs inside run_unlocked, which is what releases the interpreter lock
    // and supplies the Interrupt that the runners poll.
    auto outcome = run_unlocked([&](core::Interrupt& interrupt) -> Outcome {
        std::optional<Outcome> out;
        std::exception_ptr failure;
        // Exceptions are caught rather than left to propagate, so that the stop check below runs
        // first, whatever the runner threw.
        try {
            out.emplace(run(&interrupt));
        } catch (...) {
            failure = std::current_exception();
        }
        // An interrupted call raises the interrupt's exception, whatever
        // else became of its runs (a fault of a run included).
        if (interrupt.stop_requested()) throw core::Interrupted{};
        if (failure) std::rethrow_exception(failure);
        // Reached only when run returned normally, so out holds a value here.
        return std::move(*out);
    });
    // An internal fault of a run reaches the boundary as the module's
    // internal-fault type.
    return value_or_raise(std::move(outcome));
}

// Arguments are read first, then the spec is parsed, then the paths are checked, so a bad TOML
// raises before a bad path.
const ModuleFunction run_experiment{
    "run_experiment(spec_toml, journal=None, parallel=True, threads=None, log_dir=None)",
    R"doc(Run a benchmarking experiment described in TOML and return its run records.

The experiment crosses its algorithms (presets or inline specs), BBOB
problems, instances, seeds and budgets into planned runs and runs every one:
on a thread pool, one task per run, or one after another on the calling
thread. The interpreter lock is released for the whole experiment (its
problems are BBOB only, so no Python code runs meanwhile). A run's results
depend on its seed and the seed's position in ``seeds`` alone, so the
records are the same whichever way the runs execute.

With ``journal`` the experiment is resumable: every run that ends is
appended to the journal (JSON Lines), and a later call with the same spec
and path executes only the runs the journal lacks, after a crash or a kill
too (a line cut short is dropped and its run executes again). The journal is
tied to the parsed spec, so editing white space or comments of the TOML never
invalidates it; changing a value does.

Ctrl-C ends the call with KeyboardInterrupt: no further run starts and the
runs under way stop. Every run that ended before is journalled and logged as
usual; a run it stopped part-way is neither, so calling again with the same
journal executes exactly the runs that are missing.

Parameters
----------
spec_toml : str
    The experiment spec as TOML text.
journal : str or None, default None
    Path of the checkpoint journal. Created with its header when missing;
    never truncated except to cut a torn last line.
parallel : bool, default True
    Run on a thread pool rather than on the calling thread. In parallel
    every run executes even when another fails, and the failure of the
    earliest run in plan order is reported; sequentially the first failure
    ends the call.
threads : int or None, default None
    Number of workers of a pool built for this call (0: as many as the
    process-wide pool); None uses the process-wide pool, sized by the
    environment variable MOVRA_NUM_THREADS or else the CPU count. Ignored
    when ``parallel`` is false.
log_dir : str or None, default None
    Root directory of an IOHprofiler archive: every run this call executes
    is logged there (runs resumed from the journal were logged by the call
    that ran them). When a run fails, the runs that succeeded are still
    logged; with a journal, a run is journalled only once its log is
    written.

Returns
-------
list of dict
    One record per run, in plan order, with the keys ``"algo"``, ``"fid"``,
    ``"dim"``, ``"instance"``, ``"seed"``, ``"budget"``, ``"suite"``,
    ``"best_f"``, ``"f_opt"``, ``"gap"`` (best_f - f_opt),
    ``"evals_used"`` and ``"wall_secs"`` (the engine run alone). Records
    resumed from the journal carry the values journalled then.

Raises
------
ValueError
    If the TOML cannot be read or does not describe a valid experiment, if
    the journal belongs to another experiment or cannot be read, or if a
    run, the journal or the log cannot be written.
OverflowError
    If ``threads`` is negative.

See Also
--------
results_matrix, per_budget_packages : reduce the records.

Examples
--------
>>> spec = """
... name = "demo"
... seeds = [1, 2]
... budgets = [500]
... [[algorithms]]
... name = "rs"
... preset = { kind = "random_search", pop_size = 10 }
... [[problems]]
... suite = "bbob"
... fid = 1
... dim = 2
... instances = [1]
... """
>>> records = movra.run_experiment(spec)
>>> [(r["algo"], r["seed"], r["evals_used"]) for r in records]
[('rs', 1, 500), ('rs', 2, 500)])doc",
    [](Call& c) -> PyObject* {
        const auto text = c.get<std::string>("spec_toml");
        const auto journal = c.get<std::optional<std::string>>("journal");
        const auto parallel = c.get<bool>("parallel");
        const auto threads = c.get<std::optional<std::uint64_t>>("threads");
        const auto log_dir = c.get<std::optional<std::string>>("log_dir");
        // The spec is parsed before anything touches the filesystem; a parse failure leaves no
        // journal or log files behind.
        const auto spec = value_or_raise(experiments::ExperimentSpec::from_toml(text));
        std::optional<std::filesystem::path> journal_path, log_path;
        if (journal) journal_path = checked_path(*journal, "journal");
        if (log_dir) {
            // checked_path runs before the empty test, so a path holding a NUL raises the path
            // error even when log_dir is otherwise usable.
            log_path = checked_path(*log_dir, "log_dir");
            // An empty root would be the current folder.
            if (log_dir->empty())
                throw_error(PyExc_ValueError,
                            "invalid log_dir: it is empty; the archive root must be a path");
        }
        // threads is converted as unsigned, which is why a negative value raises OverflowError
        // before the run starts.
        const auto records = run_spec(spec, journal_path, parallel, threads, log_path);
        // records_to_py adds the computed "gap" key; records_from_pylist ignores it on the way
        // back in.
        return records_to_py(records).release();
    }};

const ModuleFunction results_matrix{
    "results_matrix(records, budget, aggregate=\"mean\")",
    R"doc(The matrix of aggregated gaps of run records at one budget.

Rows are problems (one per suite, function, dimension and instance), columns
algorithms, both in order of first appearance; a cell is the mean or median
over seeds of ``best_f - f_opt``. The result feeds ``movra.stats``.

Parameters
----------
records : iterable of dict
    Run records as ``run_experiment`` or ``read_ioh_records`` return them
    (``"gap"`` is ignored and recomputed; ``"suite"`` defaults to
    "movra-bbob" and ``"wall_secs"`` to 0.0).
budget : int
    The budget whose records are used.
aggregate : str, default "mean"
    "mean" or "median".

Returns
-------
tuple
    ``(algorithm_names, problem_labels, rows)``: two lists of str and a
    list of rows of floats, one row per problem label. No record at this
    budget gives three empty lists.

Raises
------
ValueError
    If a record is not a dict or lacks a field, if a record at this budget
    has a NaN gap, if ``aggregate`` is unknown, or if a cell has no record
    (an incomplete experiment).
TypeError, OverflowError
    If a record's value has the wrong type or range (as the conversion of
    that value raises it).

Examples
--------
>>> run = {"fid": 1, "dim": 2, "instance": 1, "seed": 0, "budget": 100,
...        "f_opt": 1.0, "evals_used": 100}
>>> records = [dict(run, algo="a", best_f=1.5), dict(run, algo="b", best_f=3.0)]
>>> movra.results_matrix(records, 100)
(['a', 'b'], ['f1d2i1'], [[0.5, 2.0]]))doc",
    [](Call& c) -> PyObject* {
        const auto budget = c.get<std::uint64_t>("budget");
        const auto aggregate = c.get<std::string>("aggregate");
        // Records are converted before the aggregate name is parsed, so a malformed record raises
        // ahead of an unknown aggregate.
        const auto records = records_from_pylist(c.obj("records"));
        const auto how = parse_aggregate(aggregate);
        // Only records at the requested budget are checked, so a NaN gap at another budget does
        // not block this matrix.
        refuse_nan_gaps(records, budget);
        // Missing cells, for example an algorithm without a run on some problem, come back as an
        // error and are raised as ValueError here.
        const auto m = value_or_raise(experiments::results_matrix(records, budget, how));
        Ref names = to_py(m.algorithms);
        Ref labels = to_py(m.problems);
        Ref rows = to_py(m.rows);
        // PyTuple_Pack takes its own references, so the three Refs still release theirs when they
        // go out of scope.
        return check(PyTuple_Pack(3, names.get(), labels.get(), rows.get()));
    }};

const ModuleFunction per_budget_packages{
    "per_budget_packages(records, rope=0.0, samples=20000, seed=1, aggregate=\"mean\")",
    R"doc(One statistical comparison package per budget found in run records.

For each distinct budget, in ascending order, the results matrix at that
budget is compared as ``movra.stats.paper_package`` does (the native
``movra::experiments::per_budget_packages``). The interpreter lock is held
for the whole call; Ctrl-C stops it (KeyboardInterrupt).

Parameters
----------
records : iterable of dict
    Run records, as for ``results_matrix``.
rope : float, default 0.0
    Region of practical equivalence of the Bayesian signed-rank tests.
samples : int, default 20000
    Monte Carlo samples of the Bayesian tests.
seed : int, default 1
    Seed of the Bayesian tests (the same for every budget).
aggregate : str, default "mean"
    "mean" or "median".

Returns
-------
list
    ``[budget, package]`` pairs (lists), ``package`` being the dict that
    ``movra.stats.paper_package`` returns.

Raises
------
ValueError
    As ``results_matrix`` (a NaN gap at any budget included), or when a
    budget's matrix cannot be compared ("stats error while building the
    paper package for budget ...").
TypeError, OverflowError
    As ``results_matrix``.)doc",
    [](Call& c) -> PyObject* {
        const auto rope = c.get<double>("rope");
        const auto samples = c.get<std::uint64_t>("samples");
        const auto seed = c.get<std::uint64_t>("seed");
        const auto aggregate = c.get<std::string>("aggregate");
        const auto records = records_from_pylist(c.obj("records"));
        const auto how = parse_aggregate(aggregate);
        // With no budget filter every record is checked, since every distinct budget yields a
        // package.
        refuse_nan_gaps(records, std::nullopt);
        // The lock is held; Ctrl-C stops the sampling.
        const auto packages = value_or_raise(run_watched_locked(
            [&] { return experiments::per_budget_packages(records, rope, samples, seed, how); }));
        // The list starts with empty slots; each one is filled exactly once in the loop below.
        Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(packages.size())));
        for (std::size_t i = 0; i < packages.size(); ++i) {
            const auto& [budget, package] = packages[i];
            Ref pair = Ref::checked(PyList_New(2));
            // PyList_SetItem steals the reference, so each element's Ref is released into the list
            // instead of being decremented.
            PyList_SetItem(pair.get(), 0, to_py(budget).release());
            PyList_SetItem(pair.get(), 1, paper_package_to_py(package).release());
            // The pair list is handed to the outer list the same way, so only the outer list
            // remains owned here.
            PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), pair.release());
        }
        return list.release();
    }};

}  // namespace

}  // namespace movra::python
