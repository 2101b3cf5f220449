"""movra: black-box optimisation with a native engine."""

from . import _movra

__all__ = []
