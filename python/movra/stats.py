"""Statistics for comparing algorithms (``movra.stats``): ``movra.stats.friedman`` is ``stats_friedman``."""

from ._group import by_prefix

_FUNCTIONS = by_prefix("stats_")
globals().update(_FUNCTIONS)

__all__ = sorted(_FUNCTIONS)
