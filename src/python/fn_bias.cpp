// Module functions of the structural-bias analysis (movra.bias): does an
// algorithm prefer parts of the search space for reasons that have nothing
// to do with the objective? Each converts its arguments, runs one scan (or the
// report) and returns the outcome as a dict whose "detail" is always there.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bias/central.hpp"
#include "bias/report.hpp"
#include "bias/structural.hpp"
#include "core/spec.hpp"
#include "python/binding.hpp"
#include "python/handle.hpp"
#include "python/run.hpp"
#include "python/stats_convert.hpp"
#include "stats/rows.hpp"

namespace movra::python {

namespace {

// The check every scan makes before each of its runs: the interrupt
// run_scan installs looks for signals at once, so that a Ctrl-C that came
// during the last run stops the scan before the next (the runs themselves
// poll as they evaluate).
bias::RunCheck between_runs() {
    // Called before each run of a scan. It checks for a pending signal at once, rather than at the
    // next poll.
    return [] { core::check_interrupt_now(); };
}

// Runs a scan with Ctrl-C watched (the scans keep the interpreter lock for
// the whole call; a Ctrl-C stops one within its run and raises
// KeyboardInterrupt); its error as ValueError.
template <class Scan>
auto run_scan(Scan&& scan) {
    // The lock is kept for the whole scan. A scan error becomes ValueError through value_or_raise,
    // and a Ctrl-C becomes KeyboardInterrupt.
    return value_or_raise(run_watched_locked(scan));
}

Ref rows_to_py(const stats::Matrix& rows) {
    // A matrix with zero rows gives an empty list.
    Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(rows.n_rows())));
    for (std::size_t r = 0; r < rows.n_rows(); ++r) {
        const auto row = rows.row(r);
        // PyList_SetItem steals the reference, so the row is released into the list. Each row is
        // copied into a vector for to_py, and if that conversion throws, the partly filled list is
        // dropped with its Ref.
        PyList_SetItem(list.get(), static_cast<Py_ssize_t>(r),
                       to_py(std::vector<double>(row.begin(), row.end())).release());
    }
    return list;
}

// "verdict" ("evidence" exactly when there is a detail text), then "detail"
// (the text or None).
void set_verdict(DictBuilder& d, const std::optional<std::string>& detail) {
    // The verdict depends only on whether detail is present, not on the rejection counts. detail
    // is set as a str or None.
    d.set("verdict", std::string(detail ? "evidence" : "no_evidence")).set("detail", detail);
}

Ref structural_result_to_dict(const bias::StructuralBiasResult& r) {
    Ref ks = Ref::checked(PyList_New(0));
    for (const auto& k : r.per_dim_ks) {
        Ref item = DictBuilder().set("d", k.d).set("p_value", k.p_value).set("n", k.n).done();
        // PyList_Append does not steal, so item keeps its own reference and drops it at the end of
        // the loop body. A failure raises the pending Python error.
        if (PyList_Append(ks.get(), item.get()) < 0) throw_current();
    }
    Ref ad = Ref::checked(PyList_New(0));
    for (const auto& a : r.per_dim_ad) {
        Ref item = DictBuilder().set("a2", a.a2).set("p_value", a.p_value).set("n", a.n).done();
        if (PyList_Append(ad.get(), item.get()) < 0) throw_current();
    }
    DictBuilder d;
    // Dicts keep insertion order, so the keys come out as per_dim_ks, per_dim_ad, the two Holm
    // counts, verdict, detail and final_positions.
    d.set_ref("per_dim_ks", std::move(ks))
        .set_ref("per_dim_ad", std::move(ad))
        .set("holm_rejections_ks", r.holm_rejections_ks)
        .set("holm_rejections_ad", r.holm_rejections_ad);
    set_verdict(d, r.detail);
    d.set_ref("final_positions", rows_to_py(r.final_positions));
    return d.done();
}

