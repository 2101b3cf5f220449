// Module functions for comparing algorithms statistically (movra.stats):
// rank tests, pairwise tests, Bayesian tests, Plackett-Luce fits and the
// whole comparison package with its LaTeX tables.
#include "python/binding.hpp"

namespace movra::python {

namespace {

const ModuleFunction stats_friedman{
    "stats_friedman(results)",
    R"doc(Friedman test of several algorithms over several problems.

``movra.stats.friedman``. Ranks the algorithms within each problem (average
ranks for ties) and tests whether their mean ranks differ.

Parameters
----------
results : array_like
    The results matrix: one row per problem, one column per algorithm,
    lower is better (a 2-D array, or any iterable of rows of numbers). At
    least two rows and two columns, all values finite.

Returns
-------
dict
    ``"statistic"`` (float), ``"p_value"`` (float) and ``"mean_ranks"``
    (list of float, one per algorithm).

Raises
------
ValueError
    If the matrix is too small, ragged or holds a non-finite value.
TypeError
    If ``results`` or a row is a str or not a sequence.

Examples
--------
>>> r = movra.stats.friedman([[1.0, 2.0, 3.0], [1.0, 3.0, 2.0], [2.0, 1.0, 3.0]])
>>> list(r)
['statistic', 'p_value', 'mean_ranks'])doc",
    not_implemented};

const ModuleFunction stats_wilcoxon{
    "stats_wilcoxon(a, b)",
    R"doc(Wilcoxon signed-rank test of two paired samples.

``movra.stats.wilcoxon``. Tests whether the differences ``a - b`` are
centred on zero; exact for small samples, normal approximation otherwise.

Parameters
----------
a, b : array_like
    Paired samples of equal length (sequences of numbers), finite.

Returns
-------
dict
    ``"w_statistic"`` (float), ``"z"`` (float), ``"p_value"`` (float),
    ``"n_effective"`` (int, pairs with a non-zero difference) and
    ``"method"`` ("exact" or "normal_approx").

Raises
------
ValueError
    If the lengths differ or a value is not finite.
TypeError
    If a sample is a str or not a sequence.

Examples
--------
>>> r = movra.stats.wilcoxon([1.0, 2.0, 3.0, 4.0, 5.0], [1.5, 2.5, 2.0, 5.0, 6.5])
>>> list(r)
['w_statistic', 'z', 'p_value', 'n_effective', 'method'])doc",
    not_implemented};

const ModuleFunction stats_cliffs_delta{
    "stats_cliffs_delta(a, b)",
    R"doc(Cliff's delta, an effect size for two independent samples.

``movra.stats.cliffs_delta``. The probability that a value of ``a`` is
larger than one of ``b`` minus the probability that it is smaller.

Parameters
----------
a, b : array_like
    Samples of any lengths (sequences of numbers), finite.

Returns
-------
float
    In [-1, 1]; NaN when a sample is empty.

Raises
------
ValueError
    If a value is not finite.

Examples
--------
>>> movra.stats.cliffs_delta([3.0, 4.0], [1.0, 2.0])
1.0)doc",
    not_implemented};

const ModuleFunction stats_cliffs_magnitude{
    "stats_cliffs_magnitude(delta)",
    R"doc(The conventional label of a Cliff's delta.

``movra.stats.cliffs_magnitude``. By ``|delta|``: below 0.147 "negligible",
below 0.33 "small", below 0.474 "medium", otherwise "large" (NaN and
infinities included).

Parameters
----------
delta : float

Returns
-------
str

Examples
--------
>>> movra.stats.cliffs_magnitude(-0.2)
'small')doc",
    not_implemented};

const ModuleFunction stats_bayesian_signed_rank{
    "stats_bayesian_signed_rank(a, b, rope=0.0, samples=20000, seed=1)",
    R"doc(Bayesian signed-rank test of two paired samples, with a region of practical equivalence.

``movra.stats.bayesian_signed_rank``. Estimates by Monte Carlo sampling how
probable it is that ``a`` is practically better (lower), equivalent, or
worse than ``b``. Reproducible for a seed.

Parameters
----------
a, b : array_like
    Paired samples of equal length, finite.
rope : float, default 0.0
    Half-width of the region of practical equivalence.
samples : int, default 20000
    Monte Carlo samples.
seed : int, default 1
    Seed of the sampling.

Returns
-------
dict
    ``"p_left"`` (a practically better), ``"p_rope"`` (equivalent) and
    ``"p_right"`` (b practically better), floats summing to 1.

Raises
------
ValueError
    If the lengths differ or a value is not finite.

Examples
--------
>>> r = movra.stats.bayesian_signed_rank([1.0, 2.0, 3.0], [2.0, 3.0, 4.5], samples=1000)
>>> list(r)
['p_left', 'p_rope', 'p_right'])doc",
    not_implemented};

