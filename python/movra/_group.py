"""Builds the grouped namespaces of the package from the native module."""

from . import _movra


def by_prefix(prefix, names=None):
    """The native functions starting with `prefix`, keyed without it."""
    out = {}
    for name in _movra.__all__:
        if name.startswith(prefix):
            out[name[len(prefix):]] = getattr(_movra, name)
    for name in names or ():
        out[name] = getattr(_movra, name)
    return out
