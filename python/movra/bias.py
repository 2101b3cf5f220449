"""Structural-bias analysis: does an algorithm favour parts of the search space?

An algorithm is structurally biased when it drifts toward some regions
(the centre, the bounds, the axes) whatever the objective says.
:func:`structural` runs it repeatedly on a problem of pure noise
(:func:`movra.problems.bias_f0`) and tests whether the final points are
uniformly spread; :func:`structural_positions` runs the same tests on final
points you collected from an algorithm of your own. :func:`central` checks
whether it does better when BBOB optima sit at the centre of the domain.
:func:`report` runs both and writes a LaTeX verdict table. :func:`f0` is the
null problem itself (also :func:`movra.problems.bias_f0`).

Every function takes the algorithm as spec JSON text (see
:mod:`movra.presets`) and returns a plain dict whose ``"verdict"`` is
``"evidence"`` or ``"no_evidence"``. The functions are those of
:mod:`movra._movra` named ``bias_<name>``.
"""

from ._movra import (
    bias_central as central,
    bias_f0 as f0,
    bias_report as report,
    bias_structural as structural,
    bias_structural_positions as structural_positions,
)

__all__ = ["central", "f0", "report", "structural", "structural_positions"]
