"""movra: black-box optimisation with a native engine.

An algorithm is an algorithm spec (JSON text naming its components, see
:mod:`movra.presets` for ready-made ones); a problem is a :class:`Problem`
built by :mod:`movra.problems`; :func:`solve` runs one on the other and
returns the best point found. All problems are minimised.

Examples
--------
>>> import movra
>>> spec = movra.presets.de_rand_1(30, 10000)
>>> result = movra.solve(spec, movra.problems.bbob(15, 10, 1), master_seed=42)
>>> result["best_f"], result["best_x"]  # doctest: +SKIP

Groups: :mod:`movra.problems` (problems), :mod:`movra.presets` (algorithm
specs), :mod:`movra.stats` (comparing algorithms), :mod:`movra.mo`
(multi-objective optimisation), :mod:`movra.bias` (structural-bias
analysis). The runners :func:`solve`, :func:`solve_with_py_generator`,
:class:`EvalSession` and :func:`run_experiment` and the log readers live at
the top level. Everything comes from the native module ``movra._movra``,
whose names this package re-exports.
"""

from . import _movra
from ._movra import *  # noqa: F401,F403  (the names of _movra.__all__)
from ._movra import InternalFault  # noqa: F401

from . import bias, mo, presets, problems, stats  # noqa: E402

__all__ = list(_movra.__all__) + ["InternalFault", "problems", "presets", "stats", "mo", "bias"]
