"""The message catalog from Python: the module's English messages (a refusal, a row's
warning) in each language, and the catalog whole in each language."""
import pytest

import impexp


def test_every_language_holds_every_key():
    keys = set(impexp.messages("EN"))
    assert "report.parent_missing" in keys
    for language in ("CHS", "CHT"):
        texts = impexp.messages(language)
        assert set(texts) == keys
        assert texts["report.parent_missing"] != impexp.messages("EN")["report.parent_missing"]


@pytest.mark.parametrize("language, shown", [
    ("CHS", "上级 01 不在目标中"),
    ("CHT", "上級 01 不在目標中"),
    ("EN", "parent 01 is not in the target"),
])
def test_a_reason_in_each_language(language, shown):
    assert impexp.in_language("parent 01 is not in the target", language) == shown


def test_warnings_of_a_transfer_read_in_chinese(source, new_target):
    # Employees without their departments and banks are each linked to none, with a
    # warning.
    result = impexp.transfer(source, new_target(), 1, sections=["Emp"], dry_run=True)
    warnings = [w for row in result.rows for w in row.warnings]
    assert any(w.startswith("department ") for w in warnings)
    shown = [impexp.in_language(w, "CHS") for w in warnings]
    assert all(s.startswith(("部门 ", "银行 ")) and s.endswith(" 不在目标中；已设为空")
               for s in shown), shown[:3]


def test_a_text_the_catalog_lacks_comes_back_unchanged():
    assert impexp.in_language("disk I/O error", "CHS") == "disk I/O error"


@pytest.mark.parametrize("call, error, says", [
    (lambda: impexp.messages("zh"), impexp.RefusedError, "language must be one of CHS, CHT, EN"),
    (lambda: impexp.in_language("x", "chs"), impexp.RefusedError, "not 'chs'"),
    (lambda: impexp.in_language(b"x", "EN"), impexp.ArgumentError, "text must be a str"),
    (lambda: impexp.messages(None), impexp.ArgumentError, "language must be a str"),
])
def test_a_language_or_text_it_cannot_take_is_refused(call, error, says):
    with pytest.raises(error) as refused:
        call()
    assert says in refused.value.message
