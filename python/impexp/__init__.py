"""impexp from Python: carry a payroll class's base data from one database into another.

The functions mirror the command's verbs. A database is a file path or a property or
connection string, as on the command line. Long calls release the GIL.

    import impexp
    result = impexp.transfer("source.db", "target.db", 1, sections=["dep", "emp"])
    print(result.counts["total"])          # {'created': ..., 'present': ..., ...}
    result.write_report("report.csv")      # the command's --report file (.json: JSON)
    rows = result.to_records()             # pandas.DataFrame(rows) reads it as it is

Sections are named as the command's options without their dashes ("dep", "emp", "bank",
"pa-item", "formula", "zero", "tax", "ref") or as the export's keys ("Dep", "PaItem", ...),
in any letter case; one section may be given as a plain string.

Before transfer() or import_file() writes anything, the target is checked: the source
itself, a target that cannot be written, or one another program is writing to raises
RefusedError naming it. `wait=SECONDS` waits once for that other program to finish.

Ctrl-C during transfer() or import_file() stops between two import calls, as the
command's does: what the finished calls wrote is kept (nothing under dry_run) and
impexp.Interrupted, a KeyboardInterrupt, is raised with the result of the rows done in
its `result` (marked interrupted). Calling the same function again finishes the job.
An exception raised by the progress callback stops the run the same way and is passed on.

An argument of the wrong type raises impexp.ArgumentError (a RefusedError and a
TypeError) naming the argument; a value the request cannot take (class 0, an unknown
section, a path with a NUL byte in it) raises RefusedError, also naming it.

The messages are in English; in_language() shows one in Chinese, and messages() gives
the whole message catalog in a language.
"""

from __future__ import annotations

import json
import os
import time
from collections.abc import Callable, Iterable
from dataclasses import asdict, dataclass, field
from typing import Any, Optional, TypedDict, Union, cast

from . import _impexp

__all__ = [
    "Error", "RefusedError", "ArgumentError", "DatabaseError", "Interrupted",
    "TransferResult", "Row", "ColumnDifference", "OutcomeGroup", "Difference", "VerifyResult",
    "ExportResult",
    "ClassCounts", "SharedCounts", "Census", "SampleSummary",
    "PathLike", "Sections", "Progress",
    "classes", "init", "sample", "export", "import_file", "transfer", "verify",
    "in_language", "messages",
]

__version__: str = _impexp.version

# A database or file: a path, or (for a database) a property or connection string.
PathLike = Union[str, "os.PathLike[str]"]
# One section's name, or several; None: all of them.
Sections = Union[str, Iterable[str], None]
# progress(kind, done, total): the kind of row being sent, rows done, rows in all.
Progress = Callable[[str, int, int], object]


class Error(Exception):
    """A failed request: `number`, `source` and `message` as the component reports them
    (passwords in connection strings are masked). A database error also carries the
    database's code: `code` as the command shows it ("SQLite 2067", "SQLSTATE 23000,
    native 2627"; "" when there is none) and its parts, `sqlite_code` (SQLite's extended
    result code), `sql_server_number` (SQL Server's message number that the embedded
    database raised), `sql_state` and `native_error` (ODBC's); 0 or "" when absent."""

    def __init__(self, number: int, source: str, message: str, code: str = "",
                 sqlite_code: int = 0, sql_server_number: int = 0, sql_state: str = "",
                 native_error: int = 0) -> None:
        super().__init__(message)
        self.number = number
        self.source = source
        self.message = message
        self.code = code
        self.sqlite_code = sqlite_code
        self.sql_server_number = sql_server_number
        self.sql_state = sql_state
        self.native_error = native_error

    def __str__(self) -> str:
        code = f" [{self.code}]" if self.code else ""
        return f"{self.message} ({self.source}, {self.number}){code}"


class RefusedError(Error):
    """The request was refused before anything was written: a class the source does not
    hold, a filter the guard refuses, a file that is no transfer file, ..."""


class ArgumentError(RefusedError, TypeError):
    """An argument of a type the function does not take; the message names the argument."""

    def __init__(self, message: str) -> None:
        super().__init__(5, "impexp", message)


class DatabaseError(Error):
    """The database refused a statement, could not be reached, or holds no payroll tables."""


_impexp._set_error_classes(Error, RefusedError, DatabaseError)


class ColumnDifference(TypedDict):
    """A column whose value in the target differs: both values as shown to people."""
    column: str
    source: str
    target: str


