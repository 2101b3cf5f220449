// Module functions that read IOHprofiler run archives back: run records,
// ECDF (anytime) curves and the export to the COCO/BBOB data format.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logs/anytime.hpp"
#include "logs/coco.hpp"
#include "logs/ioh_read.hpp"
#include "python/binding.hpp"
#include "python/run.hpp"
#include "python/stats_convert.hpp"

namespace movra::python {

namespace {

// A directory argument.
std::string path_arg(Call& c, const char* name) { return checked_path(c.get<std::string>(name), name); }

// Reads the archive under its folders' shared locks, the interpreter lock
// held; Ctrl-C ends a wait for a writer's lock.
std::vector<logs::IohScenario> read_archive(const std::string& log_root) {
    // The read runs with the interpreter lock held; run_watched_locked lets Ctrl-C end a wait for
    // a writer's lock, and a read error is raised through value_or_raise.
    return value_or_raise(run_watched_locked([&] { return logs::read_ioh_root(log_root); }));
}

// Both keys come from the curve's own vectors, which are expected to be of equal length, one
// proportion for each evaluation count.
Ref curve_dict(const logs::EcdfCurve& curve) {
    DictBuilder d;
    d.set("evals", curve.evals).set("proportion", curve.proportion);
    return d.done();
}

const ModuleFunction read_ioh_records{
    "read_ioh_records(log_root, budgets)",
    R"doc(Run records read back from an IOHprofiler archive.

Reads the archive written by ``solve(..., log_dir=...)``,
``run_experiment(..., log_dir=...)`` or a logged ``EvalSession`` and makes
one record per run and budget, in the shape ``run_experiment`` returns, so
that ``results_matrix`` and ``per_budget_packages`` accept them unchanged.
Runs of one instance and seed logged under several budgets make one record
per budget: a budget logged as a run of its own takes that run; any other
budget is read off the longest run, cut there (``best_f`` is the best value
logged by then, ``evals_used`` at most the budget). Records come per
scenario in archive order, then per instance and seed, then per budget as
given.

Parameters
----------
log_root : str
    Root directory of the archive.
budgets : sequence of int
    The budgets to make records for (non-negative).

Returns
-------
list of dict
    Record dicts with the keys ``algo``, ``fid``, ``dim``, ``instance``,
    ``seed``, ``budget``, ``suite``, ``best_f``, ``f_opt``, ``gap``
    (``best_f - f_opt``), ``evals_used`` and ``wall_secs`` (0.0).

Raises
------
ValueError
    If the archive cannot be read or is malformed, holds two runs it cannot
    tell apart, or a run lacks its seed or optimum or has no logged point
    within a budget ("IOH log read error: ..."), or if ``log_root`` holds
    a NUL character.
TypeError
    If ``log_root`` is not a str or ``budgets`` not a sequence of ints (a
    str is refused).
OverflowError
    If a budget is negative or does not fit 64 bits.

Examples
--------
>>> import shutil, tempfile
>>> root = tempfile.mkdtemp()
>>> spec = movra.presets.random_search(10, 100)
>>> for seed in (1, 2):
...     _ = movra.solve(spec, movra.problems.bbob(1, 2, 1), master_seed=seed,
...                     log_dir=root, algo_name="rs")
>>> records = movra.read_ioh_records(root, [50, 100])
>>> [(r["seed"], r["budget"], r["evals_used"]) for r in records]
[(1, 50, 50), (1, 100, 100), (2, 50, 50), (2, 100, 100)]
>>> shutil.rmtree(root))doc",
    [](Call& c) -> PyObject* {
        // The path is checked and converted before budgets, so a path error raises ahead of a bad
        // budgets argument.
        const std::string log_root = path_arg(c, "log_root");
        // Budgets convert as unsigned 64-bit, so a negative or too large value raises
        // OverflowError before the archive is read.
        const auto budgets = c.get<std::vector<std::uint64_t>>("budgets");
        // The archive is read once and the records are built from the parsed scenarios, so all
        // budgets come from the same snapshot of the files.
        const auto scenarios = read_archive(log_root);
        return records_to_py(value_or_raise(logs::ioh_records(scenarios, budgets))).release();
    }};

const ModuleFunction ecdf{
    "ecdf(log_root, targets=None, per_algo=True)",
    R"doc(ECDF (anytime performance) curves of an IOHprofiler archive.

A curve gives, for each evaluation count at which some run first reached
some target, the fraction of all (run, target) pairs in which the run had
reached the target by then. A target is a distance to the optimum: it is
reached once a logged best value ``y`` has ``y - f_opt <= target``. Each
instance and seed counts once, with its longest-budget run.

Parameters
----------
log_root : str
    Root directory of the archive.
targets : sequence of float or None, default None
    Target distances, taken as given (a target given twice counts twice);
    None uses the 51 default targets 10**(2 - 0.2 i), i = 0..50.
per_algo : bool, default True
    One curve per algorithm name (scenarios of every suite, function and
    dimension pooled under it) or one curve over the whole archive.

Returns
-------
list or dict
    With ``per_algo``, a list of ``(algo_name, curve)`` tuples in order of
    first appearance in the archive; otherwise one curve. A curve is a dict
    ``{"evals": [...], "proportion": [...]}``, evaluation counts ascending.

Raises
------
ValueError
    If the archive cannot be read or is malformed, holds runs it cannot tell
    apart, or a run lacks its optimum ("IOH log read error: ..."), or if
    ``log_root`` holds a NUL character.
TypeError
    If ``log_root`` is not a str, ``targets`` not a sequence of numbers
    (a str is refused) or ``per_algo`` not a bool.

Examples
--------
>>> import shutil, tempfile
>>> root = tempfile.mkdtemp()
>>> spec = movra.presets.random_search(10, 200)
>>> _ = movra.solve(spec, movra.problems.bbob(1, 2, 1), log_dir=root,
...                 algo_name="rs")
>>> [(name, len(c["evals"]) == len(c["proportion"]))
...  for name, c in movra.ecdf(root)]
[('rs', True)]
>>> movra.ecdf(root, targets=[], per_algo=False)
{'evals': [], 'proportion': []}
>>> shutil.rmtree(root))doc",
    [](Call& c) -> PyObject* {
        const std::string log_root = path_arg(c, "log_root");
        // A custom converter keeps None distinct from an empty list: None becomes nullopt and is
        // replaced with the defaults, while [] stays empty and gives empty curves.
        auto targets = c.convert("targets", [](PyObject* o) -> std::optional<std::vector<double>> {
            if (o == Py_None) return std::nullopt;
            return extract_f64_vec(o);
        });
        const bool per_algo = c.get<bool>("per_algo");
        const auto scenarios = read_archive(log_root);
        // Defaults are filled in only after the archive has been read, so a read error raises
        // whatever targets were given.
        if (!targets) targets = logs::default_targets();
        // One pooled curve for the whole archive is returned as a bare dict instead of a list of
        // pairs.
        if (!per_algo) {
            return curve_dict(value_or_raise(logs::ecdf(scenarios, *targets))).release();
        }
        const auto curves = value_or_raise(logs::ecdf_per_algo(scenarios, *targets));
        Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(curves.size())));
        for (std::size_t i = 0; i < curves.size(); ++i) {
            const auto& [name, curve] = curves[i];
            // PyTuple_Pack takes its own references to the name and the curve; the temporary Refs
            // drop theirs at the end of the statement, so the tuple alone owns them.
            Ref pair = Ref::checked(PyTuple_Pack(2, to_py(name).get(), curve_dict(curve).get()));
            // PyList_SetItem steals the tuple's reference, hence the release.
            PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), pair.release());
        }
        return list.release();
    }};