const ModuleFunction stats_plackett_luce{
    "stats_plackett_luce(rankings)",
    R"doc(Plackett-Luce worths of algorithms fitted to rankings.

``movra.stats.plackett_luce``. Maximum-likelihood worths by iteration.

Parameters
----------
rankings : sequence of sequence of int
    One ranking per problem: the algorithm indices from best to worst, each
    a permutation of 0..k-1 with k >= 2.

Returns
-------
dict
    ``"worths"`` (list of float), ``"p_best"`` (list of float, the
    probability of each algorithm being ranked first) and ``"iterations"``
    (int).

Raises
------
ValueError
    If a ranking is not a permutation or the rankings differ in length.

Examples
--------
>>> list(movra.stats.plackett_luce([[0, 1, 2], [0, 2, 1], [1, 0, 2]]))
['worths', 'p_best', 'iterations'])doc",
    not_implemented};

const ModuleFunction stats_bayesian_plackett_luce{
    "stats_bayesian_plackett_luce(rankings, samples=2000, burn_in=500, seed=1)",
    R"doc(Bayesian Plackett-Luce model of rankings, by Gibbs sampling.

``movra.stats.bayesian_plackett_luce``. Reproducible for a seed.

Parameters
----------
rankings : sequence of sequence of int
    As for ``plackett_luce``.
samples : int, default 2000
    Posterior samples kept.
burn_in : int, default 500
    Samples drawn and discarded first.
seed : int, default 1
    Seed of the sampler.

Returns
-------
dict
    ``"mean_worths"``, ``"ci_low"``, ``"ci_high"``, ``"p_best"`` (lists of
    float, one per algorithm) and ``"samples"`` (int).

Raises
------
ValueError
    If the rankings are invalid.)doc",
    not_implemented};

const ModuleFunction stats_paper_package{
    "stats_paper_package(algo_names, problem_names, results, rope=0.0, samples=20000, seed=1)",
    R"doc(The full statistical comparison of several algorithms, with LaTeX tables.

``movra.stats.paper_package``. One call runs the Friedman test with the
Nemenyi critical difference, Wilcoxon signed-rank tests of every pair with
Holm correction, Cliff's delta and the Bayesian signed-rank test of every
pair, and a Plackett-Luce fit, and writes two LaTeX tables. Deterministic
for a seed.

Parameters
----------
algo_names : sequence of str
    Column names of ``results``.
problem_names : sequence of str
    Row names of ``results``.
results : array_like
    One row per problem, one column per algorithm, lower is better.
rope : float, default 0.0
    Region of practical equivalence of the Bayesian tests.
samples : int, default 20000
    Monte Carlo samples of the Bayesian tests.
seed : int, default 1
    Seed of the Bayesian tests.

Returns
-------
dict
    ``"friedman"`` (as ``friedman`` returns), ``"nemenyi_cd"`` (float),
    ``"pairwise_wilcoxon_holm"`` (``[i, j, p]`` rows), ``"cliffs"``
    (``[i, j, delta]`` rows), ``"bayes"`` (``[i, j, dict]`` rows),
    ``"plackett_luce"`` (as ``plackett_luce`` returns),
    ``"latex_summary"`` and ``"latex_tests"`` (str). ``i < j`` are column
    indices.

Raises
------
ValueError
    If the names do not match the matrix or the matrix cannot be compared.

Examples
--------
>>> pkg = movra.stats.paper_package(
...     ["a", "b", "c"], ["p1", "p2", "p3", "p4"],
...     [[1.0, 2.0, 3.0], [1.0, 3.0, 2.0], [2.0, 1.0, 3.0], [1.0, 2.0, 3.5]],
...     samples=1000)
>>> list(pkg)[:3]
['friedman', 'nemenyi_cd', 'pairwise_wilcoxon_holm'])doc",
    not_implemented};

}  // namespace

}  // namespace movra::python
