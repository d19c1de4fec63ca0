// One meaning of "the same" for the transfer's present/different and for verify: values
// by their types, links by the row they point at, keys as the database matches them;
// and verify telling apart what differs, what is missing and what can have no
// counterpart. Real database files made by the sample generator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "impexp/class_export.h"
#include "impexp/host_runtime.h"
#include "impexp/import_plan.h"
#include "impexp/transfer_engine.h"
#include "impexp/verify.h"
#include "platform/ado/connection.h"
#include "platform/text/utf8.h"
#include "sample/sample_database.h"
#include "schema/schema.h"
#include "tests/support/temp_folder.h"
#include "transfer/row_columns.h"

namespace impexp::transfer {
namespace {

namespace fs = std::filesystem;
using com::Variant;

TEST(SameValueTest, ComparesByTypeExactly) {
  struct Case {
    Variant a, b;
    bool same;
  } cases[] = {
      {Variant(com::Decimal(INT64_MAX, 4)), Variant(com::Decimal(INT64_MAX - 7, 4)), false},
      {Variant(com::Decimal(15, 1)), Variant(com::Decimal(150, 2)), true},
      {Variant(com::Decimal(INT64_MAX, 4)), Variant("922337203685477.5807"), true},
      {Variant(com::Decimal(INT64_MAX, 4)), Variant("922337203685477.58"), false},
      {Variant(int64_t{7}), Variant(com::Decimal(70000, 4)), true},
      {Variant(0.1), Variant(0.1), true},
      {Variant(1e308), Variant(1e308), true},
      {Variant(2.5), Variant(com::Decimal(25, 1)), true},
      {Variant(true), Variant(int64_t{-1}), true},
      {Variant("abc"), Variant("abc "), false},
      {Variant("abc"), Variant("ABC"), false},
      {Variant("abc"), Variant("abc"), true},
      {Variant::Null(), Variant(""), false},
      {Variant::Null(), Variant(), true},
      {Variant(com::DateTime{2024, 2, 29, 1, 2, 3, 4}),
       Variant(com::DateTime{2024, 2, 29, 1, 2, 3, 5}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.TextForm() + " / " + c.b.TextForm());
    EXPECT_EQ(SameValue(c.a, c.b), c.same);
    EXPECT_EQ(SameValue(c.b, c.a), c.same);
  }
}

TEST(SameValueTest, KeysAndLinksMatchAsTheDatabaseMatchesTexts) {
  struct Case {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"Bonus", "Ｂｏｎｕｓ", true},
      {"überstunden", "ÜBERSTUNDEN", true},
      {"Allowance", "Ａllowance", true},
      {"Bonus", "bonus   ", true},
      {"e", "é", false},
      {" Bonus", "Bonus", false},
      {"01.02", "０１．０２", true},
      {"张三", "张三 ", true},
      {"张三", "李四", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(MatchKey(c.a) == MatchKey(c.b), c.same);
    EXPECT_EQ(SameLink(Variant(c.a), Variant(c.b)), c.same);
  }
  EXPECT_TRUE(SameLink(Variant::Null(), Variant::Null()));
  EXPECT_FALSE(SameLink(Variant::Null(), Variant("")));
  EXPECT_TRUE(SameLink(Variant(""), Variant("")));
  EXPECT_FALSE(SameLink(Variant("01"), Variant("")));
}

// Each ASCII character of `s` in its full-width form: the same text to the database.
std::string FullWidth(const std::string& s) {
  std::string out;
  for (char c : s) text::AppendUtf8(out, char32_t{static_cast<unsigned char>(c)} + 0xFEE0);
  return out;
}

class SameRowTest : public impexp::testing::SourceAndTargetTest {
 protected:
  SameRowTest() : SourceAndTargetTest(20) {}

  std::shared_ptr<ado::Recordset> Sql(const char* name, const std::string& sql) {
    return ado::Connection::Open(ConnectString(name))->Execute(sql);
  }
  std::string Text(const char* name, const std::string& sql) {
    return Sql(name, sql)->Value(0, 0).TextForm();
  }

  TransferReport Run(const Sections& sections = Sections::All()) {
    host::Runtime runtime;
    ClassExport exported = ExportClass(runtime, Dsn("source.db"), 1, sections);
    ImportPlan plan = BuildImportPlan(*exported.list, exported.references, 1);
    return RunImport(plan, Dsn("target.db"), {});
  }
  VerifyResult Verified(const Sections& sections = Sections::All()) {
    return Verify(Dsn("source.db"), 1, Dsn("target.db"), 1, sections);
  }

  static std::string EmployeeId(const char* number) {
    return std::string("(select FItemID from t_PA_Item where FItemClassID=3 and FNumber='") +
           number + "')";
  }
};

// A row the target holds with other data is "different", naming each column, in the
// report of a second run and in verify alike; a row whose keys, links or property name
// differ from the source's only as the database does not tell them apart is the same.
TEST_F(SameRowTest, SecondRunAndVerifyNameTheSameColumns) {
  Sql("source.db",
      "update t_pa_TaxPamaRef set Fmaxdeg=922337203685477.5807 where FTaxID=1 and FDegree=7");
  ASSERT_EQ(Run().Failed(), 0);

  // Changes that count: the last digit of money, a tax item member's attribute,
  // a trailing blank, a class membership deleted.
  Sql("target.db", "update t_pa_TaxPamaRef set Fmaxdeg=922337203685477.5800 where FDegree=7");
  Sql("target.db", "update t_Pa_TaxPaItemRef set Fattrib=5");
  Sql("target.db", "update t_PA_Item set FName=FName + ' ' where FItemID=" + EmployeeId("000001"));
  Sql("target.db", "update t_PA_ItemClsV set FIsDelete=1 where FItemClassID=3 and FItemID=" +
                       EmployeeId("000002"));
  // Changes that do not: numbers in full width (a key and the department employee
  // 000004 links to), a property description with blanks around its name.
  std::string department = Text("target.db",
                                "select d.FNumber from t_pa_Personal p join t_PA_Item d on "
                                "d.FItemID=p.FItemDepID where p.FItemID=" +
                                    EmployeeId("000004"));
  Sql("target.db", "update t_PA_Item set FNumber='" + FullWidth(department) +
                       "' where FItemClassID=2 and FNumber='" + department + "'");
  Sql("target.db", "update t_PA_Item set FNumber='" + FullWidth("000003") +
                       "' where FItemClassID=3 and FNumber='000003'");
  Sql("target.db", "update t_PA_ItemPropDesc set FName=' 籍贯  ' where FName='籍贯'");

  std::set<std::tuple<RowKind, std::string, std::string>> expected = {
      {RowKind::kTaxBracket, "个税表 / 7", "Fmaxdeg"},
      {RowKind::kEmployee, "000001", "FName"},
      {RowKind::kEmployee, "000002", kMembershipDeleted},
  };
  auto members = Sql("source.db",
                     "select t.FName + ' / ' + p.FItemName from t_Pa_TaxPaItemRef r join "
                     "t_pa_TaxPaItem t on t.FID=r.FID join t_PAItem p on p.FItemID=r.FItemID "
                     "where t.FClsID=1");
  for (int64_t r = 0; r < members->RecordCount(); ++r)
    expected.insert({RowKind::kTaxItemMember, members->Value(r, 0).TextForm(), "Fattrib"});
  ASSERT_GE(expected.size(), 5u);

  TransferReport again = Run();
  std::set<std::tuple<RowKind, std::string, std::string>> reported, verified;
  for (const RowOutcome& r : again.rows) {
    EXPECT_NE(r.result, RowResult::kCreated) << RowKindName(r.kind) << " " << r.key;
    for (const ColumnDifference& d : r.differences) reported.insert({r.kind, r.key, d.column});
    if (r.result != RowResult::kDifferent) {
      EXPECT_EQ(r.result, RowResult::kPresent) << RowKindName(r.kind) << " " << r.key;
    }
  }
  VerifyResult v = Verified();
  for (const VerifyDifference& d : v.differences)
    verified.insert({d.kind, d.key, d.what.substr(0, d.what.find(": "))});
  EXPECT_EQ(reported, expected);
  EXPECT_EQ(verified, expected);
  for (const VerifyDifference& d : v.missing)
    ADD_FAILURE() << "missing: " << RowKindName(d.kind) << " " << d.key;
  for (const VerifyDifference& d : v.unmatched)
    ADD_FAILURE() << "unmatched: " << RowKindName(d.kind) << " " << d.key << ": " << d.what;
  EXPECT_FALSE(v.Agrees());
  // The import never revives the membership.
  EXPECT_EQ(Text("target.db",
                 "select FIsDelete from t_PA_ItemClsV where FItemClassID=3 and "
                 "FItemID=" +
                     EmployeeId("000002")),
            "1");
}

// Rows that can have no counterpart of their own are listed apart and do not fail
// verify: a formula skipped for its blank name, links to departments and banks that a
// transfer of the employees alone could not make.
TEST_F(SameRowTest, RowsWithoutACounterpartAreToldApart) {
  Sql("source.db", "update top (1) t_PAFormula set FForName='  ' where FClsID=1");
  Sections employees;
  employees.emp = true;
  Sections formulas;
  formulas.formula = true;
  TransferReport report = Run(employees);
  ASSERT_EQ(report.Failed(), 0);
  TransferReport formula_report = Run(formulas);
  int skipped_formulas = 0;
  for (const RowOutcome& r : formula_report.rows)
    skipped_formulas += r.kind == RowKind::kFormula && r.result == RowResult::kSkipped;
  EXPECT_EQ(skipped_formulas, 1);

  Sections both = employees;
  both.formula = true;
  VerifyResult v = Verified(both);
  EXPECT_TRUE(v.Agrees());
  for (const VerifyDifference& d : v.differences)
    ADD_FAILURE() << RowKindName(d.kind) << " " << d.key << ": " << d.what;
  for (const VerifyDifference& d : v.missing)
    ADD_FAILURE() << "missing: " << RowKindName(d.kind) << " " << d.key;
  std::map<std::string, int> reasons;
  for (const VerifyDifference& d : v.unmatched) {
    std::string head = d.what.substr(0, d.what.find(' '));
    ++reasons[head];
    if (head == "FDepNumber:") {
      EXPECT_NE(d.what.find("department"), std::string::npos) << d.what;
    }
  }
  EXPECT_EQ(reasons["skipped:"], 1);
  EXPECT_GE(reasons["FDepNumber:"], 10);
  // Every link verify cannot match was reported by the transfer.
  for (const RowOutcome& r : report.rows) {
    if (r.kind != RowKind::kEmployee || !r.warnings.empty()) continue;
    for (const VerifyDifference& d : v.unmatched) EXPECT_NE(d.key, r.key) << d.what;
  }
}

// A float property beyond 64-bit whole numbers travels as a float: its department is
// written, and its value arrives.
TEST_F(SameRowTest, AFloatPropertyOfAnyMagnitudeTravels) {
  Sql("source.db", "alter table t_pa_Department add F_103 float");
  Sql("source.db",
      "insert into t_PA_ItemPropDesc (FItemClassID,FPropID,FName,FSQLColumnName,FActualType) "
      "values (2,103,'系数','F_103',5)");
  Sql("source.db",
      "update t_pa_Department set F_103=1e19 where FItemID=(select min(FItemID) "
      "from t_pa_Department)");
  Sql("source.db",
      "update t_pa_Department set F_103=-1e308 where FItemID=(select max(FItemID) "
      "from t_pa_Department)");
  TransferReport report = Run();
  EXPECT_EQ(report.Failed(), 0);
  for (const RowOutcome& r : report.rows)
    EXPECT_EQ(r.result, RowResult::kCreated) << RowKindName(r.kind) << " " << r.key << r.reason;
  VerifyResult v = Verified();
  EXPECT_TRUE(v.Agrees());
  for (const VerifyDifference& d : v.differences)
    ADD_FAILURE() << RowKindName(d.kind) << " " << d.key << ": " << d.what;
  auto column = Text("target.db",
                     "select FSQLColumnName from t_PA_ItemPropDesc where "
                     "FItemClassID=2 and FName='系数'");
  auto values = Sql("target.db", "select " + column + " from t_pa_Department where " + column +
                                     " is not null order by " + column);
  ASSERT_EQ(values->RecordCount(), 2);
  EXPECT_EQ(values->Value(0, 0).ToDouble(), -1e308);
  EXPECT_EQ(values->Value(1, 0).ToDouble(), 1e19);
}

// A source that holds one tax item member twice (one attribute NULL, the other 1) sends
// the import two rows that land on one target row. Whichever comes first, the report and
// verify tell the same of each of the two rows, paired by their place: the one the
// target's row matches is present, the other is different in the report and, in verify,
// a difference or a row without a counterpart of its own.
TEST_F(SameRowTest, OneMemberHeldTwiceIsToldAlikeRowByRow) {
  auto pair = Sql("source.db",
                  "select r.FID, r.FItemID from t_Pa_TaxPaItemRef r join t_pa_TaxPaItem t on "
                  "t.FID=r.FID where t.FClsID=1");
  ASSERT_GE(pair->RecordCount(), 1);
  const std::string where =
      "FID=" + pair->Value(0, 0).TextForm() + " and FItemID=" + pair->Value(0, 1).TextForm();
  const std::string values = pair->Value(0, 0).TextForm() + "," + pair->Value(0, 1).TextForm();
  for (const char* order : {"NULL then 1", "1 then NULL"}) {
    SCOPED_TRACE(order);
    bool null_first = order[0] == 'N';
    Sql("source.db", "delete from t_Pa_TaxPaItemRef where " + where);
    for (const char* attrib : {null_first ? "NULL" : "1", null_first ? "1" : "NULL"})
      Sql("source.db", "insert into t_Pa_TaxPaItemRef (FID,FItemID,Fattrib) values (" + values +
                           "," + attrib + ")");
    fs::remove(dir_ / "target.db");
    schema::CreatePayrollDatabase((dir_ / "target.db").string(), false);
    ASSERT_EQ(Run().Failed(), 0);
    Sql("target.db", "update t_Pa_TaxPaItemRef set Fattrib=1");

    TransferReport report = Run();
    VerifyResult v = Verified();
    std::vector<size_t> places;
    for (size_t i = 0; i < report.rows.size(); ++i)
      if (report.rows[i].kind == RowKind::kTaxItemMember && i > 0 &&
          report.rows[i].key == report.rows[i - 1].key)
        places = {i - 1, i};
    ASSERT_EQ(places.size(), 2u) << "the member is sent twice, one after the other";
    const size_t null_row = places[null_first ? 0 : 1], one_row = places[null_first ? 1 : 0];
    EXPECT_EQ(report.rows[one_row].result, RowResult::kPresent);
    ASSERT_EQ(report.rows[null_row].result, RowResult::kDifferent);
    ASSERT_EQ(report.rows[null_row].differences.size(), 1u);
    EXPECT_EQ(report.rows[null_row].differences[0].column, "Fattrib");

    std::map<size_t, std::string> told;  // place -> what verify says of that row
    for (const VerifyDifference& d : v.differences) {
      EXPECT_EQ(report.rows.at(d.row).key, d.key) << d.what;
      told[d.row] += "difference " + d.what + "; ";
    }
    for (const VerifyDifference& d : v.unmatched) {
      EXPECT_EQ(report.rows.at(d.row).key, d.key) << d.what;
      told[d.row] += "no counterpart: " + d.what + "; ";
    }
    EXPECT_TRUE(v.missing.empty());
    // The first of the two is compared with the target's row; the second is the same row
    // to the import.
    EXPECT_EQ(told[places[1]].find("no counterpart: the same row as"), 0u) << told[places[1]];
    EXPECT_EQ(told[one_row].find("difference"), std::string::npos) << told[one_row];
    if (null_first) {
      EXPECT_EQ(told[null_row].find("difference Fattrib: NULL in the source, '1' in the target"),
                0u)
          << told[null_row];
    }
  }
}

// The places where a transfer's report and verify once told different things of one
// row: each is told alike now, by the one comparer.

const RowOutcome* Reported(const TransferReport& report, RowKind kind, const std::string& key) {
  for (const RowOutcome& r : report.rows)
    if (r.kind == kind && r.key == key) return &r;
  return nullptr;
}

// What verify says of one row, each finding on a line of its own.
std::vector<std::string> Told(const VerifyResult& v, RowKind kind, const std::string& key) {
  std::vector<std::string> told;
  for (const auto* found : {&v.differences, &v.missing, &v.unmatched})
    for (const VerifyDifference& d : *found)
      if (d.kind == kind && d.key == key)
        told.push_back((found == &v.differences ? "difference "
                        : found == &v.missing   ? "missing "
                                                : "none ") +
                       d.what);
  return told;
}

// The import finds a code by its number and name alone: a code the target holds under
// another type is there, and its type is its difference. Nothing is written twice.
TEST_F(SameRowTest, ACodeUnderAnotherTypeIsThereWithItsTypeAsTheDifference) {
  Sql("target.db", "insert into t_Pa_ItemRefType (FTypeID,FName,FUnFisplay) values (301,'其他',1)");
  Sql("target.db",
      "insert into t_PA_ItemRef (FItemRefID,FType,FNumber,FName) values (7,301,'01','正式员工')");
  Sections references;
  references.ref = true;
  TransferReport report = Run(references);
  const RowOutcome* code = Reported(report, RowKind::kReferenceCode, "员工类别 / 01");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->result, RowResult::kDifferent);
  ASSERT_EQ(code->differences.size(), 1u);
  EXPECT_EQ(code->differences[0].column, "FType");
  EXPECT_EQ(code->differences[0].source, "'员工类别'");
  EXPECT_EQ(code->differences[0].target, "'其他'");

  VerifyResult v = Verified(references);
  EXPECT_EQ(Told(v, RowKind::kReferenceCode, "员工类别 / 01"),
            std::vector<std::string>{
                "difference FTypeName: '员工类别' in the source, '其他' in the target"});
  EXPECT_TRUE(v.missing.empty());
  EXPECT_EQ(v.differences.size(), 1u);
  EXPECT_EQ(Text("target.db",
                 "select count(*) from t_PA_ItemRef where FNumber='01' and FName='正式员工'"),
            "1");
}

// A code's name that is NULL in the source is stored as one blank, and a name of blanks
// is found for it again (trailing blanks never count): the report and verify take the
// two for the same, whatever the target held before.
TEST_F(SameRowTest, ACodeNameNullInTheSourceIsTheBlankTheImportStores) {
  Sql("source.db", "update t_PA_ItemRef set FName=NULL where FType=201 and FNumber='02'");
  struct Case {
    const char* held;  // the code's name in the target before; nullptr: no such code
    RowResult first, second;
  } cases[] = {
      {nullptr, RowResult::kCreated, RowResult::kPresent},
      {"' '", RowResult::kPresent, RowResult::kPresent},
      {"''", RowResult::kPresent, RowResult::kPresent},
  };
  Sections references;
  references.ref = true;
  const std::string key = "社保类型 / 02";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held ? c.held : "no code");
    fs::remove(dir_ / "target.db");
    schema::CreatePayrollDatabase((dir_ / "target.db").string(), false);
    if (c.held)
      Sql("target.db",
          std::string("insert into t_PA_ItemRef (FItemRefID,FType,FNumber,FName) values "
                      "(7,201,'02',") +
              c.held + ")");
    for (RowResult expected : {c.first, c.second}) {
      const TransferReport report = Run(references);  // the row below points into it
      const RowOutcome* code = Reported(report, RowKind::kReferenceCode, key);
      ASSERT_NE(code, nullptr);
      EXPECT_EQ(code->result, expected);
      EXPECT_TRUE(code->differences.empty());
      EXPECT_TRUE(Told(Verified(references), RowKind::kReferenceCode, key).empty());
    }
    EXPECT_EQ(Text("target.db",
                   "select count(*) from t_PA_ItemRef where FNumber='02' and "
                   "FName is not null and rtrim(FName)=''"),
              "1");
  }
}

