"""How the functions take their arguments: one section as a plain string or several in a
list, in any letter case and either spelling, and a wrong type told in the module's own
words, naming the argument, before anything is read or written."""
import json
import pathlib

import pytest

import impexp
from conftest import count_rows

SECTIONS = [
    # (sections as given, the export's keys it chooses)
    ("dep", ["Dep"]),
    ("Dep", ["Dep"]),
    ("EMP", ["Emp"]),
    ("pa-item", ["PaItem"]),
    ("paitem", ["PaItem"]),
    (["ref", "Bank"], ["Bank", "Ref"]),
    (("zero",), ["Zero"]),
    (None, ["Dep", "Emp", "Bank", "PaItem", "Formula", "Zero", "Tax", "Ref"]),
]


@pytest.mark.parametrize("sections, keys", SECTIONS)
def test_sections_are_taken_by_either_name_in_any_case(source, tmp_path, sections, keys):
    exported = impexp.export(source, 1, tmp_path / "class1.json", sections=sections)
    with open(exported.path, encoding="utf-8") as written:
        assert json.load(written)["origin"]["sections"] == keys
    assert keys[0] in exported.counts


WRONG_TYPES = [
    # (function, arguments, the argument the message names)
    ("transfer", dict(payroll_class="1"), "payroll_class must be a whole number (int), not str"),
    ("transfer", dict(payroll_class=True), "payroll_class must be a whole number (int), not bool"),
    ("transfer", dict(payroll_class=1, to_class=2.0), "to_class must be a whole number"),
    ("transfer", dict(payroll_class=1, sections=7), "sections must be a section name or a list"),
    ("transfer", dict(payroll_class=1, sections=["dep", None]),
     "sections must hold section names (str), not NoneType"),
    ("transfer", dict(payroll_class=1, sections=["Dep"], dep_filter=1),
     "dep_filter must be a str or None, not int"),
    ("transfer", dict(payroll_class=1, dry_run="yes"), "dry_run must be True or False, not str"),
    ("transfer", dict(payroll_class=1, per_call=1), "per_call must be True or False, not int"),
    ("transfer", dict(payroll_class=1, progress="print"), "progress must be callable"),
    ("verify", dict(payroll_class=1, sections=b"dep"), "sections must be a section name"),
    ("transfer", dict(payroll_class=1, wait=1.5), "wait must be a whole number (int), not float"),
    ("transfer", dict(payroll_class=1, with_parents=None),
     "with_parents must be True or False, not NoneType"),
    ("verify", dict(payroll_class=1, emp_filter=["a.FNumber > '1'"]),
     "emp_filter must be a str or None, not list"),
]


@pytest.mark.parametrize("function, arguments, message", WRONG_TYPES)
def test_a_wrong_type_is_told_in_the_modules_words(source, new_target, function, arguments,
                                                    message):
    target = new_target()
    with pytest.raises(impexp.ArgumentError) as refused:
        getattr(impexp, function)(source, target, **arguments)
    assert message in refused.value.message
    assert "incompatible function arguments" not in str(refused.value)
    assert isinstance(refused.value, TypeError) and isinstance(refused.value, impexp.RefusedError)
    assert refused.value.number == 5
    assert count_rows(target, "t_PA_Item") == 0


def test_paths_are_str_or_path_objects_and_nothing_else(source, tmp_path):
    with pytest.raises(impexp.ArgumentError, match="target must be a path or a connection"):
        impexp.transfer(source, 42, 1)
    with pytest.raises(impexp.ArgumentError, match="path must be a path"):
        impexp.init(None)
    with pytest.raises(impexp.ArgumentError, match="employees must be a whole number"):
        impexp.sample(tmp_path / "s.db", employees="10")
    impexp.init(pathlib.PurePosixPath(tmp_path / "made.db"))
    assert impexp.classes(str(tmp_path / "made.db"))["classes"] == []
