"""movra: black-box optimisation with a native engine.

The native module ``movra._movra`` holds the engine, the problems and the
analysis functions; this package re-exports every one of its names and groups
them as ``movra.problems``, ``movra.presets``, ``movra.stats``, ``movra.mo``
and ``movra.bias``.
"""

from . import _movra
from ._movra import *  # noqa: F401,F403  (the names of _movra.__all__)
from ._movra import InternalFault  # noqa: F401

from . import bias, mo, presets, problems, stats  # noqa: E402

__all__ = list(_movra.__all__) + ["InternalFault", "problems", "presets", "stats", "mo", "bias"]
