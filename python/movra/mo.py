"""Multi-objective optimisation (``movra.mo``): ``movra.mo.nsga2`` is ``mo_nsga2``."""

from ._group import by_prefix

_FUNCTIONS = by_prefix("mo_")
globals().update(_FUNCTIONS)

__all__ = sorted(_FUNCTIONS)
