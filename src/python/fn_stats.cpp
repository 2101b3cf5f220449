// Module functions for comparing algorithms statistically (movra.stats):
// rank tests, pairwise tests, Bayesian tests, Plackett-Luce fits and the
// whole comparison package with its LaTeX tables.
#include <cstdint>
#include <string>
#include <vector>

#include "python/binding.hpp"
#include "python/run.hpp"
#include "python/stats_convert.hpp"
#include "stats/bayesian.hpp"
#include "stats/pairwise.hpp"
#include "stats/ranks.hpp"
#include "stats/report.hpp"

namespace movra::python {

namespace {

// The statistics run on native copies of their inputs through
// run_watched_locked: they keep the interpreter lock for the whole call, and
// Ctrl-C stops them (the sampled ones and the package may take seconds).

stats::Rankings rankings_arg(Call& c) {
    // Shared by plackett_luce and bayesian_plackett_luce, so both read "rankings" the same way: as
    // nested unsigned index lists, converted before either fit runs.
    return stats::Rankings(c.get<std::vector<std::vector<std::size_t>>>("rankings"));
}

const ModuleFunction stats_friedman{
    "stats_friedman(results)",
    R"doc(Friedman test of several algorithms over several problems.

``movra.stats.friedman``. Ranks the algorithms within each problem (rank 1
for the lowest value, average ranks for ties) and tests whether their mean
ranks differ: the statistic is the Friedman chi-square, without a
correction for ties, and the p-value its upper tail with k - 1 degrees of
freedom (NaN when rounding makes the statistic negative).

Parameters
----------
results : array_like
    The results matrix: one row per problem, one column per algorithm,
    lower is better. A 2-D float64 NumPy array is read from its memory
    (any layout); anything else is iterated row by row, each row a
    sequence of numbers. At least two rows and two columns, rows of equal
    length, all values finite.

Returns
-------
dict
    ``"statistic"`` (float), ``"p_value"`` (float) and ``"mean_ranks"``
    (list of float, one per algorithm).

Raises
------
ValueError
    If the matrix has fewer than two rows or columns, is ragged or holds
    a non-finite value ("invalid input: ...").
TypeError
    If a row is a str or not a sequence.

Examples
--------
>>> r = movra.stats.friedman([[1.0, 2.0, 3.0], [1.0, 3.0, 2.0], [2.0, 1.0, 3.0]])
>>> list(r)
['statistic', 'p_value', 'mean_ranks']
>>> [round(v, 3) for v in r["mean_ranks"]]
[1.333, 2.0, 2.667])doc",
    [](Call& c) -> PyObject* {
        // Copies the results into a native stats::Matrix before the test runs, so the statistic
        // works only on C++ data. A row that is a str or not a sequence fails in this conversion,
        // before any ranking.
        const stats::Matrix results = extract_matrix(c.obj("results"));
        // Worked ranks for the docstring example: rows [1,2,3], [1,3,2] and [2,1,3] rank as
        // (1,2,3), (1,3,2) and (2,1,3). The column means are 4/3, 6/3 and 8/3, the reported 1.333,
        // 2.0 and 2.667. Capturing results by reference holds because the call completes inside
        // run_watched_locked.
        auto r = run_watched_locked([&] { return stats::ranks::friedman(results); });
        // friedman_to_py builds the three-key dict from what stats_value yields. release() hands
        // its new reference to the interpreter instead of letting the Ref drop it.
        return friedman_to_py(stats_value(std::move(r))).release();
    }};

const ModuleFunction stats_wilcoxon{
    "stats_wilcoxon(a, b)",
    R"doc(Wilcoxon signed-rank test of two paired samples.

``movra.stats.wilcoxon``. Tests whether the differences ``a - b`` are
centred on zero, two-sided. Zero differences are ranked with the others
and then left out of both rank sums (Pratt's treatment). The p-value is
exact when there is no zero difference, no tie among the absolute
differences and at most 25 pairs; otherwise it comes from the normal
approximation, with the statistic moved 0.5 toward its mean and the
normal tail from the Abramowitz-Stegun erf (within 1.5e-7 of the exact
tail). ``z`` is reported in both cases.

Parameters
----------
a, b : array_like
    Paired samples of equal length (sequences of numbers, or 1-D float64
    arrays), finite.

Returns
-------
dict
    ``"w_statistic"`` (float, the smaller rank sum), ``"z"`` (float),
    ``"p_value"`` (float), ``"n_effective"`` (int, pairs with a non-zero
    difference) and ``"method"`` ("exact" or "normal_approx").

Raises
------
ValueError
    If a value is not finite, the lengths differ, or the normal
    approximation would rest on fewer than 5 non-zero differences.
TypeError
    If a sample is a str or not a sequence.

Examples
--------
>>> r = movra.stats.wilcoxon([1.0, 2.0, 3.0, 4.0, 5.0], [0.0, 0.0, 0.0, 0.0, 0.0])
>>> r["w_statistic"], r["p_value"], r["method"]
(0.0, 0.0625, 'exact'))doc",
    [](Call& c) -> PyObject* {
        const std::vector<double> a = extract_f64_vec(c.obj("a"));
        const std::vector<double> b = extract_f64_vec(c.obj("b"));
        // Worked case from the docstring: the differences 1, 2, 3, 4 and 5 are all positive, so
        // the negative rank sum, w_statistic, is 0. With five untied non-zero pairs the p-value is
        // exact. Only the all-positive and all-negative sign patterns out of 2^5 = 32 are as
        // extreme, giving 2/32 = 0.0625.
        auto r = run_watched_locked([&] { return stats::pairwise::wilcoxon_signed_rank(a, b); });
        return wilcoxon_to_py(stats_value(std::move(r))).release();
    }};

const ModuleFunction stats_cliffs_delta{
    "stats_cliffs_delta(a, b)",
    R"doc(Cliff's delta, an effect size for two independent samples.

``movra.stats.cliffs_delta``. The share of pairs ``(a[i], b[j])`` with
``a[i] > b[j]`` minus the share with ``a[i] < b[j]``; equal values count
in neither.

Parameters
----------
a, b : array_like
    Samples of any lengths (sequences of numbers, or 1-D float64 arrays),
    finite.

Returns
-------
float
    In [-1, 1]; NaN when a sample is empty.

Raises
------
ValueError
    If a value is not finite.
TypeError
    If a sample is a str or not a sequence.

Examples
--------
>>> movra.stats.cliffs_delta([3.0, 4.0], [1.0, 2.0])
1.0
>>> movra.stats.cliffs_delta([1.0, 2.0, 3.0], [2.0])
0.0)doc",
    [](Call& c) -> PyObject* {
        // Unlike wilcoxon the samples are independent, so a and b may differ in length. Worked
        // case: [1,2,3] against [2] gives one greater pair (3>2), one smaller (1<2) and one tie,
        // so (1 - 1) / 3 = 0.0.
        const std::vector<double> a = extract_f64_vec(c.obj("a"));
        const std::vector<double> b = extract_f64_vec(c.obj("b"));
        auto r = run_watched_locked([&] { return stats::pairwise::cliffs_delta(a, b); });
        // The delta comes back as a plain Python float through the generic to_py, not as a dict
        // like the tests.
        return to_py(stats_value(std::move(r))).release();
    }};

