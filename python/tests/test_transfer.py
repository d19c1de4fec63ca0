"""transfer(), import_file(), export() and verify() from Python, on real database files,
against what the built command does with the same databases."""
import json
import pathlib
import subprocess
import sys

import pytest

import pytest

import impexp
from conftest import count_rows, open_payroll


def row_tuples(rows):
    return [(r["kind"], r["source_id"], r["key"], r["target_id"], r["result"]) for r in rows]


def test_transfer_counts_and_rows_equal_the_commands_report(source, new_target, cli, tmp_path):
    by_module = new_target("module.db")
    by_command = new_target("command.db")
    result = impexp.transfer(source, by_module, 1)

    report = tmp_path / "report.json"
    subprocess.run([cli, "transfer", "--from", str(source), "--to", str(by_command), "--class",
                    "1", "--report", str(report), "-q"], check=True, capture_output=True)
    expected = json.loads(report.read_text())

    assert result.counts == expected["counts"]
    assert result.counts["total"]["created"] == len(result.rows) > 0
    assert not result.interrupted and result.seconds > 0
    assert (result.mode, result.source_class, result.target_class) == ("batched", 1, 1)
    records = result.to_records()
    assert row_tuples(records) == row_tuples(expected["rows"])
    assert set(records[0]) == {"kind", "source_id", "key", "target_id", "result", "reason",
                               "code", "differences", "warnings", "name",
                               "parent_brought_along"}
    assert result.groups == expected["groups"]
    assert all(isinstance(value, (str, int, type(None)))
               for record in records for value in record.values())

    # A second run finds every row present, as the command's second run does.
    again = impexp.transfer(source, by_module, 1)
    assert again.counts["total"]["present"] == len(result.rows)
    assert again.counts["total"]["created"] == 0


def test_with_parents_brings_the_departments_above_the_class_as_nodes_only(new_target, tmp_path):
    messy = tmp_path / "messy.db"
    impexp.sample(messy, employees=60, seed=3, messy=True)

    plain = impexp.transfer(messy, new_target("plain.db"), 1)
    skipped = [g for g in plain.groups if g["outcome"] == "skipped" and g["kind"] == "department"]
    assert len(skipped) == 1 and skipped[0]["count"] == plain.counts["department"]["skipped"] > 0
    assert skipped[0]["next_step"] == "add --with-parents to bring them"
    assert "01" in skipped[0]["facts"]

    target = new_target("parents.db")
    result = impexp.transfer(messy, target, 1, with_parents=True)
    assert result.with_parents and result.counts["department"]["skipped"] == 0
    brought = [r for r in result.rows if r.parent_brought_along]
    assert brought and all(r.kind == "department" and r.result == "created" for r in brought)
    with open_payroll(target) as db:
        numbers = ",".join("'" + r.key.replace("'", "''") + "'" for r in brought)
        members = db.execute(
            "select count(*) from t_PA_ItemClsV v join t_PA_Item a on a.FItemID = v.FItemID "
            f"where a.FItemClassID = 2 and a.FNumber in ({numbers})").fetchone()[0]
    assert members == 0
    checked = impexp.verify(messy, target, 1)
    assert not checked.differences and not checked.missing
    assert not [d for d in checked.unmatched if d.kind == "department"]


def test_an_export_with_parents_brings_them_through_its_file(new_target, tmp_path):
    messy = tmp_path / "messy.db"
    impexp.sample(messy, employees=60, seed=3, messy=True)
    exported = impexp.export(messy, 1, tmp_path / "parents.json", with_parents=True)
    imported = impexp.import_file(exported.path, new_target("from_file.db"))
    direct = impexp.transfer(messy, new_target("direct.db"), 1, with_parents=True)
    assert imported.with_parents and imported.counts == direct.counts
    assert ([r.key for r in imported.rows if r.parent_brought_along]
            == [r.key for r in direct.rows if r.parent_brought_along] != [])


def test_export_then_import_file_gives_the_transfers_counts(source, new_target, tmp_path):
    exported = impexp.export(source, 1, tmp_path / "class1.json", sections=["Dep", "Emp"])
    classes = {c["class"]: c for c in impexp.classes(source)["classes"]}
    assert exported.counts["Emp"] == classes[1]["employees"]

    imported = impexp.import_file(exported.path, new_target("from_file.db"))
    transferred = impexp.transfer(source, new_target("direct.db"), 1, sections=["dep", "emp"])
    assert imported.verb == "import" and transferred.verb == "transfer"
    assert imported.counts == transferred.counts