// "wilcoxon" has the shape of stats_wilcoxon's result.
Ref central_result_to_dict(const bias::CentralBiasResult& r) {
    DictBuilder d;
    // Keys come out as the two gap lists, wilcoxon, effect, then verdict and detail.
    d.set("gap_centered", r.gap_centered)
        .set("gap_shifted", r.gap_shifted)
        .set_ref("wilcoxon", wilcoxon_to_py(r.wilcoxon))
        .set("effect", r.effect);
    set_verdict(d, r.detail);
    return d.done();
}

const ModuleFunction bias_structural{
    "bias_structural(spec_json, dim, budget, runs=30, seed=0)",
    R"doc(Structural-bias scan of an algorithm on the null problem.

``movra.bias.structural(spec, dim, budget, runs=30, seed=0)``. Runs the
algorithm ``runs`` times (run ids 0, 1, ... under the master seed ``seed``)
on one null problem, pure noise on [0, 1]**dim seeded by ``seed`` (see
``movra.problems.bias_f0``), whose noise stream runs on from run to run. The
final best points are then tested dimension by dimension for a uniform
spread: Kolmogorov-Smirnov and Anderson-Darling, each family Holm-corrected
over the dimensions at the level 0.01. The objective carries no information,
so an algorithm without structural bias leaves no evidence; one that drifts
to the centre, the faces or the axes does. Each column is clamped to
[0, 1] for the tests; a column with a point exactly on a face gets
``a2 = inf`` and ``p_value = 0`` without the Anderson-Darling test. The
same arguments give the same result, bit for bit. This is the native scan
``movra::bias::structural::structural_bias_scan``; the interpreter lock is
held while it runs, and Ctrl-C stops it (KeyboardInterrupt).

Parameters
----------
spec_json : str
    The algorithm spec as JSON text, for example
    ``movra.presets.pso(30, 10000)``. Its budget is replaced by ``budget``;
    its target, if any, is kept.
dim : int
    Dimension of the null problem, at least 1 and at most 2**40.
budget : int
    Evaluation budget of each run.
runs : int, default 30
    Number of runs, at least 5.
seed : int, default 0
    Master seed of every run and seed of the null problem.

Returns
-------
dict
    ``"per_dim_ks"`` (one ``{"d", "p_value", "n"}`` dict per dimension),
    ``"per_dim_ad"`` (one ``{"a2", "p_value", "n"}`` dict per dimension),
    ``"holm_rejections_ks"``, ``"holm_rejections_ad"`` (int, the
    dimensions whose Holm-adjusted p-value is below 0.01),
    ``"verdict"`` ("evidence" or "no_evidence"), ``"detail"`` (str naming
    each rejected dimension, or None without evidence) and
    ``"final_positions"`` (``runs`` x ``dim`` rows, as the runs ended).

Raises
------
ValueError
    If ``dim`` exceeds 2**40 ("dim = ... is too large: ..."), the spec
    cannot be read or does not fit the problem, a run fails, or the
    configuration is invalid ("invalid bias-scan configuration: dim must be
    >= 1", "... requires at least 5 runs, got 4").

Examples
--------
>>> r = movra.bias.structural(movra.presets.random_search(10, 100), 2, 100, runs=5)
>>> r["verdict"] in ("evidence", "no_evidence"), len(r["final_positions"])
(True, 5))doc",
    [](Call& c) -> PyObject* {
        const auto spec_json = c.get<std::string>("spec_json");
        bias::StructuralBiasConfig config;
        // dim is checked here only for the size limit. The lower bound and the runs >= 5 rule are
        // left to the scan's configuration check.
        config.dim = c.get<std::size_t>("dim");
        config.budget = c.get<std::uint64_t>("budget");
        config.runs = c.get<std::uint32_t>("runs");
        config.seed = c.get<std::uint64_t>("seed");
        check_point_size("dim", config.dim);
        // The spec is parsed after the dim check, so an oversized dim is reported even for a spec
        // that cannot be read. A parse error becomes ValueError.
        const core::AlgorithmSpec spec = value_or_raise(core::AlgorithmSpec::from_json(spec_json));
        // The lambda captures spec and config by reference; both outlive the scan.
        const auto result = run_scan([&] {
            return bias::structural::structural_bias_scan(spec, config, between_runs());
        });
        return structural_result_to_dict(result).release();
    }};

