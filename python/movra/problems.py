"""Problems to optimise: benchmark suites, diagnostics and your own functions.

Every constructor returns a :class:`Problem`, which :func:`movra.solve` and
the other runners minimise.

Continuous benchmarks: :func:`bbob` (the 24 noiseless BBOB functions,
[-5, 5]**dim), :func:`cec2014`, :func:`cec2017` and :func:`cec2022`
([-100, 100]**dim, the competitions' public data compiled in), with
:func:`cec2014_evaluate` and the like to evaluate one point directly and
:func:`cec2014_f_star` and the like for the optimal values.

Tours: :func:`tsp` (the compiled-in TSPLIB instances berlin52, eil51 and
st70), :func:`tsp_load` and :func:`tsp_tour_length` (also for any EUC_2D
TSPLIB text).

Discrete and mixed diagnostics: :func:`onemax` (bits), :func:`int_quadratic`
(integers), :func:`cat_match` (categories), :func:`mixed_diagnostic` (all
four kinds at once).

Your own objective: :func:`from_callable` (a box of floats, NumPy arrays in
and out) and :func:`from_callable_spaced` (any mix of float, int,
categorical, binary and permutation blocks).

Structural-bias analysis: :func:`bias_f0`, a problem of pure noise.

Examples
--------
>>> import movra
>>> p = movra.problems.from_callable(lambda x: (x ** 2).sum(axis=1), -5.0, 5.0, 10)
>>> p.dim()
10
"""

from ._movra import (
    Problem,
    bbob,
    bias_f0,
    cat_match,
    cec2014,
    cec2014_evaluate,
    cec2014_f_star,
    cec2017,
    cec2017_evaluate,
    cec2017_f_star,
    cec2022,
    cec2022_evaluate,
    cec2022_f_star,
    from_callable,
    from_callable_spaced,
    int_quadratic,
    mixed_diagnostic,
    onemax,
    tsp,
    tsp_load,
    tsp_tour_length,
)

__all__ = [
    "Problem",
    "bbob", "from_callable", "from_callable_spaced", "bias_f0",
    "cec2022", "cec2022_evaluate", "cec2022_f_star",
    "cec2014", "cec2014_evaluate", "cec2014_f_star",
    "cec2017", "cec2017_evaluate", "cec2017_f_star",
    "tsp", "tsp_load", "tsp_tour_length",
    "onemax", "int_quadratic", "cat_match", "mixed_diagnostic",
]