@dataclass
class Row:
    """One row's outcome, as the command's report writes it."""
    kind: str
    source_id: Optional[int]
    key: str
    target_id: Optional[int]
    result: str  # created, present, different, skipped, failed
    reason: str = ""
    code: str = ""  # a failed row's database code, "SQLite 2067"
    differences: list[ColumnDifference] = field(default_factory=list)
    warnings: list[str] = field(default_factory=list)
    name: str = ""  # the row's name beside a key that is a number
    parent_brought_along: bool = False  # a department brought by with_parents, as a node only


class OutcomeGroup(TypedDict):
    """One cause of rows skipped or failed, or of warnings, as the command's summary
    prints it: `line` is the whole line, `facts` what it names (parent numbers, ...)."""
    outcome: str  # skipped, failed, warning
    kind: str
    count: int
    facts: list[str]
    what: str
    next_step: str
    line: str


@dataclass
class TransferResult:
    """The outcome of transfer() or import_file(): the run, the counts per kind and
    outcome (and "total"), every row."""
    verb: str
    source: str
    target: str
    source_class: int
    target_class: int
    sections: list[str]
    mode: str
    dry_run: bool
    interrupted: bool
    seconds: float
    started_at: str
    finished_at: str
    counts: dict[str, dict[str, int]]  # kind or "total" -> created, present, ... -> rows
    rows: list[Row]
    # One entry per cause of the rows skipped or failed and of the warnings.
    groups: list[OutcomeGroup] = field(default_factory=list)
    with_parents: bool = False
    _report: Optional[_impexp.Report] = field(default=None, repr=False, compare=False)

    def to_records(self) -> list[dict[str, Any]]:
        """Every row as a dict (differences and warnings joined into text, as the CSV
        report has them); pandas.DataFrame(result.to_records()) reads it as it is."""
        return [_row_record(row) for row in self.rows]

    def write_report(self, path: PathLike) -> None:
        """Writes the report file the command's --report writes: JSON (with the run and
        the counts) for a name ending in .json, CSV otherwise. Raises Error when the file
        cannot be written."""
        target = _path(path, "path")
        if self._report is None:
            raise RefusedError(5, "impexp", "write_report needs a result that transfer() or "
                               "import_file() returned")
        self._report.write(target)

    @property
    def failed(self) -> int:
        return self.counts["total"]["failed"]


def _row_record(row: Row) -> dict[str, Any]:
    record = asdict(row)
    record["differences"] = "; ".join(
        f"{d['column']}: source {d['source']}, target {d['target']}" for d in row.differences)
    record["warnings"] = "; ".join(row.warnings)
    return record


@dataclass
class Difference:
    kind: str
    key: str
    what: str  # the column and both values, "missing in the target", or why no counterpart


@dataclass
class VerifyResult:
    """The outcome of verify(): rows compared; `differences`, columns of matched rows that
    differ; `missing`, rows the target lacks; `unmatched`, rows that cannot have a
    counterpart of their own (skipped for a blank key, the same row as an earlier one
    under the collation, a link to a row the target lacks)."""
    rows_compared: int
    differences: list[Difference]
    missing: list[Difference]
    unmatched: list[Difference]
    seconds: float

    @property
    def ok(self) -> bool:
        """The target holds every row that can be there, with the source's values."""
        return not self.differences and not self.missing

    def to_records(self) -> list[dict[str, str]]:
        """Every listed row as a dict, `status` saying which list it is on."""
        return [dict(asdict(d), status=status)
                for status, rows in (("different", self.differences),
                                     ("missing", self.missing),
                                     ("no counterpart", self.unmatched))
                for d in rows]


@dataclass
class ExportResult:
    path: str
    counts: dict[str, int]  # rows per section key, in the file's order
    seconds: float


# One payroll class's base data, as `impexp classes --json` prints it.
ClassCounts = TypedDict("ClassCounts", {
    "class": int, "departments": int, "employees": int, "formulas": int,
    "zero_setting_rules": int, "tax_tables": int, "tax_items": int, "tax_initialisations": int,
})


class SharedCounts(TypedDict):
    """The base data every payroll class shares."""
    banks: int
    payroll_items: int
    properties: int
    reference_types: int
    reference_codes: int


class Census(TypedDict):
    """What classes() returns: the database, each payroll class, what all share."""
    database: str
    classes: list[ClassCounts]
    shared: SharedCounts


class SampleSummary(TypedDict):
    """What sample() wrote."""
    departments: int
    banks: int
    employees: int
    properties: int
    payroll_items: int
    reference_codes: int


# The arguments, checked here so that a mistake is told in the module's words.

def _type_name(value: object) -> str:
    return type(value).__name__