def test_dry_run_leaves_the_target_as_it_was(source, new_target):
    target = new_target()
    result = impexp.transfer(source, target, 1, dry_run=True)
    assert result.dry_run and result.counts["total"]["created"] > 0
    assert count_rows(target, "t_PA_Item") == 0


def test_verify_finds_no_difference_after_a_transfer_and_the_missing_rows_before(
        source, new_target):
    target = new_target()
    impexp.transfer(source, target, 1, sections=["Dep"])
    employees = {c["class"]: c for c in impexp.classes(source)["classes"]}[1]["employees"]

    partial = impexp.verify(source, target, 1, sections=["Dep", "Emp"])
    assert not partial.ok
    assert len(partial.missing) == employees and not partial.differences
    assert {d.kind for d in partial.missing} == {"employee"}
    assert partial.to_records()[0] == {"kind": "employee", "key": partial.missing[0].key,
                                       "what": "missing in the target", "status": "missing"}

    impexp.transfer(source, target, 1)
    complete = impexp.verify(source, target, 1, sections=["Dep", "Emp"])
    assert complete.ok and complete.rows_compared == partial.rows_compared > employees


def test_verify_follows_the_filters_of_the_transfer(source, new_target):
    target = new_target()
    kept = "a.FNumber < '000100'"
    impexp.transfer(source, target, 1, emp_filter=kept)
    filtered = impexp.verify(source, target, 1, emp_filter=kept)
    assert filtered.ok and not filtered.unmatched
    everyone = impexp.verify(source, target, 1)
    assert everyone.missing and {d.kind for d in everyone.missing} == {"employee"}
    assert all(d.key >= "000100" for d in everyone.missing)
    assert everyone.rows_compared == filtered.rows_compared + len(everyone.missing)
    with pytest.raises(impexp.RefusedError):
        impexp.verify(source, target, 1, sections=["Dep"], emp_filter=kept)


def test_verify_names_a_changed_value(source, new_target):
    target = new_target()
    impexp.transfer(source, target, 1)
    with open_payroll(target) as db:
        number, = db.execute("select FNumber from t_PA_Item where FItemClassID = 3 "
                             "order by FItemID limit 1").fetchone()
        db.execute("update t_PA_Item set FName = 'Renamed' where FItemClassID = 3 "
                   "and FNumber = ?", (number,))
    result = impexp.verify(source, target, 1)
    assert [(d.kind, d.key) for d in result.differences] == [("employee", number)]
    assert "Renamed" in result.differences[0].what and not result.missing


RUN_KEYS_THAT_DIFFER = {"target", "seconds", "started_at", "finished_at"}


@pytest.mark.parametrize("name", ["report.csv", "report.json"])
def test_write_report_writes_the_file_the_commands_report_writes(source, new_target, cli,
                                                                 tmp_path, name):
    result = impexp.transfer(source, new_target("module.db"), 1, sections="dep")
    written = tmp_path / ("module-" + name)
    result.write_report(written)

    expected = tmp_path / ("command-" + name)
    subprocess.run([cli, "transfer", "--from", str(source), "--to",
                    str(new_target("command.db")), "--class", "1", "--dep", "--report",
                    str(expected), "-q"], check=True, capture_output=True)
    if name.endswith(".csv"):
        assert written.read_text() == expected.read_text()
        assert len(written.read_text().splitlines()) == len(result.rows) + 1
    else:
        ours, theirs = json.loads(written.read_text()), json.loads(expected.read_text())
        assert ours["rows"] and ours["sections"] == ["Dep"]
        for key in RUN_KEYS_THAT_DIFFER:
            ours.pop(key), theirs.pop(key)
        assert ours == theirs


def test_write_report_refuses_what_it_cannot_write(source, new_target, tmp_path):
    result = impexp.transfer(source, new_target(), 1, sections="bank")
    with pytest.raises(impexp.Error) as failed:
        result.write_report(tmp_path / "no" / "such" / "folder" / "report.csv")
    assert "report.csv" in failed.value.message
    made_by_hand = impexp.TransferResult(**{**result.__dict__, "_report": None})
    with pytest.raises(impexp.RefusedError, match="write_report needs a result"):
        made_by_hand.write_report(tmp_path / "report.csv")
    assert not (tmp_path / "report.csv").exists()


def test_the_typed_usage_example_carries_the_class(tmp_path):
    example = pathlib.Path(__file__).parent.parent / "examples" / "typed_usage.py"
    run = subprocess.run([sys.executable, str(example), str(tmp_path)], capture_output=True,
                         text=True)
    assert run.returncode == 0, run.stderr
    assert "verified: True" in run.stdout
    assert (tmp_path / "report.csv").read_text().startswith("kind,source_id,key")