const ModuleFunction stats_cliffs_magnitude{
    "stats_cliffs_magnitude(delta)",
    R"doc(The conventional label of a Cliff's delta.

``movra.stats.cliffs_magnitude``. By ``|delta|``: below 0.147
"negligible", below 0.33 "small", below 0.474 "medium", otherwise "large"
(NaN and infinities included). A value equal to a threshold takes the
label above it.

Parameters
----------
delta : float

Returns
-------
str

Raises
------
TypeError
    If delta is not a real number.

Examples
--------
>>> movra.stats.cliffs_magnitude(-0.2)
'small'
>>> movra.stats.cliffs_magnitude(0.33)
'medium')doc",
    [](Call& c) -> PyObject* {
        // Read straight as a double, with no native copy or watched call, since labelling one
        // number is immediate. Worked case: -0.2 has |delta| = 0.2, which is at least 0.147 and
        // below 0.33, so it is "small". 0.33 equals the small threshold and takes the label above
        // it, "medium".
        const auto delta = c.get<double>("delta");
        return to_py(stats::pairwise::cliffs_magnitude(delta)).release();
    }};

const ModuleFunction stats_bayesian_signed_rank{
    "stats_bayesian_signed_rank(a, b, rope=0.0, samples=20000, seed=1)",
    R"doc(Bayesian signed-rank test of two paired samples, with a region of practical equivalence.

``movra.stats.bayesian_signed_rank``. Lower values are better. Each of
``samples`` Monte Carlo draws weighs the differences ``a - b`` and a
pseudo-observation at 0 with Dirichlet(1, ..., 1) weights and splits the
weighted Walsh averages into three regions: below ``-rope`` (a is
practically better), within ``[-rope, rope]`` (practically equivalent)
and above ``rope`` (b is practically better). The result is the share of
draws in which each region carried the largest mass (ties go to left,
then rope). The same arguments give the same result bit for bit. The
interpreter lock is held for the whole call; Ctrl-C stops the draws
(KeyboardInterrupt).

Parameters
----------
a, b : array_like
    Paired samples of equal length, at least one pair, finite.
rope : float, default 0.0
    Half-width of the region of practical equivalence, at least 0.
samples : int, default 20000
    Monte Carlo draws, at least 1.
seed : int, default 1
    Seed of the draws (any 64-bit unsigned integer).

Returns
-------
dict
    ``"p_left"`` (a practically better), ``"p_rope"`` (equivalent) and
    ``"p_right"`` (b practically better), floats summing to 1.

Raises
------
ValueError
    If a value, or a difference x[i] - y[i], is not finite, the lengths
    differ, there is no pair, ``samples`` is 0 or ``rope`` is negative or
    NaN.
TypeError
    If a sample is a str or not a sequence, or an argument has the wrong
    type (OverflowError for a negative ``samples`` or ``seed``).

Examples
--------
>>> r = movra.stats.bayesian_signed_rank([1.0, 2.0, 3.0], [2.0, 3.0, 4.5], samples=1000)
>>> list(r)
['p_left', 'p_rope', 'p_right']
>>> r["p_right"]
0.0)doc",
    [](Call& c) -> PyObject* {
        // The scalar arguments are read before the samples. A wrongly typed rope, samples or seed
        // is therefore reported before either sample is converted.
        const auto rope = c.get<double>("rope");
        const auto samples = c.get<std::uint64_t>("samples");
        const auto seed = c.get<std::uint64_t>("seed");
        const std::vector<double> a = extract_f64_vec(c.obj("a"));
        const std::vector<double> b = extract_f64_vec(c.obj("b"));
        // This is the long-running case the watched call serves: the default makes 20000 Dirichlet
        // weightings, each over the n differences plus the pseudo-observation at 0. Ctrl-C
        // surfaces as KeyboardInterrupt. The seed is passed through unchanged, so the same
        // arguments yield the same p_left, p_rope and p_right.
        auto r = run_watched_locked(
            [&] { return stats::bayesian::bayesian_signed_rank(a, b, rope, samples, seed); });
        // The three shares sum to 1 because each draw is assigned to exactly one region, with ties
        // going to left, then rope.
        return signed_rank_to_py(stats_value(std::move(r))).release();
    }};

