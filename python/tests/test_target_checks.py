"""Checks before anything is written, from Python: a path with a NUL byte in it, the source
given as the target, a target another connection is writing to (also from inside a
progress callback of a transfer into that same target)."""
import os
import sqlite3

import pytest

import impexp
from conftest import count_rows


def _nul_calls(source, target, folder):
    """(function name, argument named in the error, call) for every function that takes a
    path or a database."""
    bad = str(folder / "nul.db") + "\0.txt"
    return [
        ("init", "path", lambda: impexp.init(bad)),
        ("sample", "path", lambda: impexp.sample(bad, employees=1)),
        ("classes", "db", lambda: impexp.classes(str(source) + "\0junk")),
        ("export source", "source", lambda: impexp.export(str(source) + "\0", 1, folder / "o.json")),
        ("export path", "path", lambda: impexp.export(source, 1, bad)),
        ("import_file path", "path", lambda: impexp.import_file(bad, target)),
        ("import_file target", "target", lambda: impexp.import_file(folder / "o.json", bad)),
        ("transfer source", "source", lambda: impexp.transfer(str(source) + "\0", target, 1)),
        ("transfer target", "target", lambda: impexp.transfer(source, bad, 1)),
        ("verify source", "source", lambda: impexp.verify(str(source) + "\0", target, 1)),
        ("verify target", "target", lambda: impexp.verify(source, bad, 1)),
    ]


def test_every_function_refuses_a_path_with_a_nul_byte(source, new_target, tmp_path):
    target = new_target()
    for what, argument, call in _nul_calls(source, target, tmp_path):
        with pytest.raises(impexp.RefusedError) as refused:
            call()
        assert refused.value.message.startswith(f"{argument} contains a NUL byte"), what
    # Nothing was made under the name cut short at the NUL byte, nor written anywhere.
    assert sorted(os.listdir(tmp_path)) == ["target.db"]
    assert count_rows(target, "t_PA_Item") == 0


def test_the_source_as_the_target_is_refused(source, tmp_path):
    before = source.read_bytes()
    for target in (source, tmp_path / ".." / tmp_path.name / ".." / source.parent.name / "source.db"):
        with pytest.raises(impexp.RefusedError) as refused:
            impexp.transfer(source, target, 1)
        assert "are the same database; nothing was written" in refused.value.message
    assert source.read_bytes() == before


@pytest.fixture
def held(new_target):
    """A target with a write lock held by another connection until the test ends."""
    target = new_target()
    holder = sqlite3.connect(target, isolation_level=None)
    holder.execute("BEGIN IMMEDIATE")
    yield target
    holder.execute("ROLLBACK")
    holder.close()


@pytest.mark.parametrize("call", [
    lambda source, target: impexp.transfer(source, target, 1),
    lambda source, target: impexp.transfer(source, target, 1, dry_run=True),
    lambda source, target: impexp.transfer(source, target, 1, per_call=True),
], ids=["transfer", "dry run", "per call"])
def test_a_target_another_connection_writes_to_is_refused_at_once(source, held, call):
    with pytest.raises(impexp.RefusedError) as refused:
        call(source, held)
    assert refused.value.message == f"{held} is in use by another process; nothing was written"
    assert refused.value.sqlite_code & 0xFF == 5  # SQLITE_BUSY


def test_a_transfer_started_from_a_progress_callback_into_the_same_target_is_refused(
        source, new_target):
    target = new_target()
    inner = []

    def progress(kind, done, total):
        if inner:
            return
        try:
            impexp.transfer(source, target, 2)
            inner.append(None)
        except impexp.RefusedError as refused:
            inner.append(refused)

    result = impexp.transfer(source, target, 1, progress=progress)
    assert inner and isinstance(inner[0], impexp.RefusedError)
    assert str(target) in inner[0].message and "in use" in inner[0].message
    # The outer transfer went on to the end.
    assert result.failed == 0
    assert count_rows(target, "t_PA_Item") > 0


def test_a_wait_that_is_no_number_of_seconds_is_refused(source, new_target):
    target = new_target()
    with pytest.raises(impexp.RefusedError) as refused:
        impexp.transfer(source, target, 1, wait=-1)
    assert "wait -1: seconds from 0 to 86400" in refused.value.message