def _path(value: object, argument: str) -> str:
    path = os.fspath(value) if isinstance(value, (str, os.PathLike)) else None
    if not isinstance(path, str):
        raise ArgumentError(f"{argument} must be a path or a connection string (str or "
                            f"os.PathLike), not {_type_name(value)}")
    # The operating system would read the name only up to that byte: another file.
    if "\0" in path:
        raise RefusedError(5, "impexp", f"{argument} contains a NUL byte (\\0): a file name "
                           "or database cannot hold one")
    return path


def _whole(value: object, argument: str, bits: int = 32) -> int:
    if not isinstance(value, int) or isinstance(value, bool):
        raise ArgumentError(f"{argument} must be a whole number (int), not {_type_name(value)}")
    if not -(1 << (bits - 1)) <= value < (1 << (bits - 1)):
        raise RefusedError(5, "impexp", f"{argument} {value} is out of range")
    return value


def _seconds(value: object, argument: str) -> int:
    seconds = _whole(value, argument)
    if not 0 <= seconds <= _impexp.longest_wait:
        raise RefusedError(5, "impexp", f"{argument} {seconds}: seconds from 0 to "
                           f"{_impexp.longest_wait}")
    return seconds


def _language(value: object) -> str:
    if not isinstance(value, str):
        raise ArgumentError(f"language must be a str, not {_type_name(value)}")
    if value not in _impexp.languages:
        raise RefusedError(5, "impexp", f"language must be one of "
                           f"{', '.join(_impexp.languages)}, not {value!r}")
    return value


def _class_or_none(value: object, argument: str) -> int:
    return 0 if value is None else _whole(value, argument)


def _flag(value: object, argument: str) -> bool:
    if isinstance(value, bool):
        return value
    raise ArgumentError(f"{argument} must be True or False, not {_type_name(value)}")


def _text(value: object, argument: str) -> str:
    if value is None:
        return ""
    if isinstance(value, str):
        return value
    raise ArgumentError(f"{argument} must be a str or None, not {_type_name(value)}")


def _sections(value: object) -> list[str]:
    if value is None:
        return []
    if isinstance(value, str):
        return [value]
    if isinstance(value, Iterable) and not isinstance(value, (bytes, dict)):
        names = list(value)
        for name in names:
            if not isinstance(name, str):
                raise ArgumentError(f"sections must hold section names (str), not "
                                    f"{_type_name(name)}")
        return names
    raise ArgumentError(f"sections must be a section name or a list of them, not "
                        f"{_type_name(value)}")


def _progress(value: object) -> Optional[Progress]:
    if value is None:
        return None
    if callable(value):
        return cast(Progress, value)
    raise ArgumentError(f"progress must be callable as progress(kind, done, total) or None, "
                        f"not {_type_name(value)}")


def _transfer_result(report: _impexp.Report, report_json: str,
                     stopper: Optional[BaseException]) -> TransferResult:
    document = json.loads(report_json)
    rows = [Row(kind=r["kind"], source_id=r["source_id"], key=r["key"],
                target_id=r["target_id"], result=r["result"], reason=r.get("reason", ""),
                code=r.get("code", ""),
                differences=r.get("differences", []), warnings=r.get("warnings", []),
                name=r.get("name", ""),
                parent_brought_along=r.get("parent_brought_along", False))
            for r in document["rows"]]
    result = TransferResult(
        verb=document["verb"], source=document["source"], target=document["target"],
        source_class=document["source_class"], target_class=document["target_class"],
        sections=document["sections"], mode=document["mode"], dry_run=document["dry_run"],
        interrupted=document["interrupted"], seconds=document["seconds"],
        started_at=document["started_at"], finished_at=document["finished_at"],
        counts=document["counts"], rows=rows, groups=document["groups"],
        with_parents=document["with_parents"], _report=report)
    if isinstance(stopper, KeyboardInterrupt):
        raise Interrupted(result) from stopper
    if stopper is not None:
        raise stopper
    return result


class Interrupted(KeyboardInterrupt):
    """Ctrl-C stopped a transfer or import between two calls; `result` holds the rows done."""

    def __init__(self, result: TransferResult) -> None:
        super().__init__(f"interrupted: {len(result.rows)} rows done, "
                         "call the same function again to finish")
        self.result = result


def classes(db: PathLike) -> Census:
    """The payroll classes `db` holds, with what each holds and what all share."""
    census: Census = json.loads(_impexp.classes(_path(db, "db")))
    return census


def init(path: PathLike, force: bool = False) -> None:
    """Creates an empty payroll database file at `path`."""
    _impexp.init(_path(path, "path"), _flag(force, "force"))


