"""The examples gallery: every script runs with --quick from a folder of its
own, exits 0, writes what it says into the folder it is given and nothing into
the current folder, and goes on without its optional packages."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

import movra
from conftest import peer_available

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"


def has_tsplib():
    """Whether this build has the TSPLIB instances compiled in."""
    try:
        movra.problems.tsp("berlin52")
    except ValueError:
        return False
    return True


# What a file needs besides the module: optional packages, or the TSPLIB data.
# The packages are test peers: under CI each must be there.
AVAILABLE = {
    "matplotlib": peer_available("matplotlib"),
    "iohinspector": peer_available("iohinspector"),
    "scipy": peer_available("scipy"),
    "tsplib": has_tsplib(),
}
PNG = ("matplotlib",)

# Each example: what it writes into --out (every one takes it; an empty table:
# it writes nothing and leaves the folder alone), each file with what it needs
# to be written.
WRITES = {
    "quickstart": {},
    "python_generator": {},
    "compare_algorithms": {
        "three-presets-d5-quick.toml": (),
        "three-presets-d5-quick.jsonl": (),
        "three-presets-d5-quick-ioh/de/IOHprofiler_f1_Sphere.json": (),
        "three-presets-d5-quick-tables.tex": (),
    },
    "look_at_runs": {
        "ioh-quick/cma-es/IOHprofiler_f8_Rosenbrock.json": (),
        "coco/pso/bbobexp_f15.info": (),
        "ecdf.png": PNG,
        "ecdf-iohinspector.png": ("matplotlib", "iohinspector"),
    },
    "ask_and_tell": {
        "ioh-quick/hand-written-es/IOHprofiler_f10_EllipsoidalRotated.json": (),
        "ioh-quick/cma-es/IOHprofiler_f10_EllipsoidalRotated.json": (),
        "ioh-quick/scipy-lbfgsb/IOHprofiler_f10_EllipsoidalRotated.json": ("scipy",),
    },
    "multi_objective": {
        "moa/zdt1-s1.moa": (),
        "moa/dtlz2-s1.moa": (),
        "fronts.png": PNG,
    },
    "structural_bias": {
        "sca-bias.tex": (),
        "nelder_mead-bias.tex": (),
        "bias.png": PNG,
    },
    "tsp": {"tour.png": ("tsplib", "matplotlib")},
}


def test_every_script_is_in_the_table():
    assert sorted(p.stem for p in EXAMPLES.glob("[!_]*.py")) == sorted(WRITES)


def run(name, tmp_path, *args, env=None):
    """Run an example with --quick from an empty folder; its completed process."""
    cwd = tmp_path / "cwd"
    cwd.mkdir()
    out = subprocess.run([sys.executable, str(EXAMPLES / f"{name}.py"), "--quick", *args],
                         cwd=cwd, env=env, capture_output=True, text=True, timeout=300)
    assert out.returncode == 0, out.stderr
    assert list(cwd.iterdir()) == []  # nothing written where it was started
    return out


def files_under(folder):
    """The paths of the files under a folder, relative to it, with forward slashes."""
    return {p.relative_to(folder).as_posix() for p in folder.rglob("*") if p.is_file()}


@pytest.mark.parametrize("name", sorted(WRITES))
def test_example_runs_and_writes_what_it_says(name, tmp_path):
    writes = WRITES[name]
    out_dir = tmp_path / "out"
    proc = run(name, tmp_path, "--out", str(out_dir))
    assert proc.stdout.strip()
    if not writes:
        assert not out_dir.exists()
        return
    written = files_under(out_dir) if out_dir.exists() else set()
    for path, needs in writes.items():
        expected = all(AVAILABLE[n] for n in needs)
        assert (path in written) == expected, (path, sorted(written))
        if expected and path.endswith(".png"):
            assert (out_dir / path).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    # Every other file sits beside one the table names (archives, exports).
    tops = {p.split("/")[0] for p in writes}
    assert {p.split("/")[0] for p in written} <= tops


@pytest.mark.parametrize("name", sorted(WRITES))
def test_default_output_folder_is_under_the_temporary_directory(name, tmp_path):
    (tmp_path / "tmp").mkdir()
    env = dict(os.environ, TMPDIR=str(tmp_path / "tmp"), COLUMNS="1000")  # COLUMNS: no wrapping
    proc = subprocess.run([sys.executable, str(EXAMPLES / f"{name}.py"), "--help"], env=env,
                          capture_output=True, text=True, timeout=60)
    assert proc.returncode == 0, proc.stderr
    assert f"(default {tmp_path / 'tmp' / 'movra-examples' / name})" in proc.stdout


OPTIONAL = ("matplotlib", "iohinspector", "scipy")


@pytest.fixture
def without_optional(tmp_path):
    """An environment in which matplotlib, iohinspector and scipy cannot be imported."""
    blocked = tmp_path / "blocked"
    for module in OPTIONAL:
        (blocked / module).mkdir(parents=True)
        (blocked / module / "__init__.py").write_text(f"raise ImportError('no {module}')\n")
    path = [str(blocked)] + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p]
    return dict(os.environ, PYTHONPATH=os.pathsep.join(path))


@pytest.mark.parametrize("name", [n for n, w in sorted(WRITES.items())
                                  if w and any(set(needs) & set(OPTIONAL) for needs in w.values())])
def test_example_goes_on_without_its_optional_packages(name, tmp_path, without_optional):
    out_dir = tmp_path / "out"
    proc = run(name, tmp_path, "--out", str(out_dir), env=without_optional)
    written = files_under(out_dir) if out_dir.exists() else set()
    for path, needs in WRITES[name].items():
        unmet = [n for n in needs if n in OPTIONAL]
        others = all(AVAILABLE[n] for n in needs if n not in OPTIONAL)
        assert (path in written) == (not unmet and others), path
        if others:  # the script got as far as looking for the package
            for module in unmet:
                assert f"{module} is not installed" in proc.stdout
