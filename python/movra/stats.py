"""Statistics for comparing optimisation algorithms.

The usual protocol: gather a results matrix (one row per problem, one
column per algorithm, lower is better; :func:`movra.results_matrix` builds
it from run records), test whether the algorithms differ at all
(:func:`friedman`), then compare pairs (:func:`wilcoxon` with
:func:`cliffs_delta` and :func:`cliffs_magnitude` for the effect size, or
:func:`bayesian_signed_rank` with a region of practical equivalence) and
rank them (:func:`plackett_luce`, :func:`bayesian_plackett_luce`).
:func:`paper_package` runs all of it in one call and writes the LaTeX
tables.

Inputs may be lists, tuples or NumPy arrays (float64 arrays are read
straight from their memory); results are plain dicts, floats and strings.
Bad input raises ValueError ("invalid input: ..."). The tests keep the
interpreter lock while they compute; Ctrl-C stops them (KeyboardInterrupt).
The functions are those of :mod:`movra._movra` named ``stats_<name>``.

Examples
--------
>>> import movra
>>> movra.stats.cliffs_magnitude(0.5)
'large'
"""

from ._movra import (
    stats_bayesian_plackett_luce as bayesian_plackett_luce,
    stats_bayesian_signed_rank as bayesian_signed_rank,
    stats_cliffs_delta as cliffs_delta,
    stats_cliffs_magnitude as cliffs_magnitude,
    stats_friedman as friedman,
    stats_paper_package as paper_package,
    stats_plackett_luce as plackett_luce,
    stats_wilcoxon as wilcoxon,
)

__all__ = [
    "bayesian_plackett_luce", "bayesian_signed_rank", "cliffs_delta", "cliffs_magnitude",
    "friedman", "paper_package", "plackett_luce", "wilcoxon",
]