const ModuleFunction stats_plackett_luce{
    "stats_plackett_luce(rankings)",
    R"doc(Plackett-Luce worths of algorithms fitted to rankings.

``movra.stats.plackett_luce``. Maximum-likelihood worths by
minorization-maximization, normalised to sum to 1; iterates until no
worth moves by 1e-10 (at most 10000 updates). An item never ranked above
last gets the floor worth 1e-300 before normalisation.

Parameters
----------
rankings : sequence of sequence of int
    One ranking per problem: the algorithm indices from best to worst, each
    a permutation of 0..k-1 with k >= 2.

Returns
-------
dict
    ``"worths"`` (list of float, higher is better), ``"p_best"`` (list of
    float, the probability of each algorithm being ranked first, which
    under the model equals its worth) and ``"iterations"`` (int).

Raises
------
ValueError
    If there is no ranking, k < 2, or a ranking is not a permutation of
    0..k-1 (k from the first ranking).
TypeError
    If ``rankings`` or a ranking is a str or not a sequence of integers
    (OverflowError for a negative entry).

Examples
--------
>>> r = movra.stats.plackett_luce([[0, 1], [1, 0]])
>>> r["worths"], r["iterations"]
([0.5, 0.5], 1))doc",
    [](Call& c) -> PyObject* {
        // Worked case from the docstring: rankings [0,1] and [1,0] put each algorithm first once.
        // By symmetry the worths stay equal at 0.5 each, and the first update moves no worth by
        // 1e-10, so iterations is 1.
        const stats::Rankings rankings = rankings_arg(c);
        auto r = run_watched_locked([&] { return stats::bayesian::plackett_luce(rankings); });
        return plackett_luce_to_py(stats_value(std::move(r))).release();
    }};

