"""Multi-objective optimisation: NSGA-II, benchmark problems and indicators.

Problems are named: ``"zdt1"`` to ``"zdt6"``, ``"dtlz1"`` to ``"dtlz9"``
and ``"wfg1"`` to ``"wfg9"``, sized by ``dim`` (ZDT, DTLZ), ``m`` objectives
(DTLZ, WFG) and the WFG parameters ``k`` and ``l``. :func:`nsga2` runs
NSGA-II on one of them (optionally writing a "movra-moa v1" archive that
:func:`read_moa` reads back); :func:`evaluate`,
:func:`evaluate_constraints` and :func:`pareto_front` give direct access to
the problems; :func:`hypervolume`, :func:`hypervolume_2d` and :func:`igd`
measure fronts (all objectives minimised).

The functions are those of :mod:`movra._movra` named ``mo_<name>``.

Examples
--------
>>> import movra
>>> movra.mo.hypervolume([[1, 3], [2, 2], [3, 1]], [4, 4])
6.0
"""

from ._movra import (
    mo_evaluate as evaluate,
    mo_evaluate_constraints as evaluate_constraints,
    mo_hypervolume as hypervolume,
    mo_hypervolume_2d as hypervolume_2d,
    mo_igd as igd,
    mo_nsga2 as nsga2,
    mo_pareto_front as pareto_front,
    mo_read_moa as read_moa,
)

__all__ = [
    "evaluate", "evaluate_constraints", "hypervolume", "hypervolume_2d", "igd", "nsga2",
    "pareto_front", "read_moa",
]
