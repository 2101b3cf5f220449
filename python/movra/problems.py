"""Problem handles and direct benchmark evaluations (``movra.problems``)."""

from . import _movra

_NAMES = [
    "bbob", "from_callable", "from_callable_spaced", "bias_f0",
    "cec2022", "cec2022_evaluate", "cec2022_f_star",
    "cec2014", "cec2014_evaluate", "cec2014_f_star",
    "cec2017", "cec2017_evaluate", "cec2017_f_star",
    "tsp", "tsp_load", "tsp_tour_length",
    "onemax", "int_quadratic", "cat_match", "mixed_diagnostic",
]

Problem = _movra.Problem
globals().update({name: getattr(_movra, name) for name in _NAMES})

__all__ = ["Problem"] + _NAMES