const ModuleFunction stats_bayesian_plackett_luce{
    "stats_bayesian_plackett_luce(rankings, samples=2000, burn_in=500, seed=1)",
    R"doc(Bayesian Plackett-Luce model of rankings, by Gibbs sampling.

``movra.stats.bayesian_plackett_luce``. Samples the posterior of the
worths under independent Gamma(1, 1) priors; each recorded sweep's worths
are normalised to sum to 1. The same arguments give the same result bit
for bit. The interpreter lock is held for the whole call; Ctrl-C
stops the sampler (KeyboardInterrupt).

Parameters
----------
rankings : sequence of sequence of int
    As for ``plackett_luce``.
samples : int, default 2000
    Sweeps recorded, at least 1.
burn_in : int, default 500
    Sweeps run and discarded first.
seed : int, default 1
    Seed of the sampler.

Returns
-------
dict
    ``"mean_worths"``, ``"ci_low"`` and ``"ci_high"`` (the posterior mean
    and the central 95 % credible interval of each normalised worth),
    ``"p_best"`` (the share of recorded sweeps in which each algorithm had
    the largest worth) as lists of float, one per algorithm, and
    ``"samples"`` (int).

Raises
------
ValueError
    If the rankings are invalid (as for ``plackett_luce``), ``samples``
    is 0, ``burn_in + samples`` does not fit in 64 bits, or ``samples``
    times k exceeds 2**28 recorded values.
TypeError
    If an argument has the wrong type (OverflowError for a negative
    count).

Examples
--------
>>> r = movra.stats.bayesian_plackett_luce([[0, 1, 2], [0, 2, 1], [1, 0, 2]], samples=200)
>>> list(r)
['mean_worths', 'ci_low', 'ci_high', 'p_best', 'samples']
>>> r["samples"], round(sum(r["mean_worths"]), 9)
(200, 1.0))doc",
    [](Call& c) -> PyObject* {
        // Rankings are converted first, then the three counts. The counts are unsigned 64-bit, so
        // a negative one fails in conversion rather than wrapping.
        const stats::Rankings rankings = rankings_arg(c);
        const auto samples = c.get<std::uint64_t>("samples");
        const auto burn_in = c.get<std::uint64_t>("burn_in");
        const auto seed = c.get<std::uint64_t>("seed");
        // Runs burn_in + samples sweeps in total, 2500 with the defaults, and records only the
        // last samples of them. The watched call lets Ctrl-C stop a long chain.
        auto r = run_watched_locked([&] {
            return stats::bayesian::bayesian_plackett_luce(rankings, samples, burn_in, seed);
        });
        return bayesian_plackett_luce_to_py(stats_value(std::move(r))).release();
    }};

