// Module functions that read IOHprofiler run archives back: run records,
// ECDF (anytime) curves and the export to the COCO/BBOB data format.
#include "python/binding.hpp"

namespace movra::python {

namespace {

const ModuleFunction read_ioh_records{
    "read_ioh_records(log_root, budgets)",
    R"doc(Run records read back from an IOHprofiler archive.

Reads the archive written by ``solve(..., log_dir=...)`` or
``run_experiment(..., log_dir=...)`` and makes one record per run and
budget, in the shape ``run_experiment`` returns, so that
``results_matrix`` and ``per_budget_packages`` accept them unchanged. At a
budget smaller than the run's own, ``best_f`` and ``evals_used`` are those
the run had reached by then.

Parameters
----------
log_root : str
    Root directory of the archive.
budgets : sequence of int
    The budgets to make records for.

Returns
-------
list of dict
    Record dicts (``"wall_secs"`` is 0.0).

Raises
------
ValueError
    If the archive cannot be read ("IOH log read error: ...").)doc",
    not_implemented};

const ModuleFunction ecdf{
    "ecdf(log_root, targets=None, per_algo=True)",
    R"doc(ECDF (anytime performance) curves of an IOHprofiler archive.

A curve gives, for each evaluation count, the fraction of (run, target)
pairs in which the run had reached the target by then (targets are
distances to the optimum value).

Parameters
----------
log_root : str
    Root directory of the archive.
targets : sequence of float or None, default None
    Target gaps; None uses the 51 default targets 10**(2 - 0.2 i),
    i = 0..50.
per_algo : bool, default True
    One curve per algorithm (grouped by algorithm name only) or one pooled
    curve.

Returns
-------
list or dict
    With ``per_algo``, a list of ``(algo_name, curve)`` tuples in order of
    first appearance; otherwise one curve. A curve is a dict
    ``{"evals": [...], "proportion": [...]}``.

Raises
------
ValueError
    If the archive cannot be read or a run lacks its seed or optimum
    ("IOH log read error: ...").)doc",
    not_implemented};

const ModuleFunction coco_export{
    "coco_export(log_root, out_dir)",
    R"doc(Export an IOHprofiler archive in the COCO/BBOB data format.

Writes a COCO "old format" archive (for cocopp and the like) rooted at
``out_dir``. BBOB runs only.

Parameters
----------
log_root : str
    Root directory of the IOHprofiler archive.
out_dir : str
    Root directory of the export.

Returns
-------
list of str
    The paths of the files written, sorted.

Raises
------
ValueError
    If the archive cannot be read, holds runs of another suite than
    "movra-bbob", or the export cannot be written ("COCO export error:
    ...").)doc",
    not_implemented};

}  // namespace

}  // namespace movra::python
