/*
 * Reads vectors and matrices of doubles out of Python objects and turns statistics results into
 * Python dicts. Each reader first tries a direct copy from a float64 NumPy array, and walks the
 * object item by item only when that copy declines. The matrix readers read every row through
 * extract_f64_vec. Each converter builds one dict through DictBuilder, and paper_package_to_py
 * nests the smaller converters together with [i, j, value] row lists made by pair_rows.
 */
#include "python/stats_convert.hpp"

#include "python/numpy_api.hpp"

namespace movra::python {

std::vector<double> extract_f64_vec(PyObject* o) {
    // An empty optional means the object is not a one-dimensional float64 array; the loop below
    // then reads any other sequence, e.g. [1, 2.5] gives {1.0, 2.5}.
    if (auto fast = np::copy_f64_1d(o)) return std::move(*fast);
    std::vector<double> out;
    for_each_item_indexed(o, [&](PyObject* item) { out.push_back(to_f64(item)); });
    return out;
}

std::optional<stats::Matrix> f64_array_rows(PyObject* o) {
    std::vector<double> values;
    const auto copied = np::copy_f64_2d(o, values);
    // Any object that is not a two-dimensional float64 array ends here, so callers fall back to
    // reading rows one at a time.
    if (!copied) return std::nullopt;
    // copy_f64_2d laid the values out row after row; a 2x3 array gives six values split into two
    // rows of three.
    return stats::Matrix::of_shape(std::move(values), copied->rows, copied->cols);
}

stats::Matrix extract_rows(PyObject* o) {
    if (auto rows = f64_array_rows(o)) return std::move(*rows);
    stats::Matrix rows;
    // Each row is read on its own, so rows may mix one-dimensional arrays and plain lists.
    for_each_item(o, [&](PyObject* row) { rows.push_row(extract_f64_vec(row)); });
    return rows;
}

stats::Matrix extract_matrix(PyObject* o) {
    if (auto rows = f64_array_rows(o)) return std::move(*rows);
    stats::Matrix m;
    // Unlike extract_rows, this uses the iterator protocol, so generators and other one-pass
    // iterables are accepted too.
    Ref iter = Ref::checked(PyObject_GetIter(o));
    while (PyObject* raw = PyIter_Next(iter.get())) {
        // Owning the new reference releases each item once its row has been read, even if reading
        // the row throws.
        Ref item = Ref::steal(raw);
        m.push_row(extract_f64_vec(item.get()));
    }
    // PyIter_Next returns null both at the end and on failure; this check raises an iterator error
    // instead of taking it for the last row.
    if (PyErr_Occurred()) throw_current();
    return m;
}

void raise_stats_error(const stats::StatsError& e) { throw_error(PyExc_ValueError, e.display()); }

Ref friedman_to_py(const stats::ranks::FriedmanResult& r) {
    return DictBuilder()
        .set("statistic", r.statistic)
        .set("p_value", r.p_value)
        .set("mean_ranks", r.mean_ranks)
        .done();
}

Ref wilcoxon_to_py(const stats::pairwise::WilcoxonResult& r) {
    return DictBuilder()
        .set("w_statistic", r.w_statistic)
        .set("z", r.z)
        .set("p_value", r.p_value)
        .set("n_effective", r.n_effective)
        .set("method", stats::pairwise::method_name(r.method))
        .done();
}

Ref signed_rank_to_py(const stats::bayesian::BayesSignedRankResult& r) {
    return DictBuilder()
        .set("p_left", r.p_left)
        .set("p_rope", r.p_rope)
        .set("p_right", r.p_right)
        .done();
}

Ref plackett_luce_to_py(const stats::bayesian::PlackettLuceResult& r) {
    return DictBuilder()
        .set("worths", r.worths)
        .set("p_best", r.p_best)
        .set("iterations", r.iterations)
        .done();
}

Ref bayesian_plackett_luce_to_py(const stats::bayesian::BayesPlackettLuceResult& r) {
    return DictBuilder()
        .set("mean_worths", r.mean_worths)
        .set("ci_low", r.ci_low)
        .set("ci_high", r.ci_high)
        .set("p_best", r.p_best)
        .set("samples", r.samples)
        .done();
}

namespace {

// [i, j, value] as a new list.
Ref pair_row(std::size_t i, std::size_t j, Ref value) {
    Ref row = Ref::checked(PyList_New(3));
    // PyList_SetItem steals each new reference.
    PyList_SetItem(row.get(), 0, to_py(i).release());
    PyList_SetItem(row.get(), 1, to_py(j).release());
    // value is the caller's converted payload; releasing it hands its only reference to the list.
    PyList_SetItem(row.get(), 2, value.release());
    return row;
}

template <class Entry, class Value>
Ref pair_rows(const std::vector<Entry>& entries, Value value) {
    std::vector<Ref> rows;
    rows.reserve(entries.size());
    // Rows keep the order of the entries; value(e) picks the payload to put third.
    for (const Entry& e : entries) rows.push_back(pair_row(e.i, e.j, value(e)));
    return to_py(rows);
}

}  // namespace

Ref paper_package_to_py(const stats::report::PaperPackage& pkg) {
    // Nested dicts and row lists are handed over with set_ref; plain numbers and strings go
    // through set.
    return DictBuilder()
        .set_ref("friedman", friedman_to_py(pkg.friedman))
        .set("nemenyi_cd", pkg.nemenyi_cd)
        .set_ref("pairwise_wilcoxon_holm",
                 pair_rows(pkg.pairwise_wilcoxon_holm,
                           [](const stats::report::PairP& e) { return to_py(e.p); }))
        .set_ref("cliffs", pair_rows(pkg.cliffs, [](const stats::report::PairDelta& e) {
                     return to_py(e.delta);
                 }))
        .set_ref("bayes", pair_rows(pkg.bayes, [](const stats::report::PairBayes& e) {
                     return signed_rank_to_py(e.result);
                 }))
        .set_ref("plackett_luce", plackett_luce_to_py(pkg.plackett_luce))
        .set("latex_summary", pkg.latex_summary)
        .set("latex_tests", pkg.latex_tests)
        .done();
}

}  // namespace movra::python
