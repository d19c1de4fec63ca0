"""impexp from Python: carry a payroll class's base data from one database into another.

The functions mirror the command's verbs. A database is a file path or a property or
connection string, as on the command line. Long calls release the GIL.

    import impexp
    result = impexp.transfer("source.db", "target.db", 1, sections=["Dep", "Emp"])
    print(result.counts["total"])          # {'created': ..., 'present': ..., ...}
    rows = result.to_records()             # pandas.DataFrame(rows) reads it as it is

Ctrl-C during transfer() or import_file() stops between two import calls, as the
command's does: what the finished calls wrote is kept (nothing under dry_run) and
impexp.Interrupted, a KeyboardInterrupt, is raised with the result of the rows done in
its `result` (marked interrupted). Calling the same function again finishes the job.
An exception raised by the progress callback stops the run the same way and is passed on.
"""

import json
import time
from dataclasses import dataclass, field, asdict

from . import _impexp

__all__ = [
    "Error", "RefusedError", "DatabaseError", "Interrupted",
    "TransferResult", "Row", "Difference", "VerifyResult", "ExportResult",
    "classes", "init", "sample", "export", "import_file", "transfer", "verify",
    "in_language", "messages",
]

__version__ = _impexp.version


class Error(Exception):
    """A failed request: `number`, `source` and `message` as the component reports them
    (passwords in connection strings are masked). A database error also carries the
    database's code: `code` as the command shows it ("SQLite 2067", "SQLSTATE 23000,
    native 2627"; "" when there is none) and its parts, `sqlite_code` (SQLite's extended
    result code), `sql_server_number` (SQL Server's message number that the embedded
    database raised), `sql_state` and `native_error` (ODBC's); 0 or "" when absent."""

    def __init__(self, number, source, message, code="", sqlite_code=0, sql_server_number=0,
                 sql_state="", native_error=0):
        super().__init__(message)
        self.number = number
        self.source = source
        self.message = message
        self.code = code
        self.sqlite_code = sqlite_code
        self.sql_server_number = sql_server_number
        self.sql_state = sql_state
        self.native_error = native_error

    def __str__(self):
        code = f" [{self.code}]" if self.code else ""
        return f"{self.message} ({self.source}, {self.number}){code}"


class RefusedError(Error):
    """The request was refused before anything was written: a class the source does not
    hold, a filter the guard refuses, a file that is no transfer file, ..."""


class DatabaseError(Error):
    """The database refused a statement, could not be reached, or holds no payroll tables."""


_impexp._set_error_classes(Error, RefusedError, DatabaseError)


class Interrupted(KeyboardInterrupt):
    """Ctrl-C stopped a transfer or import between two calls; `result` holds the rows done."""

    def __init__(self, result):
        super().__init__(f"interrupted: {len(result.rows)} rows done, "
                         "call the same function again to finish")
        self.result = result


@dataclass
class Row:
    """One row's outcome, as the command's report writes it."""
    kind: str
    source_id: int | None
    key: str
    target_id: int | None
    result: str  # created, present, different, skipped, failed
    reason: str = ""
    code: str = ""  # a failed row's database code, "SQLite 2067"
    differences: list = field(default_factory=list)  # [{"column", "source", "target"}]
    warnings: list = field(default_factory=list)
    name: str = ""  # the row's name beside a key that is a number
    parent_brought_along: bool = False  # a department brought by with_parents, as a node only


@dataclass
class TransferResult:
    """The outcome of transfer() or import_file(): the run, the counts per kind and
    outcome (and "total"), every row."""
    verb: str
    source: str
    target: str
    source_class: int
    target_class: int
    sections: list
    mode: str
    dry_run: bool
    interrupted: bool
    seconds: float
    started_at: str
    finished_at: str
    counts: dict
    rows: list
    # One entry per cause of the rows skipped or failed and of the warnings: {"outcome",
    # "kind", "count", "facts", "what", "next_step", "line"}, as the command prints them.
    groups: list = field(default_factory=list)
    with_parents: bool = False

    def to_records(self):
        """Every row as a dict (differences and warnings joined into text, as the CSV
        report has them); pandas.DataFrame(result.to_records()) reads it as it is."""
        return [_row_record(row) for row in self.rows]

    @property
    def failed(self):
        return self.counts["total"]["failed"]


