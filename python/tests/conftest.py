"""Fixtures of the module's tests: sample databases made once per session, fresh targets,
and the built command to compare with (IMPEXP_CLI)."""
import os
import sqlite3

import pytest

import impexp


@pytest.fixture(scope="session")
def source(tmp_path_factory):
    """A sample source database with two payroll classes."""
    path = tmp_path_factory.mktemp("source") / "source.db"
    impexp.sample(path, employees=300, seed=7)
    return path


@pytest.fixture(scope="session")
def large_source(tmp_path_factory):
    """A source large enough that a transfer runs for a while (an interruption lands
    in the middle of it)."""
    path = tmp_path_factory.mktemp("large") / "source.db"
    impexp.sample(path, employees=6000, seed=3)
    return path


@pytest.fixture
def new_target(tmp_path):
    """Makes empty payroll databases in the test's folder."""
    def make(name="target.db"):
        path = tmp_path / name
        impexp.init(path)
        return path
    return make


@pytest.fixture(scope="session")
def cli():
    path = os.environ.get("IMPEXP_CLI")
    if not path:
        pytest.skip("IMPEXP_CLI names no built impexp command")
    return path


def open_payroll(path):
    """A plain sqlite3 connection to a payroll database, with the built extension that
    gives it the collation and functions its columns and triggers name."""
    extension = os.environ.get("IMPEXP_SQLITE_EXTENSION")
    if not extension:
        pytest.skip("IMPEXP_SQLITE_EXTENSION names no built SQLite extension")
    db = sqlite3.connect(path)
    db.enable_load_extension(True)
    db.load_extension(extension)
    return db


def count_rows(path, table):
    with open_payroll(path) as db:
        return db.execute(f"select count(*) from {table}").fetchone()[0]