// An employee the target holds, linked to a department other than the source's, which
// the target lacks: the link is its difference to the report and to verify alike, not a
// row without a counterpart.
TEST_F(SameRowTest, AnEmployeeLinkedElsewhereDiffersInItsLink) {
  ASSERT_EQ(Run().Failed(), 0);
  const std::string department = Text("source.db",
                                      "select d.FNumber from t_pa_Personal p join t_PA_Item d on "
                                      "d.FItemID=p.FItemDepID where p.FItemID=" +
                                          EmployeeId("000001"));
  Sql("target.db", "update t_PA_Item set FNumber='X-" + department +
                       "' where FItemClassID=2 and FNumber='" + department + "'");
  Sections employees;
  employees.emp = true;
  TransferReport report = Run(employees);
  std::set<std::string> reported, verified;
  for (const RowOutcome& r : report.rows)
    for (const ColumnDifference& d : r.differences) {
      EXPECT_EQ(d.column, "FItemDepID") << r.key;
      EXPECT_EQ(d.target, "'X-" + department + "'") << r.key;
      reported.insert(r.key);
    }
  VerifyResult v = Verified(employees);
  for (const VerifyDifference& d : v.differences) {
    EXPECT_EQ(d.what, "FDepNumber: '" + department + "' in the source, 'X-" + department +
                          "' in the target (department " + department + " is not in the target)");
    verified.insert(d.key);
  }
  for (const VerifyDifference& d : v.unmatched) ADD_FAILURE() << d.key << ": " << d.what;
  EXPECT_TRUE(reported.count("000001"));
  EXPECT_EQ(reported, verified);
}

}  // namespace
}  // namespace impexp::transfer
