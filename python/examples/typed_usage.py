"""Carries payroll class 1 of a sample database into a new one, writes the report file and
checks the result: a small program written against the package's types, which
`mypy --strict` checks as part of the test suite.

Usage: python3 typed_usage.py FOLDER
"""
import sys
from pathlib import Path

import impexp


def show_progress(kind: str, done: int, total: int) -> None:
    print(f"\r{kind}: {done}/{total}", end="", file=sys.stderr)


def carry(folder: Path) -> int:
    source, target = folder / "source.db", folder / "target.db"
    summary: impexp.SampleSummary = impexp.sample(source, employees=30, force=True)
    impexp.init(target, force=True)
    try:
        result: impexp.TransferResult = impexp.transfer(
            source, target, 1, sections=["dep", "emp", "bank"], progress=show_progress,
            wait=5)
    except impexp.RefusedError as refused:
        print(f"refused: {refused.message}", file=sys.stderr)
        return 2
    result.write_report(folder / "report.csv")
    skipped: list[impexp.Row] = [row for row in result.rows if row.result == "skipped"]
    for row in skipped:
        print(f"{row.kind} {row.key}: {row.reason}")
    groups: list[impexp.OutcomeGroup] = result.groups
    for group in groups:
        print(impexp.in_language(group["line"], "CHS"))
    checked: impexp.VerifyResult = impexp.verify(source, target, 1, sections="dep")
    census: impexp.Census = impexp.classes(target)
    employees = sum(c["employees"] for c in census["classes"])
    print(f"\n{result.counts['total']['created']} rows created, {employees} of "
          f"{summary['employees']} employees, verified: {checked.ok}")
    return 0 if checked.ok and result.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(carry(Path(sys.argv[1])))
