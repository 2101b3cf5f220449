"""Structural-bias analysis (``movra.bias``): ``movra.bias.central`` is ``bias_central``."""

from ._group import by_prefix

_FUNCTIONS = by_prefix("bias_")
globals().update(_FUNCTIONS)

__all__ = sorted(_FUNCTIONS)