const ModuleFunction stats_paper_package{
    "stats_paper_package(algo_names, problem_names, results, rope=0.0, samples=20000, seed=1)",
    R"doc(The full statistical comparison of several algorithms, with LaTeX tables.

``movra.stats.paper_package``. One call runs the Friedman test with the
Nemenyi critical difference at the 0.05 level, the Wilcoxon signed-rank
test of every pair of algorithms with Holm correction over all pairs,
Cliff's delta and the Bayesian signed-rank test of every pair (pair
number p, counted in the order (0, 1), (0, 2), ..., (1, 2), ..., seeded
with ``seed + p``), and a Plackett-Luce fit of the per-problem rank
orders, and writes two LaTeX tables: the results with each problem's best
in bold, and the pairwise Holm p-values with the Cliff's delta
magnitudes. Deterministic for a seed. The interpreter lock is held for the
whole call; Ctrl-C stops it (KeyboardInterrupt).

Parameters
----------
algo_names : sequence of str
    Column names of ``results`` (2 to 20 algorithms).
problem_names : sequence of str
    Row names of ``results`` (at least 2 problems).
results : array_like
    One row per problem, one column per algorithm, lower is better, all
    finite; as for ``friedman``.
rope : float, default 0.0
    Region of practical equivalence of the Bayesian tests.
samples : int, default 20000
    Monte Carlo draws of each Bayesian test.
seed : int, default 1
    Seed of the first Bayesian test.

Returns
-------
dict
    ``"friedman"`` (as ``friedman`` returns), ``"nemenyi_cd"`` (float),
    ``"pairwise_wilcoxon_holm"`` (``[i, j, p]`` rows), ``"cliffs"``
    (``[i, j, delta]`` rows), ``"bayes"`` (``[i, j, dict]`` rows, the dict
    as ``bayesian_signed_rank`` returns), ``"plackett_luce"`` (as
    ``plackett_luce`` returns), ``"latex_summary"`` and ``"latex_tests"``
    (str, line-feed ended). ``i < j`` are column indices; rows are lists.

Raises
------
ValueError
    If a value is not finite, the names do not match the matrix, there are
    fewer than 2 problems or not 2 to 20 algorithms, a pair of columns
    cannot be tested, ``samples`` is 0 or ``rope`` is negative.
TypeError
    If a names list is a str or holds a non-str, or a row is not a
    sequence of numbers.

Examples
--------
>>> pkg = movra.stats.paper_package(
...     ["a", "b", "c"], ["p1", "p2", "p3", "p4"],
...     [[1.0, 2.5, 3.2], [1.1, 3.7, 2.0], [2.3, 1.4, 3.9], [1.0, 2.2, 3.6]],
...     samples=1000)
>>> list(pkg)[:3]
['friedman', 'nemenyi_cd', 'pairwise_wilcoxon_holm']
>>> [row[:2] for row in pkg["cliffs"]]
[[0, 1], [0, 2], [1, 2]]
>>> print(pkg["latex_summary"].splitlines()[2])
Problem & a & b & c \\)doc",
    [](Call& c) -> PyObject* {
        // Arguments are read in the order names, scalars, matrix, so type errors surface in that
        // order. This lambda makes no check of the names against the matrix shape.
        const auto algo_names = c.get<std::vector<std::string>>("algo_names");
        const auto problem_names = c.get<std::vector<std::string>>("problem_names");
        const auto rope = c.get<double>("rope");
        const auto samples = c.get<std::uint64_t>("samples");
        const auto seed = c.get<std::uint64_t>("seed");
        const stats::Matrix results = extract_matrix(c.obj("results"));
        // Every unordered pair of columns is tested, k(k-1)/2 of them. That is 3 pairs for the
        // docstring's three algorithms, in the order (0,1), (0,2), (1,2), and 190 at the
        // 20-algorithm maximum. Each pair runs its own Bayesian test of samples draws, so at the
        // defaults 190 pairs make 3.8 million draws. This is why the package runs under the
        // watched call.
        auto pkg = run_watched_locked([&] {
            return stats::report::paper_package(algo_names, problem_names, results, rope,
                                                samples, seed);
        });
        // The converter lays the package out as the eight-key dict in the docstring, with pair
        // rows as [i, j, value] lists.
        return paper_package_to_py(stats_value(std::move(pkg))).release();
    }};

}  // namespace

}  // namespace movra::python