def _row_record(row):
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
    differences: list
    missing: list
    unmatched: list
    seconds: float

    @property
    def ok(self):
        """The target holds every row that can be there, with the source's values."""
        return not self.differences and not self.missing

    def to_records(self):
        """Every listed row as a dict, `status` saying which list it is on."""
        return [dict(asdict(d), status=status)
                for status, rows in (("different", self.differences),
                                     ("missing", self.missing),
                                     ("no counterpart", self.unmatched))
                for d in rows]


@dataclass
class ExportResult:
    path: str
    counts: dict  # rows per section key, in the file's order
    seconds: float


def _transfer_result(report_json, stopper):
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
        counts=document["counts"], rows=rows, groups=document.get("groups", []),
        with_parents=document.get("with_parents", False))
    if isinstance(stopper, KeyboardInterrupt):
        raise Interrupted(result) from stopper
    if stopper is not None:
        raise stopper
    return result


def classes(db):
    """The payroll classes `db` holds, with what each holds and what all share."""
    return json.loads(_impexp.classes(str(db)))


def init(path, force=False):
    """Creates an empty payroll database file at `path`."""
    _impexp.init(str(path), force)


def sample(path, employees=200, seed=1, messy=False, force=False):
    """Creates a sample payroll database (two payroll classes); returns what it holds."""
    return _impexp.sample(str(path), employees, seed, messy, force)


def export(source, payroll_class, path, sections=None, dep_filter=None, emp_filter=None,
           force=False):
    """Exports `payroll_class` of `source` to the transfer file `path`. `sections` are
    request keys ("Dep", "Emp", "Bank", "PaItem", "Formula", "Zero", "Tax", "Ref"), all
    of them by default; the filters are SQL conditions (aliases a = t_pa_item,
    v = t_pa_ItemClsv)."""
    started = time.monotonic()
    counts = _impexp.export(str(source), payroll_class, str(path), sections,
                            dep_filter or "", emp_filter or "", force)
    return ExportResult(str(path), dict(counts), time.monotonic() - started)


def import_file(path, target, to_class=None, dry_run=False, per_call=False, progress=None,
                wait=0):
    """Imports a transfer file into `target` (into `to_class`, by default the file's).
    `wait` is as for transfer()."""
    return _transfer_result(*_impexp.import_file(str(path), str(target), to_class or 0,
                                                 dry_run, per_call, wait, progress))


def transfer(source, target, payroll_class, to_class=None, sections=None, dep_filter=None,
             emp_filter=None, dry_run=False, per_call=False, progress=None, with_parents=False,
             wait=0):
    """Carries `payroll_class` of `source` into `target` (into `to_class`, by default the
    same). `progress(kind, done, total)` is called a few times a second. `with_parents`
    brings the departments above the class's departments and employees that the class
    does not hold, as tree nodes that join no payroll class.

    Before anything is written the target is checked: a target that cannot be written,
    the source itself, or a target another program is writing to raises RefusedError
    naming it. `wait` is how many seconds to wait, once, for that other program to
    finish (0: refuse at once)."""
    return _transfer_result(*_impexp.transfer(
        str(source), str(target), payroll_class, to_class or 0, sections, dep_filter or "",
        emp_filter or "", dry_run, per_call, wait, progress, with_parents))


def verify(source, target, payroll_class, to_class=None, sections=None, dep_filter=None,
           emp_filter=None):
    """Compares every row of the class's export with its counterpart in the target. Give
    the `sections` and filters the transfer was given: only the rows it carried are
    compared."""
    started = time.monotonic()
    compared, differences, missing, unmatched = _impexp.verify(
        str(source), str(target), payroll_class, to_class or 0, sections, dep_filter or "",
        emp_filter or "")
    return VerifyResult(compared, [Difference(*d) for d in differences],
                        [Difference(*d) for d in missing], [Difference(*d) for d in unmatched],
                        time.monotonic() - started)


def in_language(text, language="CHS"):
    """`text`, a message of this package in English (an error's message, a row's reason
    or warning), in `language`: "CHS", "CHT" or "EN". A text the message catalog does not
    hold comes back unchanged."""
    return _impexp.localised(str(text), language)


def messages(language="CHS"):
    """The message catalog in `language`: each message's key and its text, with its
    arguments in braces ("parent {parent} is not in the target")."""
    return dict(_impexp.message_texts(language))
