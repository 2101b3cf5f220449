// Module functions of the structural-bias analysis (movra.bias): does an
// algorithm prefer parts of the search space for reasons that have nothing
// to do with the objective?
#include "python/binding.hpp"

namespace movra::python {

namespace {

const ModuleFunction bias_structural{
    "bias_structural(spec_json, dim, budget, runs=30, seed=0)",
    R"doc(Structural-bias scan of an algorithm on the null problem.

``movra.bias.structural``. Runs the algorithm ``runs`` times on the pure
noise problem on [0, 1]**dim (see ``movra.problems.bias_f0``) and tests,
dimension by dimension, whether the final best points are uniformly spread
(Kolmogorov-Smirnov and Anderson-Darling, Holm-corrected). An unbiased
algorithm leaves no evidence.

Parameters
----------
spec_json : str
    The algorithm spec, for example ``movra.presets.pso(30, 10000)``.
dim : int
    Dimension of the null problem, at least 1.
budget : int
    Evaluation budget of each run.
runs : int, default 30
    Number of runs.
seed : int, default 0
    Master seed.

Returns
-------
dict
    ``"per_dim_ks"`` (one ``{"d", "p_value", "n"}`` dict per dimension),
    ``"per_dim_ad"`` (one ``{"a2", "p_value", "n"}`` dict per dimension),
    ``"holm_rejections_ks"``, ``"holm_rejections_ad"`` (int),
    ``"verdict"`` ("evidence" or "no_evidence"), ``"detail"`` (str, or
    None without evidence) and ``"final_positions"`` (runs x dim rows).

Raises
------
ValueError
    If the spec cannot be read or run, or the configuration is invalid
    ("invalid bias-scan configuration: ...").

Examples
--------
>>> r = movra.bias.structural(movra.presets.random_search(10, 100), 2, 100, runs=5)
>>> r["verdict"] in ("evidence", "no_evidence"), len(r["final_positions"])
(True, 5))doc",
    not_implemented};

const ModuleFunction bias_structural_positions{
    "bias_structural_positions(final_positions)",
    R"doc(Structural-bias test of final positions you collected yourself.

``movra.bias.structural_positions``. The same battery as
``movra.bias.structural`` for algorithms written outside movra: run your
algorithm repeatedly on ``movra.problems.bias_f0`` and pass each run's
final best point.

Parameters
----------
final_positions : sequence of sequence of float
    One row per run, all of the same length (the dimension), values in
    [0, 1]; at least 5 rows.

Returns
-------
dict
    The keys of ``movra.bias.structural``.

Raises
------
ValueError
    If there are fewer than 5 rows, a row is empty, or the rows differ in
    length.

Examples
--------
>>> rows = [[0.1, 0.9], [0.3, 0.2], [0.5, 0.6], [0.7, 0.4], [0.9, 0.8]]
>>> movra.bias.structural_positions(rows)["final_positions"] == rows
True)doc",
    not_implemented};

const ModuleFunction bias_central{
    "bias_central(spec_json, dim, budget, fids=None, instances_shifted=None, runs_per=20, "
    "seed=0)",
    R"doc(Central-bias scan: does an algorithm profit from optima at the centre of the domain?

``movra.bias.central``. For every BBOB function, instance and run, runs the
algorithm twice with the same seed, once with the optimum moved to the
centre of the domain and once where the instance put it, and compares the
final gaps (paired Wilcoxon test and Cliff's delta).

Parameters
----------
spec_json : str
    The algorithm spec.
dim : int
    Dimension of the BBOB problems.
budget : int
    Evaluation budget of each run.
fids : sequence of int or None, default None
    BBOB function ids; None means (1, 4, 13). Functions 5, 6, 20 and 24
    cannot be re-centred.
instances_shifted : sequence of int or None, default None
    Instances; None means (1, 2).
runs_per : int, default 20
    Runs per function and instance.
seed : int, default 0
    Master seed.

Returns
-------
dict
    ``"gap_centered"``, ``"gap_shifted"`` (lists of float),
    ``"wilcoxon"`` (as ``movra.stats.wilcoxon`` returns), ``"effect"``
    (Cliff's delta of shifted against centred gaps), ``"verdict"`` and
    ``"detail"``.

Raises
------
ValueError
    If the spec cannot be read or run, or the configuration is invalid.)doc",
    not_implemented};

const ModuleFunction bias_report{
    "bias_report(spec_json, dim, budget, seed=0, structural_runs=None, central_fids=None, "
    "central_instances=None, central_runs_per=None)",
    R"doc(Both bias scans of an algorithm, with a LaTeX verdict table.

``movra.bias.report``. Runs ``movra.bias.structural`` and
``movra.bias.central`` and summarises them. With the defaults that is
30 + 240 runs of the spec.

Parameters
----------
spec_json : str
    The algorithm spec.
dim : int
    Dimension of the problems.
budget : int
    Evaluation budget of each run.
seed : int, default 0
    Master seed.
structural_runs : int or None, default None
    Runs of the structural scan; None means 30.
central_fids : sequence of int or None, default None
    BBOB functions of the central scan; None means (1, 4, 13).
central_instances : sequence of int or None, default None
    Instances of the central scan; None means (1, 2).
central_runs_per : int or None, default None
    Runs per function and instance of the central scan; None means 20.

Returns
-------
dict
    ``"structural"`` (as ``structural`` returns), ``"central"`` (as
    ``central`` returns), ``"signature"`` (None), ``"latex_summary"``
    (str) and ``"plot_data"`` (``final_positions``, ``gap_centered`` and
    ``gap_shifted``, for plotting).

Raises
------
ValueError
    If the spec cannot be read or run, or the configuration is invalid.)doc",
    not_implemented};

}  // namespace

}  // namespace movra::python