def sample(path: PathLike, employees: int = 200, seed: int = 1, messy: bool = False,
           force: bool = False) -> SampleSummary:
    """Creates a sample payroll database (two payroll classes); returns what it holds."""
    seed = _whole(seed, "seed", bits=64)
    if seed < 0:
        raise RefusedError(5, "impexp", "seed must not be negative")
    summary: SampleSummary = _impexp.sample(
        _path(path, "path"), _whole(employees, "employees"), seed, _flag(messy, "messy"),
        _flag(force, "force"))
    return summary


def export(source: PathLike, payroll_class: int, path: PathLike, sections: Sections = None,
           dep_filter: Optional[str] = None, emp_filter: Optional[str] = None,
           force: bool = False, with_parents: bool = False) -> ExportResult:
    """Exports `payroll_class` of `source` to the transfer file `path`, all sections by
    default; the filters are SQL conditions (aliases a = t_pa_item, v = t_pa_ItemClsv).
    `with_parents` is as for transfer(): an import of the file brings them."""
    started = time.monotonic()
    output = _path(path, "path")
    counts = _impexp.export(_path(source, "source"), _whole(payroll_class, "payroll_class"),
                            output, _sections(sections), _text(dep_filter, "dep_filter"),
                            _text(emp_filter, "emp_filter"), _flag(with_parents, "with_parents"),
                            _flag(force, "force"))
    return ExportResult(output, dict(counts), time.monotonic() - started)


def import_file(path: PathLike, target: PathLike, to_class: Optional[int] = None,
                dry_run: bool = False, per_call: bool = False,
                progress: Optional[Progress] = None, wait: int = 0) -> TransferResult:
    """Imports a transfer file into `target` (into `to_class`, by default the file's).
    `wait` is as for transfer()."""
    return _transfer_result(*_impexp.import_file(
        _path(path, "path"), _path(target, "target"), _class_or_none(to_class, "to_class"),
        _flag(dry_run, "dry_run"), _flag(per_call, "per_call"), _seconds(wait, "wait"),
        _progress(progress)))


def transfer(source: PathLike, target: PathLike, payroll_class: int,
             to_class: Optional[int] = None, sections: Sections = None,
             dep_filter: Optional[str] = None, emp_filter: Optional[str] = None,
             dry_run: bool = False, per_call: bool = False,
             progress: Optional[Progress] = None, wait: int = 0,
             with_parents: bool = False) -> TransferResult:
    """Carries `payroll_class` of `source` into `target` (into `to_class`, by default the
    same). `progress(kind, done, total)` is called a few times a second.

    `wait` is how many seconds to wait, once, for another program writing to the target
    (0: refuse at once). `with_parents` brings the departments above the class's
    departments and employees that the class does not hold, as tree nodes that join no
    payroll class."""
    return _transfer_result(*_impexp.transfer(
        _path(source, "source"), _path(target, "target"),
        _whole(payroll_class, "payroll_class"), _class_or_none(to_class, "to_class"),
        _sections(sections), _text(dep_filter, "dep_filter"), _text(emp_filter, "emp_filter"),
        _flag(with_parents, "with_parents"), _flag(dry_run, "dry_run"),
        _flag(per_call, "per_call"), _seconds(wait, "wait"), _progress(progress)))


def verify(source: PathLike, target: PathLike, payroll_class: int,
           to_class: Optional[int] = None, sections: Sections = None,
           dep_filter: Optional[str] = None, emp_filter: Optional[str] = None) -> VerifyResult:
    """Compares every row of the class's export with its counterpart in the target. Give
    the `sections` and filters the transfer was given: only the rows it carried are
    compared."""
    started = time.monotonic()
    compared, differences, missing, unmatched = _impexp.verify(
        _path(source, "source"), _path(target, "target"), _whole(payroll_class, "payroll_class"),
        _class_or_none(to_class, "to_class"), _sections(sections),
        _text(dep_filter, "dep_filter"), _text(emp_filter, "emp_filter"))
    return VerifyResult(compared, [Difference(*d) for d in differences],
                        [Difference(*d) for d in missing], [Difference(*d) for d in unmatched],
                        time.monotonic() - started)


def in_language(text: str, language: str = "CHS") -> str:
    """`text`, a message of this package in English (an error's message, a row's reason
    or warning, a group's line), in `language`: "CHS", "CHT" or "EN". A text the message
    catalog does not hold comes back unchanged."""
    if not isinstance(text, str):
        raise ArgumentError(f"text must be a str, not {_type_name(text)}")
    return _impexp.localised(text, _language(language))


def messages(language: str = "CHS") -> dict[str, str]:
    """The message catalog in `language`: each message's key and its text, with its
    arguments in braces ("parent {parent} is not in the target")."""
    return _impexp.message_texts(_language(language))
