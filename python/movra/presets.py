"""Ready-made algorithm specs (``movra.presets``): ``movra.presets.pso`` is ``preset_pso``."""

from ._group import by_prefix

_FUNCTIONS = by_prefix("preset_")
globals().update(_FUNCTIONS)

__all__ = sorted(_FUNCTIONS)