const ModuleFunction bias_structural_positions{
    "bias_structural_positions(final_positions)",
    R"doc(Structural-bias test of final positions you collected yourself.

``movra.bias.structural_positions(final_positions)``. The structural test
for algorithms written outside movra: the same Kolmogorov-Smirnov,
Anderson-Darling and Holm battery as ``movra.bias.structural``, on final
positions you pass instead of runs of a spec. Run your algorithm
repeatedly on ``movra.problems.bias_f0`` and pass each run's final best
point. The dimension is the length of the first row; every row must have
it.

Parameters
----------
final_positions : sequence of sequence of float
    One row per run (a list of lists or a 2-D array), all of the same
    length, values meant to lie in [0, 1] (others are clamped for the
    tests); at least 5 rows.

Returns
-------
dict
    The keys of ``movra.bias.structural``, with ``"final_positions"``
    holding the rows as given.

Raises
------
ValueError
    If there are fewer than 5 rows, a row is empty, the rows differ in
    length, or a value is NaN (an infinity is clamped to 0 or 1 like any
    other value outside [0, 1]).
TypeError
    If ``final_positions`` or one of its rows is not a sequence (a str is
    not taken as one).

Examples
--------
>>> rows = [[0.1, 0.9], [0.3, 0.2], [0.5, 0.6], [0.7, 0.4], [0.9, 0.8]]
>>> r = movra.bias.structural_positions(rows)
>>> r["verdict"], r["detail"], r["final_positions"] == rows
('no_evidence', None, True)
>>> movra.bias.structural_positions([[0.0, 0.5]] + rows[1:])["detail"]
'evidence of structural bias toward non-uniform final positions on f0 (Holm-corrected p < 0.01 across dimensions): dim 0: AD holm-p=0e0')doc",
    [](Call& c) -> PyObject* {
        // extract_rows raises TypeError for a non-sequence or a str.
        stats::Matrix rows = c.convert("final_positions", extract_rows);
        // The dimension is the first row's length, or 0 when there are no rows. The scan then
        // refuses both the empty input and rows of other lengths.
        const std::size_t dim = rows.empty() ? 0 : rows.row(0).size();
        const auto result =
            run_scan([&] { return bias::structural::scan_from_positions(std::move(rows), dim); });
        return structural_result_to_dict(result).release();
    }};

