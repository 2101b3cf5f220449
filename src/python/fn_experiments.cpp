// Module functions of the experiment runner: running a TOML experiment, and
// reducing its run records to results matrices and comparison packages.
#include "python/binding.hpp"

namespace movra::python {

namespace {

const ModuleFunction run_experiment{
    "run_experiment(spec_toml, journal=None, parallel=True, threads=None, log_dir=None)",
    R"doc(Run a benchmarking experiment described in TOML and return its run records.

The experiment crosses its algorithms (presets or inline specs), BBOB
problems, instances, seeds and budgets into planned runs and runs every one.
The interpreter lock is released for the whole experiment (its problems are
BBOB only, so no Python code runs meanwhile).

Parameters
----------
spec_toml : str
    The experiment spec as TOML text.
journal : str or None, default None
    Path of a checkpoint journal (JSON Lines). With a journal the
    experiment is resumable: runs already recorded there are skipped and
    new ones appended. The journal is tied to the parsed spec, so editing
    whitespace or comments of the TOML never invalidates it.
parallel : bool, default True
    Run on a thread pool rather than on the calling thread.
threads : int or None, default None
    Size of a pool built for this call; None uses the process-wide pool.
log_dir : str or None, default None
    Root directory of an IOHprofiler archive: every run this call executes
    is logged there (runs resumed from the journal were logged by the call
    that ran them).

Returns
-------
list of dict
    One record per run, in plan order, with the keys ``"algo"``, ``"fid"``,
    ``"dim"``, ``"instance"``, ``"seed"``, ``"budget"``, ``"suite"``,
    ``"best_f"``, ``"f_opt"``, ``"gap"`` (best_f - f_opt),
    ``"evals_used"`` and ``"wall_secs"``.

Raises
------
ValueError
    If the TOML cannot be read or does not describe a valid experiment, or
    if a run, the journal or the log cannot be written.

See Also
--------
results_matrix, per_budget_packages : reduce the records.)doc",
    not_implemented};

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
    If a record is not a dict or lacks a field, if ``aggregate`` is
    unknown, or if a cell has no record (an incomplete experiment).

Examples
--------
>>> run = {"fid": 1, "dim": 2, "instance": 1, "seed": 0, "budget": 100,
...        "f_opt": 1.0, "evals_used": 100}
>>> records = [dict(run, algo="a", best_f=1.5), dict(run, algo="b", best_f=3.0)]
>>> movra.results_matrix(records, 100)
(['a', 'b'], ['f1d2i1'], [[0.5, 2.0]]))doc",
    not_implemented};

const ModuleFunction per_budget_packages{
    "per_budget_packages(records, rope=0.0, samples=20000, seed=1, aggregate=\"mean\")",
    R"doc(One statistical comparison package per budget found in run records.

For each distinct budget, in ascending order, the results matrix at that
budget is compared as ``movra.stats.paper_package`` does.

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
    As ``results_matrix``, or when a budget's matrix cannot be compared
    ("stats error while building the paper package for budget ...").)doc",
    not_implemented};

}  // namespace

}  // namespace movra::python
