"""The peers the tests check against: a missing one skips its tests by name
outside CI and fails them under CI; one whose environment marker excludes this
Python skips everywhere, saying why."""

import pytest

import conftest
from conftest import import_peer

ABSENT = "movra_no_such_peer"


@pytest.mark.parametrize("listed,ci,outcome,reason", [
    (ABSENT, "", pytest.skip.Exception, f"peer {ABSENT} does not import"),
    (ABSENT, "true", pytest.fail.Exception, f"peer {ABSENT} does not import"),
    (ABSENT, "1", pytest.fail.Exception, "CI installs every peer"),
    (ABSENT, "false", pytest.skip.Exception, "pip install -r requirements-test.txt"),
    (f'{ABSENT}; python_version < "3"', "true", pytest.skip.Exception,
     'lists it only where python_version < "3"'),
])
def test_a_peer_that_does_not_import(tmp_path, monkeypatch, listed, ci, outcome, reason):
    requirements = tmp_path / "requirements-test.txt"
    requirements.write_text(f"# peers\npytest\n{listed}  # a comment\n", encoding="utf-8")
    monkeypatch.setattr(conftest, "_REQUIREMENTS", requirements)
    monkeypatch.setenv("CI", ci)
    with pytest.raises(outcome, match=reason.replace("(", r"\(")):
        import_peer(ABSENT)


def test_a_peer_is_returned_by_its_dotted_name_and_must_be_listed():
    assert import_peer("scipy.stats").__name__ == "scipy.stats"
    with pytest.raises(LookupError, match="not a peer listed"):
        import_peer("json")
