"""Requests refused before anything is written, and database errors: each raises the
right impexp.Error with number, source and message, and leaves the target as it was."""
import sqlite3

import pytest

import impexp
from conftest import count_rows

REFUSED = [
    # (arguments beyond source and target, what the message says)
    (dict(payroll_class=7), "holds no payroll class 7 (it holds classes 1, 2)"),
    (dict(payroll_class=0), "a payroll class is a number from 1 up"),
    (dict(payroll_class=1, to_class=-2), "to_class -2"),
    (dict(payroll_class=1, sections=["Emp"], emp_filter="1=1; delete from t_PA_Item"),
     "EmpFilter refused: it holds a statement separator ';'"),
    (dict(payroll_class=1, sections=["Dep"], dep_filter="a.FNumber = 'x' -- rest"),
     "DepFilter refused: it holds a comment '--'"),
    (dict(payroll_class=1, sections=["Dep"], emp_filter="a.FNumber = 'x'"),
     'emp_filter needs the section "emp" in sections'),
    (dict(payroll_class=1, sections=["Wages"]), 'unknown section "Wages" in sections'),
    (dict(payroll_class=1, sections="Wages"), 'unknown section "Wages" in sections'),
    (dict(payroll_class=2**40), "payroll_class 1099511627776 is out of range"),
]


@pytest.mark.parametrize("arguments, message", REFUSED)
def test_a_refused_transfer_raises_refused_error_and_writes_nothing(
        source, new_target, arguments, message):
    target = new_target()
    with pytest.raises(impexp.RefusedError) as refused:
        impexp.transfer(source, target, **arguments)
    assert refused.value.number == 5
    assert message in refused.value.message
    assert refused.value.source
    assert count_rows(target, "t_PA_Item") == 0


def test_the_filter_guard_refuses_an_export_too(source, tmp_path):
    output = tmp_path / "out.json"
    with pytest.raises(impexp.RefusedError) as refused:
        impexp.export(source, 1, output, sections=["Emp"],
                      emp_filter="a.FItemID in (select 1); drop table t_PA_Item")
    assert "EmpFilter refused" in refused.value.message
    assert refused.value.source.endswith("PaImpExpInfo")
    assert not output.exists()


def test_a_target_without_payroll_tables_is_a_database_error(source, tmp_path):
    empty = tmp_path / "empty.db"
    empty.write_bytes(b"")
    with pytest.raises(impexp.DatabaseError) as failed:
        impexp.transfer(source, empty, 1)
    assert "not a payroll database" in failed.value.message
    assert isinstance(failed.value, impexp.Error)


def test_a_password_never_shows_in_an_error(source):
    target = "Driver=FreeTDS;Server=127.0.0.1;Port=1;Database=x;UID=u;PWD=Secret-99"
    with pytest.raises(impexp.DatabaseError) as failed:
        impexp.transfer(source, target, 1)
    assert "Secret-99" not in str(failed.value) and "Secret-99" not in failed.value.message
    assert "PWD=***" in failed.value.message
    # ODBC's SQLSTATE class 08, a connection exception: the server cannot be reached.
    assert failed.value.sql_state.startswith("08") and len(failed.value.sql_state) == 5
    assert failed.value.code.startswith("SQLSTATE " + failed.value.sql_state)


DATABASE_CODES = [
    # (what fails, how the test makes it fail, the code's text and its SQLite part)
    ("a target file that is not there", "absent", "SQLite 14", 14),
    ("a target that is a folder", "folder", "SQLite 526", 526),
]


@pytest.mark.parametrize("what, target_kind, code, sqlite_code", DATABASE_CODES)
def test_a_database_error_carries_the_databases_code(source, tmp_path, what, target_kind, code,
                                                     sqlite_code):
    target = tmp_path / "absent.db"
    if target_kind == "folder":
        target.mkdir()
    with pytest.raises(impexp.DatabaseError) as failed:
        impexp.transfer(source, target, 1)
    assert failed.value.code == code
    assert failed.value.sqlite_code == sqlite_code
    assert (failed.value.sql_server_number, failed.value.sql_state,
            failed.value.native_error) == (0, "", 0)
    assert str(failed.value).endswith(f"[{code}]")


FILTER_CODES = [
    # (a department filter, the code of the export's failure, SQL Server's number)
    ("\"FNumbr\" like '01%'", "SQL Server 207", 207),
    ("a.FItemID / 0 = 1", "SQLite 1, SQL Server 8134", 8134),
]


@pytest.mark.parametrize("dep_filter, code, number", FILTER_CODES)
def test_a_filter_the_database_refuses_carries_sql_servers_number(source, tmp_path, dep_filter,
                                                                   code, number):
    output = tmp_path / "out.json"
    with pytest.raises(impexp.DatabaseError) as failed:
        impexp.export(source, 1, output, sections=["Dep"], dep_filter=dep_filter)
    assert failed.value.code == code
    assert failed.value.sql_server_number == number
    assert not output.exists()


def test_a_row_the_target_refuses_carries_the_databases_code(source, new_target):
    # An extra unique index lets one department in each level of the tree in.
    target = new_target()
    db = sqlite3.connect(target)
    db.execute("create unique index ix_one_per_level on t_PA_Item (FItemClassID, FLevel)")
    db.commit()
    db.close()
    result = impexp.transfer(source, target, 1, sections=["Dep"])
    failed = [row for row in result.rows if row.result == "failed"]
    assert failed and result.failed == len(failed)
    assert {row.code for row in failed} == {"SQLite 2067, SQL Server 2601"}
    assert {row.code for row in result.rows if row.result != "failed"} == {""}


def test_a_file_that_is_no_transfer_file_is_refused(source, new_target):
    with pytest.raises(impexp.RefusedError) as refused:
        impexp.import_file(source, new_target())
    assert "not an impexp transfer file (it is a SQLite database" in refused.value.message