// Both paths are checked before the empty test, then the archive is read, then the export runs, so
// the archive is read completely before anything is written.
const ModuleFunction coco_export{
    "coco_export(log_root, out_dir)",
    R"doc(Export an IOHprofiler archive in the COCO/BBOB data format.

Writes the runs of the archive as a COCO "old format" archive, the one
``cocopp`` loads, rooted at ``out_dir``: per algorithm and function an index
file ``<algo>/bbobexp_f<fid>.info``, and per dimension a data file
``<algo>/data_f<fid>/bbobexp_f<fid>_DIM<dim>.dat`` with its copy ``.tdat``.
Each instance and seed is exported once, with its longest-budget run.
Scenarios without runs are left out. BBOB runs only: the whole archive is
checked before anything is written. Files of these names are replaced;
other files under ``out_dir`` are left alone.

Parameters
----------
log_root : str
    Root directory of the IOHprofiler archive.
out_dir : str
    Root directory of the export, created when missing.

Returns
-------
list of str
    The paths of the files written, sorted.

Raises
------
ValueError
    If the archive cannot be read or holds runs it cannot tell apart
    ("IOH log read error: ..."), or holds a scenario of another suite than
    "movra-bbob" (named in the message), a run without optimum or without
    logged points, or an algorithm name that cannot be a folder name or the
    name field of an index file, or the export cannot be written ("COCO
    export error: ..."); or if ``log_root`` or ``out_dir`` holds a NUL
    character.
TypeError
    If ``log_root`` or ``out_dir`` is not a str.

Examples
--------
>>> import os, shutil, tempfile
>>> root, out = tempfile.mkdtemp(), tempfile.mkdtemp()
>>> spec = movra.presets.random_search(10, 100)
>>> _ = movra.solve(spec, movra.problems.bbob(1, 2, 1), log_dir=root,
...                 algo_name="rs")
>>> [os.path.relpath(p, out) for p in movra.coco_export(root, out)]
['rs/bbobexp_f1.info', 'rs/data_f1/bbobexp_f1_DIM2.dat', 'rs/data_f1/bbobexp_f1_DIM2.tdat']
>>> shutil.rmtree(root); shutil.rmtree(out))doc",
    [](Call& c) -> PyObject* {
        const std::string log_root = path_arg(c, "log_root");
        // The empty-path test follows checked_path, so a NUL in out_dir raises the path error
        // first.
        const std::string out_dir = path_arg(c, "out_dir");
        // An empty folder would be the current one.
        if (out_dir.empty())
            throw_error(PyExc_ValueError,
                        "invalid out_dir: it is empty; the export folder must be a path");
        // Reading and writing are two separate watched steps, each of which Ctrl-C can end.
        const auto scenarios = read_archive(log_root);
        // The export itself runs with the lock held but watched, so Ctrl-C can stop it; its errors
        // come back as ValueError through value_or_raise.
        const auto written =
            value_or_raise(run_watched_locked([&] { return logs::coco_export(scenarios, out_dir); }));
        Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(written.size())));
        for (std::size_t i = 0; i < written.size(); ++i) {
            // The native path string is the byte form of the path; decoding with "replace" means
            // an undecodable name never raises here.
            const std::string& text = written[i].native();
            // Names that are not UTF-8 show U+FFFD where the bytes fail.
            Ref path = Ref::checked(PyUnicode_DecodeUTF8(
                text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
            // The path string's reference is stolen by the list, so it is released rather than
            // decremented.
            PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), path.release());
        }
        return list.release();
    }};

}  // namespace

}  // namespace movra::python