const ModuleFunction bias_central{
    "bias_central(spec_json, dim, budget, fids=None, instances_shifted=None, runs_per=20, "
    "seed=0)",
    R"doc(Central-bias scan: does an algorithm profit from optima at the centre of the domain?

``movra.bias.central(spec, dim, budget, fids=None, instances_shifted=None,
runs_per=20, seed=0)``. For every BBOB function, then every instance, the
algorithm runs ``runs_per`` pairs of runs, both runs of a pair with the
master seed ``seed`` and one run id (0, 1, ... over the whole scan): once
on the instance with its optimum moved to the centre of the domain, once on
the instance as generated. The final gaps f(best) - f_opt are compared
pairwise, the shifted ones against the centred ones: a paired Wilcoxon
signed-rank test and Cliff's delta. There is evidence of centre-bias
exploitation when p < 0.05 and delta >= 0.33 (larger gaps with the
optimum off-centre; the other direction is never evidence). This is the
native scan ``movra::bias::central::central_bias_scan``; the interpreter
lock is held while it runs, and Ctrl-C stops it (KeyboardInterrupt).

Parameters
----------
spec_json : str
    The algorithm spec as JSON text. Its budget is replaced by ``budget``.
dim : int
    Dimension of the BBOB problems, at least 2 and at most 2**40.
budget : int
    Evaluation budget of each run.
fids : sequence of int or None, default None
    BBOB function ids, in run order; None means ``DEFAULT_CENTRAL_FIDS``,
    (1, 4, 13). Functions 5, 6, 20 and 24 cannot be re-centred.
instances_shifted : sequence of int or None, default None
    Instances, in run order; None means ``DEFAULT_CENTRAL_INSTANCES``,
    (1, 2).
runs_per : int, default 20
    Pairs of runs per function and instance, at least 1; the scan needs at
    least 5 pairs in all.
seed : int, default 0
    Master seed.

Returns
-------
dict
    ``"gap_centered"``, ``"gap_shifted"`` (lists of float, one per pair,
    in run-id order), ``"wilcoxon"`` (``w_statistic``, ``z``, ``p_value``,
    ``n_effective``, ``method``, as ``movra.stats.wilcoxon`` returns),
    ``"effect"`` (Cliff's delta of shifted against centred gaps),
    ``"verdict"`` ("evidence" or "no_evidence") and ``"detail"`` (str, or
    None without evidence).

Raises
------
ValueError
    If ``dim`` exceeds 2**40, and for every error of the scan: a spec that
    cannot be read or run, an invalid configuration ("invalid bias-scan configuration: ...", a
    function id in {5, 6, 20, 24} included), a function id BBOB does not
    have, or gaps the test refuses.
TypeError
    If ``fids`` or ``instances_shifted`` is not a sequence of int (a str
    is not taken as one).

Examples
--------
>>> r = movra.bias.central(movra.presets.random_search(10, 200), 2, 200, fids=[1], runs_per=5)
>>> len(r["gap_centered"]), r["verdict"] in ("evidence", "no_evidence")
(10, True))doc",
    [](Call& c) -> PyObject* {
        const auto spec_json = c.get<std::string>("spec_json");
        bias::CentralBiasConfig config;
        config.dim = c.get<std::size_t>("dim");
        config.budget = c.get<std::uint64_t>("budget");
        const auto fids = c.get<std::optional<std::vector<std::uint32_t>>>("fids");
        const auto instances = c.get<std::optional<std::vector<std::uint32_t>>>("instances_shifted");
        config.runs_per = c.get<std::uint32_t>("runs_per");
        config.seed = c.get<std::uint64_t>("seed");
        check_point_size("dim", config.dim);
        const core::AlgorithmSpec spec = value_or_raise(core::AlgorithmSpec::from_json(spec_json));
        // A None gives a copy of the default ids. A given sequence is used as-is, even an empty
        // one, and its validity is judged by the scan.
        config.fids = fids.value_or(std::vector<std::uint32_t>(bias::DEFAULT_CENTRAL_FIDS.begin(),
                                                               bias::DEFAULT_CENTRAL_FIDS.end()));
        // The instances default the same way, used in the order given.
        config.instances_shifted = instances.value_or(std::vector<std::uint32_t>(
            bias::DEFAULT_CENTRAL_INSTANCES.begin(), bias::DEFAULT_CENTRAL_INSTANCES.end()));
        const auto result = run_scan([&] {
            return bias::central::central_bias_scan(spec, config, between_runs());
        });
        return central_result_to_dict(result).release();
    }};

