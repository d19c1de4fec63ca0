/*
 * Drives PaImpExpInfo::GetList against the filled test database and checks three things for each
 * call: the exact SQL text each section sends, the keys of the returned dictionary in their order,
 * and the rows of the recordsets under them. Each call goes through host::Runtime::Call with a
 * supported transaction, and a StatementRecorder captures every statement; Sent() strips the
 * isolation statement the connection sends first. The expected statements are built by the S and
 * kS helpers, whose text, double blanks included, must match what is sent character for character.
 * Error tests check the com::Error number, what reached the database before it, and the vote cast.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "component/frame/service_object_parts.h"
#include "impexp/error.h"
#include "impexp/host_runtime.h"
#include "impexp/pa_imp_exp_info.h"
#include "impexp/recordset.h"
#include "impexp/service_object.h"
#include "platform/ado/connection.h"
#include "platform/ado/trace.h"
#include "tests/component/export/export_test_database.h"

namespace impexp::exporting {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The statements as the source database receives them, written out in full.
const std::string kS0 = "select * from t_pa_ItemPropDesc";
// Department items of a class. The tail is the class number, followed by " AND (filter)" when a
// department filter is given. Deletion is read from the item row a, so a deleted item drops out
// even while its membership is live.
std::string S1(const std::string& tail) {
  return "Select Distinct a.* from t_pa_item a Inner Join t_pa_ItemClsv v On  a.FitemId=v.FitemID "
         "And a.FitemClassId=v.FitemClassID  Where a.FItemClassId = 2 AND a.FIsDelete = 0 And "
         "v.FClsID=" +
         tail;
}
// Same conditions and tail as S1. Only this statement has alias d, so a filter naming d fails in
// S1, which runs first.
std::string S2(const std::string& tail) {
  return "Select Distinct d.* from t_pa_Department d Inner Join  t_pa_item a ON  "
         "d.FitemID=a.FitemID Inner Join t_pa_ItemClsv v On  a.FitemId=v.FitemID And "
         "a.FitemClassId=v.FitemClassID  Where a.FItemClassId = 2 AND a.FIsDelete = 0 And "
         "v.FClsID=" +
         tail;
}
// Employee items of a class. Unlike S1, deletion is read from the membership v, so employee 11,
// whose item is deleted but whose membership is live, is exported.
std::string S3(const std::string& tail) {
  return "Select Distinct a.* from t_pa_item a Inner Join t_pa_ItemClsv v On  a.FitemId=v.FitemID "
         "And a.FitemClassId=v.FitemClassID  Where a.FItemClassId = 3 AND v.FIsDelete = 0 AND "
         "v.FClsID=" +
         tail;
}
// Employee rows. Alias b exists only here, so a filter naming b fails in S3 before this statement
// is sent.
std::string S4(const std::string& tail) {
  return "Select Distinct b.* from t_pa_Personal b Inner Join  t_pa_item a ON  "
         "b.FitemID=a.FitemID Inner Join t_pa_ItemClsv v On  a.FitemId=v.FitemID And "
         "a.FitemClassId=v.FitemClassID  Where a.FItemClassId = 3 AND v.FIsDelete = 0 And "
         "v.FClsID=" +
         tail;
}
// Banks have no class condition. The trailing blank is part of the expected text.
const std::string kS5 =
    "Select Distinct a.* from t_pa_item a Where a.FItemClassId = 81 AND a.FIsDelete = 0 ";
const std::string kS6 =
    "Select Distinct b.* from t_pa_BankName b Inner Join  t_pa_item a ON  b.FitemID=a.FitemID "
    "Where a.FItemClassId = 81 AND a.FIsDelete = 0  ";
// Payroll items are chosen by FFieldType with no class condition: items 1 and 3 have 1 and item 2
// has 0.
const std::string kS7 = "Select Distinct * from t_paitem Where FFieldType=1";
// The five statements of the tax section in the order they are sent. The class follows "FclsID= "
// with a blank, unlike the formula and zero-set statements.
std::vector<std::string> TaxStatements(const std::string& cls) {
  return {"Select Distinct * from t_Pa_TaxInit Where FclsID= " + cls,
          "Select Distinct * from t_Pa_TaxPama Where FclsID= " + cls,
          "Select Distinct a.* from t_Pa_TaxPamaRef a Inner Join t_Pa_TaxPama b On  "
          "a.FtaxId=b.FtaxID Where b.FclsID= " +
              cls,
          "Select Distinct * from t_Pa_TaxPaItem Where FclsID= " + cls,
          "Select Distinct a.* from t_Pa_TaxPaItemRef a Inner Join t_Pa_TaxPaItem b On  "
          "a.Fid=b.Fid Where b.FclsID= " +
              cls};
}
// Reference values whose type has FUnFisplay=0. Type 102 has 1, so its value 本科 is left out.
const std::string kS15 =
    "Select Distinct a.* from t_Pa_ItemRef a  Inner Join t_Pa_ItemRefType b On "
    "a.Ftype=b.FtypeID Where b.FUnFisplay=0";
const std::string kS16 = "Select Distinct * from t_Pa_ItemRefType Where FUnFisplay=0";

// Builds a request dictionary from key and value pairs, setting them in the order listed.
tovan::Dictionary Request(std::initializer_list<std::pair<const char*, com::Variant>> entries) {
  tovan::Dictionary d;
  for (const auto& [key, value] : entries) d.SetValue(key, value);
  return d;
}

// Keys in the order Entries() yields them, so tests can compare the order in which GetList filled
// them.
std::vector<std::string> Keys(const tovan::Dictionary& d) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : d.Entries()) keys.push_back(key);
  return keys;
}

class GetListTest : public ::testing::Test {
 protected:
  // GetList has to run inside runtime_.Call; called outside it, it fails with kErrObjectNotSet, as
  // a test below shows.
  std::shared_ptr<tovan::Dictionary> Call(const tovan::Dictionary& request) {
    return runtime_.Call(host::TransactionAttribute::kSupported,
                         [&] { return info_.GetList(db_.dsn(), request); });
  }
  // The statements of the last call after the connection's isolation statement.
  std::vector<std::string> Sent() const {
    const auto& all = recorder_.statements();
    EXPECT_FALSE(all.empty());
    if (all.empty()) return {};
    // Every call is expected to start with frame::kReadUncommitted, even one that fails later, so
    // an empty expected list means that only this statement was sent.
    EXPECT_EQ(all.front(), frame::kReadUncommitted);
    return {all.begin() + 1, all.end()};
  }
  // The text of one column of a recordset of `list`, sorted.
  static std::vector<std::string> Column(const tovan::Dictionary& list, const char* key,
                                         const char* field) {
    auto rs = list.GetValue(key).AsObjectOf<ado::Recordset>();
    // A key without a recordset fails the check and yields an empty column rather than stopping
    // the test.
    EXPECT_TRUE(rs) << key;
    std::vector<std::string> values;
    if (!rs) return values;
    // TextForm gives each field as text, so numbers are compared as strings.
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) values.push_back(rs->Field(field).TextForm());
    // Sorting makes the result independent of row order, and it sorts as text: "101" comes before
    // "90".
    std::sort(values.begin(), values.end());
    return values;
  }

  // Declared first, so the database is filled before info_ and recorder_ are built. The test that
  // expects statements() to be empty with no Clear() needs the fill to be absent from the
  // recorder.
  testing::ExportTestDatabase db_;
  host::Runtime runtime_;
  PaImpExpInfo info_;
  ado::StatementRecorder recorder_;
};

TEST_F(GetListTest, SendsTheStatementsOfTheRequestedSectionsAndFillsTheirKeysInOrder) {
  struct Case {
    const char* name;
    tovan::Dictionary request;
    std::vector<std::string> statements;
    std::vector<std::string> keys;
  };
  // Every section in the fixed order in which GetList sends them, for class 7: ItemPropDesc,
  // departments, employees, banks, payroll items, formula, zero set, tax and references.
  std::vector<std::string> all = {kS0,
                                  S1("7"),
                                  S2("7"),
                                  S3("7"),
                                  S4("7"),
                                  kS5,
                                  kS6,
                                  kS7,
                                  "Select * from t_paFormula Where FclsID=7",
                                  "Select Distinct * from t_PaZeroSet Where FclsID=7"};
  for (const auto& s : TaxStatements("7")) all.push_back(s);
  all.push_back(kS15);
  all.push_back(kS16);
  const com::Variant yes(true);
  std::vector<Case> cases;
  // kS0 and its ItemPropDesc key come with every call, even an empty request.
  cases.push_back({"empty request", {}, {kS0}, {"ItemPropDesc"}});
  cases.push_back({"every section",
                   Request({{"ClsID", 7},
                            {"Dep", yes},
                            {"Emp", yes},
                            {"Bank", yes},
                            {"PaItem", yes},
                            {"Formula", yes},
                            {"Zero", yes},
                            {"Tax", yes},
                            {"Ref", yes}}),
                   all,
                   {"ItemPropDesc", "DepItem", "Dep", "EmpItem", "Emp", "BankItem", "Bank",
                    "PaItem", "Formula", "Zero", "TaxInit", "TaxPama", "TaxPamaRef", "TaxPaItem",
                    "TaxPaItemRef", "ItemRef", "ItemRefType"}});
  // The filter is placed between "(" and ")" exactly as given: "  a.FNumber like '01%' " becomes
  // "(  a.FNumber like '01%' )", appended to the class as "1 AND (...)" in both department
  // statements.
  cases.push_back(
      {"a filter is appended as read, blanks included",
       Request({{"ClsID", 1}, {"Dep", yes}, {"DepFilter", "  a.FNumber like '01%' "}}),
       {kS0, S1("1 AND (  a.FNumber like '01%' )"), S2("1 AND (  a.FNumber like '01%' )")},
       {"ItemPropDesc", "DepItem", "Dep"}});
  cases.push_back({"an empty filter is not used",
                   Request({{"ClsID", 1}, {"Dep", yes}, {"DepFilter", ""}}),
                   {kS0, S1("1"), S2("1")},
                   {"ItemPropDesc", "DepItem", "Dep"}});
  cases.push_back({"a filter of blanks is not used",
                   Request({{"ClsID", 1}, {"Emp", yes}, {"EmpFilter", "    "}}),
                   {kS0, S3("1"), S4("1")},
                   {"ItemPropDesc", "EmpItem", "Emp"}});
  // Only the filters of requested sections are checked, so this refusable department filter does
  // not stop the employee export.
  cases.push_back({"a filter of a section not asked for is neither read nor checked",
                   Request({{"ClsID", 1}, {"Emp", yes}, {"DepFilter", "1=1; drop table x"}}),
                   {kS0, S3("1"), S4("1")},
                   {"ItemPropDesc", "EmpItem", "Emp"}});
  std::vector<std::string> by_text = {kS0, "Select * from t_paFormula Where FclsID=12",
                                      "Select Distinct * from t_PaZeroSet Where FclsID=12"};
  for (const auto& s : TaxStatements("12")) by_text.push_back(s);
  // The text "12" is read as the class number 12 in every class statement.
  cases.push_back({"ClsID given as text",
                   Request({{"ClsID", "12"}, {"Formula", yes}, {"Zero", yes}, {"Tax", yes}}),
                   by_text,
                   {"ItemPropDesc", "Formula", "Zero", "TaxInit", "TaxPama", "TaxPamaRef",
                    "TaxPaItem", "TaxPaItemRef"}});
  cases.push_back({"a negative class",
                   Request({{"ClsID", -3}, {"Emp", yes}}),
                   {kS0, S3("-3"), S4("-3")},
                   {"ItemPropDesc", "EmpItem", "Emp"}});
  // Only Boolean true, the integer -1 and the double -1.0 switch a section on; 1, 2, 0, false and
  // Null leave it off, so only Bank and Ref are sent here.
  cases.push_back({"only the Boolean true (-1) sets a section, the number 1 does not",
                   Request({{"Dep", 1},
                            {"Emp", false},
                            {"Bank", -1},
                            {"PaItem", 0},
                            {"Formula", com::Variant::Null()},
                            {"Tax", 2},
                            {"Ref", -1.0}}),
                   {kS0, kS5, kS6, kS15, kS16},
                   {"ItemPropDesc", "BankItem", "Bank", "ItemRef", "ItemRefType"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.Clear();
    auto list = Call(c.request);
    EXPECT_THAT(Sent(), ElementsAreArray(c.statements));
    EXPECT_THAT(Keys(*list), ElementsAreArray(c.keys));
    for (const auto& [key, value] : list->Entries())
      EXPECT_TRUE(value.AsObjectOf<ado::Recordset>()) << key << " holds no recordset";
    // A successful call votes kComplete.
    EXPECT_EQ(runtime_.last_vote(), com::Vote::kComplete);
  }
}

// Class 1 traced through the fill rows: department 3 is deleted and department 4 belongs only to
// class 2; employee 12's membership is deleted; bank 21 is deleted.
TEST_F(GetListTest, ExportsTheRowsOfTheClass) {
  const com::Variant yes(true);
  auto list = Call(Request({{"ClsID", 1},
                            {"Dep", yes},
                            {"Emp", yes},
                            {"Bank", yes},
                            {"PaItem", yes},
                            {"Formula", yes},
                            {"Zero", yes},
                            {"Tax", yes},
                            {"Ref", yes}}));
  // Departments by the item's own delete flag; employees by their membership's.
  EXPECT_THAT(Column(*list, "DepItem", "FNumber"), ElementsAre("01", "01.01"));
  EXPECT_THAT(Column(*list, "Dep", "FItemID"), ElementsAre("1", "2"));
  EXPECT_THAT(Column(*list, "EmpItem", "FNumber"), ElementsAre("E001", "E002"));
  EXPECT_THAT(Column(*list, "Emp", "FItemID"), ElementsAre("10", "11"));
  EXPECT_THAT(Column(*list, "BankItem", "FNumber"), ElementsAre("B01"));
  EXPECT_THAT(Column(*list, "Bank", "FItemID"), ElementsAre("20"));
  EXPECT_THAT(Column(*list, "PaItem", "FItemID"), ElementsAre("1", "3"));
  // Formula, zero-set and tax rows follow the class: class 2 has its own row in each, and none of
  // them appears here.
  EXPECT_THAT(Column(*list, "Formula", "FForName"), ElementsAre("公式一"));
  EXPECT_THAT(Column(*list, "Zero", "FZeroLevel"), ElementsAre("1"));
  EXPECT_THAT(Column(*list, "TaxInit", "FName"), ElementsAre("个税"));
  EXPECT_THAT(Column(*list, "TaxPama", "FName"), ElementsAre("税率表"));
  // Both brackets of tax 1 are kept; the single row of tax 2 belongs to class 2.
  EXPECT_THAT(Column(*list, "TaxPamaRef", "FDegree"), ElementsAre("1", "2"));
  EXPECT_THAT(Column(*list, "TaxPaItem", "FName"), ElementsAre("应税项目"));
  EXPECT_THAT(Column(*list, "TaxPaItemRef", "FItemID"), ElementsAre("1", "3"));
  EXPECT_THAT(Column(*list, "ItemRef", "FName"), ElementsAre("正式工", "经理"));
  EXPECT_THAT(Column(*list, "ItemRefType", "FTypeID"), ElementsAre("101", "90"));
  // kS0 has no condition, so all seven property rows of the fill come back.
  EXPECT_EQ(Column(*list, "ItemPropDesc", "FPropID").size(), 7u);
}

// The filter goes in parentheses: "0 or 1=1" cannot lift the class, item class and
// delete-flag conditions of the statement around it.
TEST_F(GetListTest, AFilterCannotWidenTheStatementsOwnConditions) {
  const com::Variant yes(true);
  auto list = Call(Request({{"ClsID", 1},
                            {"Dep", yes},
                            {"Emp", yes},
                            {"DepFilter", "1=0 or 1=1"},
                            {"EmpFilter", "1=0 or a.FItemID > 0"}}));
  // The same rows as an unfiltered class 1 export: the filter's own "or" stays inside its
  // parentheses.
  EXPECT_THAT(Column(*list, "DepItem", "FNumber"), ElementsAre("01", "01.01"));
  EXPECT_THAT(Column(*list, "Dep", "FItemID"), ElementsAre("1", "2"));
  EXPECT_THAT(Column(*list, "EmpItem", "FNumber"), ElementsAre("E001", "E002"));
  EXPECT_THAT(Column(*list, "Emp", "FItemID"), ElementsAre("10", "11"));
}

TEST_F(GetListTest, BanksAndPayrollItemsIgnoreTheClass) {
  auto request = [](int cls) {
    return Request({{"ClsID", cls}, {"Bank", true}, {"PaItem", true}});
  };
  // Class 99 has no memberships at all, yet its bank and payroll item rows match those of class 1.
  auto one = Call(request(1));
  auto other = Call(request(99));
  for (const char* key : {"BankItem", "Bank", "PaItem"})
    EXPECT_EQ(Column(*one, key, "FItemID"), Column(*other, key, "FItemID")) << key;
  // Without this check, two empty columns would also compare equal.
  EXPECT_FALSE(Column(*one, "BankItem", "FItemID").empty());
}

TEST_F(GetListTest, AnErrorEndsTheCallWithoutADictionary) {
  struct Case {
    const char* name;
    tovan::Dictionary request;
    int32_t number;
    std::string description_part;
    std::vector<std::string> statements;  // what reached the database before the error
  };
  const com::Variant yes(true);
  std::vector<Case> cases;
  // S1 has only the aliases a and v, so naming d fails at the database on the first department
  // statement, and S2 is never sent.
  cases.push_back({"a department filter naming alias d fails in S1",
                   Request({{"ClsID", 1}, {"Dep", yes}, {"DepFilter", "d.FNote = 'x'"}}),
                   com::kErrDatabase,
                   "",
                   {kS0, S1("1 AND (d.FNote = 'x')")}});
  cases.push_back({"an employee filter naming alias b fails in S3",
                   Request({{"ClsID", 1}, {"Emp", yes}, {"EmpFilter", "b.FGender = '男'"}}),
                   com::kErrDatabase,
                   "",
                   {kS0, S3("1 AND (b.FGender = '男')")}});
  // The class is converted before kS0, so nothing but the isolation statement is sent.
  cases.push_back({"a class that is no number",
                   Request({{"ClsID", "abc"}, {"Dep", yes}}),
                   com::kErrTypeMismatch,
                   "",
                   {}});
  // Filters are checked before kS0, so even the bank section, which has no filter, sends nothing.
  cases.push_back({"a refused filter stops the call before any statement",
                   Request({{"ClsID", 1},
                            {"Bank", yes},
                            {"Emp", yes},
                            {"EmpFilter", "1=1; delete from t_PA_Item"}}),
                   com::kErrInvalidArgument,
                   "EmpFilter refused: it holds a statement separator",
                   {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.Clear();
    std::shared_ptr<tovan::Dictionary> list;
    try {
      // list is only assigned if Call returns, so it stays empty when Call throws.
      list = Call(c.request);
      ADD_FAILURE() << "no error";
    } catch (const com::Error& e) {
      EXPECT_EQ(e.number(), c.number) << e.description();
      EXPECT_NE(e.description().find(c.description_part), std::string::npos) << e.description();
    }
    EXPECT_FALSE(list);
    EXPECT_THAT(Sent(), ElementsAreArray(c.statements));
    EXPECT_EQ(runtime_.last_vote(), com::Vote::kComplete);  // the vote stays as cast first
  }
  // The refused delete never ran.
  auto list = Call(Request({{"ClsID", 1}, {"Dep", yes}}));
  EXPECT_THAT(Column(*list, "DepItem", "FNumber"), ElementsAre("01", "01.01"));
}

TEST_F(GetListTest, OutsideTheHostFailsWithObjectNotSetBeforeAnything) {
  try {
    // Called directly, outside runtime_.Call, with a property string that cannot be parsed; the
    // missing host context is reported first.
    info_.GetList("this is no property string {", Request({{"Dep", true}}));
    FAIL() << "no error";
  } catch (const com::Error& e) {
    EXPECT_EQ(e.number(), com::kErrObjectNotSet);
  }
  // Nothing at all reaches the database, not even the isolation statement.
  EXPECT_TRUE(recorder_.statements().empty());
  EXPECT_FALSE(
      frame::ServiceObjectParts::ParseObject(info_));  // not even the property string was parsed
}

TEST_F(GetListTest, APropertyStringProblemReachesTheCaller) {
  // Each property string is parsed inside the host, and its error number reaches the caller
  // unchanged.
  const std::pair<std::string, int32_t> cases[] = {
      {"Language=CHS", com::kErrInvalidArgument},  // no ConnectString
      {"ConnectString={" + db_.connect_string() + "};connectstring=x", com::kErrDuplicateKey},
  };
  for (const auto& [dsn, number] : cases) {
    SCOPED_TRACE(dsn);
    try {
      runtime_.Call(host::TransactionAttribute::kSupported,
                    [&] { return info_.GetList(dsn, tovan::Dictionary{}); });
      ADD_FAILURE() << "no error";
    } catch (const com::Error& e) {
      EXPECT_EQ(e.number(), number) << e.description();
    }
  }
  // Without "Language" the export works: only the import side needs it.
  auto list = runtime_.Call(host::TransactionAttribute::kSupported, [&] {
    return info_.GetList("ConnectString={" + db_.connect_string() + "}", tovan::Dictionary{});
  });
  // An empty request still returns the ItemPropDesc recordset.
  EXPECT_THAT(Keys(*list), ElementsAre("ItemPropDesc"));
}

}  // namespace
}  // namespace impexp::exporting
