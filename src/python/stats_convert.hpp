// The statistics as Python sees them: samples and results matrices read
// from Python values (float64 NumPy arrays copied straight from their memory,
// anything else item by item), the dicts the statistics functions and the
// per-budget packages return, and the run-record dicts they are made from.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "python/binding.hpp"
#include "stats/bayesian.hpp"
#include "stats/error.hpp"
#include "stats/pairwise.hpp"
#include "stats/ranks.hpp"
#include "stats/report.hpp"
#include "stats/rows.hpp"

namespace movra::python {

// A sample (or any vector of numbers, such as a point to evaluate): a
// one-dimensional float64 array is copied from its memory (any
// stride); a str is refused with TypeError; any other sequence is read item
// by item with Python's float conversion. Values are not checked (the
// statistics scan them). Errors are raised as Python gives them, without an
// argument prefix; the first bad item ends the reading.
std::vector<double> extract_f64_vec(PyObject* o);

// Rows of numbers: a sequence (not a str) of rows, each read as
// extract_f64_vec reads it; a two-dimensional float64 array is copied
// through f64_array_rows. Fronts and final positions are read so.
stats::Matrix extract_rows(PyObject* o);

// The rows of a two-dimensional float64 array, copied from its memory in
// the order Python indexing shows whatever the layout (np::copy_f64_2d);
// none for any other object. Results matrices and fronts are read so.
std::optional<stats::Matrix> f64_array_rows(PyObject* o);

// A results matrix: a two-dimensional float64 array through f64_array_rows;
// any other iterable gives one row per item through extract_f64_vec. Rows
// are kept as given, ragged or empty ones included.
stats::Matrix extract_matrix(PyObject* o);

// ValueError with the error's display text ("invalid input: ...").
[[noreturn]] void raise_stats_error(const stats::StatsError& e);

template <class T>
T stats_value(stats::StatsResult<T> r) {
    if (!r) raise_stats_error(r.error());
    return std::move(r).value();
}

// {"statistic", "p_value", "mean_ranks"}
Ref friedman_to_py(const stats::ranks::FriedmanResult& r);
// {"w_statistic", "z", "p_value", "n_effective", "method"}
Ref wilcoxon_to_py(const stats::pairwise::WilcoxonResult& r);
// {"p_left", "p_rope", "p_right"}
Ref signed_rank_to_py(const stats::bayesian::BayesSignedRankResult& r);
// {"worths", "p_best", "iterations"}
Ref plackett_luce_to_py(const stats::bayesian::PlackettLuceResult& r);
// {"mean_worths", "ci_low", "ci_high", "p_best", "samples"}
Ref bayesian_plackett_luce_to_py(const stats::bayesian::BayesPlackettLuceResult& r);
// The comparison-package dict: "friedman", "nemenyi_cd",
// "pairwise_wilcoxon_holm", "cliffs" and "bayes" (rows [i, j, value] as
// lists), "plackett_luce", "latex_summary", "latex_tests".
Ref paper_package_to_py(const stats::report::PaperPackage& pkg);

// The dict of a run record, of an experiment or read back from an IOH
// archive (the two record types have the same fields), keys in this order:
// "algo", "fid", "dim", "instance", "seed", "budget", "suite", "best_f",
// "f_opt", "gap" (best_f - f_opt, computed here), "evals_used",
// "wall_secs".
template <class Record>
Ref record_to_py(const Record& r) {
    return DictBuilder()
        .set("algo", r.key.algo)
        .set("fid", r.key.fid)
        .set("dim", r.key.dim)
        .set("instance", r.key.instance)
        .set("seed", r.key.seed)
        .set("budget", r.key.budget)
        .set("suite", r.key.suite)
        .set("best_f", r.best_f)
        .set("f_opt", r.f_opt)
        .set("gap", r.best_f - r.f_opt)
        .set("evals_used", r.evals_used)
        .set("wall_secs", r.wall_secs)
        .done();
}

// A new list of record dicts, in order.
template <class Record>
Ref records_to_py(const std::vector<Record>& records) {
    Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(records.size())));
    for (std::size_t i = 0; i < records.size(); ++i)
        PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), record_to_py(records[i]).release());
    return list;
}

}  // namespace movra::python
