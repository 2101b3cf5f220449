import importlib


def test_package_imports_extension():
    movra = importlib.import_module("movra")
    assert movra._movra.__name__ == "movra._movra"