const ModuleFunction bias_report{
    "bias_report(spec_json, dim, budget, seed=0, structural_runs=None, central_fids=None, "
    "central_instances=None, central_runs_per=None)",
    R"doc(Both bias scans of an algorithm, with a LaTeX verdict table.

``movra.bias.report(spec, dim, budget, seed=0, structural_runs=None,
central_fids=None, central_instances=None, central_runs_per=None)``. Runs
``movra.bias.structural`` and then ``movra.bias.central`` with one set of
settings and summarises them (the native ``movra::bias::report::bias_report``).
With the defaults that is 30 + 240 runs of the spec. The central scan's
checks come after the structural runs: ``dim`` 1 fails only then. The
interpreter lock is held while it runs, and Ctrl-C stops it
(KeyboardInterrupt).

Parameters
----------
spec_json : str
    The algorithm spec as JSON text. Its budget is replaced by ``budget``.
dim : int
    Dimension of the problems, at least 2 and at most 2**40.
budget : int
    Evaluation budget of each run.
seed : int, default 0
    Master seed of both scans.
structural_runs : int or None, default None
    Runs of the structural scan; None means 30.
central_fids : sequence of int or None, default None
    BBOB functions of the central scan; None means (1, 4, 13).
central_instances : sequence of int or None, default None
    Instances of the central scan; None means (1, 2).
central_runs_per : int or None, default None
    Pairs of runs per function and instance of the central scan; None
    means 20.

Returns
-------
dict
    ``"structural"`` (as ``movra.bias.structural`` returns),
    ``"central"`` (as ``movra.bias.central`` returns), ``"signature"``
    (always None: the signature test has a row in the table but is not
    run), ``"latex_summary"`` (str: a ``tabular`` with one row per test,
    giving statistic, p-value and verdict; never the text NaN, a missing
    number reads "n/a") and ``"plot_data"`` (``final_positions``,
    ``gap_centered`` and ``gap_shifted``: the vectors already inside
    ``structural`` and ``central``, for plotting directly).

Raises
------
ValueError
    If ``dim`` exceeds 2**40, and for every error of either scan (the
    structural scan's first).
TypeError
    If ``central_fids`` or ``central_instances`` is not a sequence of int.

Examples
--------
>>> r = movra.bias.report(movra.presets.random_search(10, 100), 2, 100,
...                       structural_runs=5, central_fids=[1], central_runs_per=3)
>>> print(r["latex_summary"].splitlines()[0])
\begin{tabular}{llll})doc",
    [](Call& c) -> PyObject* {
        // Arguments are read first and validated afterwards: dim, then the spec.
        const auto spec_json = c.get<std::string>("spec_json");
        const auto dim = c.get<std::size_t>("dim");
        const auto budget = c.get<std::uint64_t>("budget");
        const auto seed = c.get<std::uint64_t>("seed");
        const auto structural_runs = c.get<std::optional<std::uint32_t>>("structural_runs");
        const auto fids = c.get<std::optional<std::vector<std::uint32_t>>>("central_fids");
        const auto instances = c.get<std::optional<std::vector<std::uint32_t>>>("central_instances");
        const auto runs_per = c.get<std::optional<std::uint32_t>>("central_runs_per");
        check_point_size("dim", dim);
        const core::AlgorithmSpec spec = value_or_raise(core::AlgorithmSpec::from_json(spec_json));
        // make supplies the defaults: 30 structural runs, functions (1, 4, 13), instances (1, 2)
        // and 20 pairs, as the docstring states. Only arguments given as non-None override them.
        auto config = bias::BiasReportConfig::make(dim, budget, seed);
        if (structural_runs) config.structural_runs = *structural_runs;
        if (fids) config.central_fids = *fids;
        if (instances) config.central_instances = *instances;
        if (runs_per) config.central_runs_per = *runs_per;
        const auto report =
            run_scan([&] { return bias::report::bias_report(spec, config, between_runs()); });

        // plot_data converts the report's own vectors again, so its lists are separate objects
        // from those inside structural and central.
        Ref plot = DictBuilder()
                       .set_ref("final_positions", rows_to_py(report.plot_data.final_positions))
                       .set("gap_centered", report.plot_data.gap_centered)
                       .set("gap_shifted", report.plot_data.gap_shifted)
                       .done();
        return DictBuilder()
            .set_ref("structural", structural_result_to_dict(report.structural))
            .set_ref("central", central_result_to_dict(report.central))
            .set_ref("signature", Ref::borrow(Py_None))
            .set("latex_summary", report.latex_summary)
            .set_ref("plot_data", std::move(plot))
            .done()
            .release();
    }};

}  // namespace

}  // namespace movra::python
