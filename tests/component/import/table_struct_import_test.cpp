// SaveImpTableStruct on a real database file: numbering, name match, column types.
#include <gtest/gtest.h>

#include "impexp/error.h"
#include "platform/ado/trace.h"
#include "tests/component/import/import_db_fixture.h"

namespace impexp::importing::testing {
namespace {

class TableStructImportTest : public ImportBackendTest {
 protected:
  std::string Import(const tovan::Dictionary& row, const std::string& language = "CHS") {
    return Call([&] { return update_.SaveImpTableStruct(Dsn(language), row); });
  }
  // A source description row as the export gives it.
  static tovan::Dictionary Description(int item_class, const char* name, int type_code) {
    return Row({{"FItemClassID", item_class},
                {"FPropID", 104},
                {"FName", name},
                {"FName_Cht", name},
                {"FName_En", name},
                {"FSQLColumnName", " F_104 "},
                {"FDataType", type_code},
                {"FPrecision", 30},
                {"FScale", 0},
                {"FActualType", type_code},
                {"FActualSize", 30},
                {"FBehavior", "b"},
                {"FBrNo", "0"},
                {"FSearch", 1},
                {"FAction", ""},
                {"FSaveRule", ""},
                {"FDefaultValue", ""},
                {"FSrcTable", ""},
                {"FSrcField", ""},
                {"FDisplayField", ""},
                {"FViewMask", 0},
                {"FFilterField", 0},
                {"FPageName", "Extra"},
                {"FComCall", ""}});
  }
  // A description already in the target.
  void Describe(int item_class, int prop_id, const char* column, const char* name,
                const char* name_cht, const char* name_en, const char* type_code = "200 ") {
    Exec(
        "insert into t_PA_ItemPropDesc (FItemClassID,FPropID,FName,FSQLColumnName,FActualType,"
        "FName_Cht,FName_En) values (" +
        std::to_string(item_class) + "," + std::to_string(prop_id) + ",'" + name + "','" + column +
        "','" + type_code + "','" + name_cht + "','" + name_en + "')");
  }
  bool HasDescription(int item_class, int prop_id) {
    return !Scalar("select FPropID from t_PA_ItemPropDesc where FItemClassID=" +
                   std::to_string(item_class) + " and FPropID=" + std::to_string(prop_id))
                .IsEmpty();
  }
  bool HasColumn(const char* table, const std::string& column) {
    try {
      Query("select " + column + " from " + table);
      return true;
    } catch (const com::Error&) {
      return false;
    }
  }
};

TEST_P(TableStructImportTest, FirstDescriptionOfAClassIsNumbered101) {
  EXPECT_EQ(Import(Description(3, "Grade", 200)), "F_104\tF_101\t200");
  EXPECT_EQ(update_.last_outcome().kind, OutcomeKind::kWritten);
  auto row = Query("select * from t_PA_ItemPropDesc where FItemClassID=3");
  EXPECT_EQ(row->Field("FPropID").AsInt(), 101);
  EXPECT_EQ(row->Field("FSQLColumnName").ToText(), "F_101");
  EXPECT_EQ(row->Field("FName").ToText(), "Grade");
  EXPECT_EQ(row->Field("FPageName").ToText(), "Extra");
  EXPECT_TRUE(HasColumn("t_pa_personal", "F_101"));
}

TEST_P(TableStructImportTest, NumberingFollowsTheHighestUserDefinedNumber) {
  Describe(2, 101, "F_101", "a", "a", "a");
  Describe(2, 102, "F_102", "b", "b", "b");
  Describe(2, 110, "F_110", "c", "c", "c");
  Describe(2, 500, "FNote", "Note", "Note", "Note");      // a fixed column: does not count
  Describe(2, 400, "FX_400", "x", "x", "x");              // "F" but no underscore
  Describe(81, 300, "F_300", "other", "other", "other");  // another class
  EXPECT_EQ(Import(Description(2, "Note", 3)), "F_104\tF_111\t3");  // fixed names never match
  EXPECT_TRUE(HasDescription(2, 111));
  EXPECT_TRUE(HasColumn("t_pa_department", "F_111"));
  EXPECT_FALSE(HasDescription(2, 103));  // gaps are not filled
}

TEST_P(TableStructImportTest, NameMatchFollowsTheLanguage) {
  Describe(81, 101, "F_101", "等级", "等級", "Grade", " 11 ");
  struct Case {
    const char* language;
    const char* name;  // given as FName, FName_Cht and FName_En alike
    bool reused;
  } cases[] = {
      {"EN", " GRADE ", true},                           // trimmed, any letter case
      {"en", "grade", true},                             // the language code in any case
      {"EN", "Grades", false}, {"CHT", " 等級 ", true},  // trimmed, exact
      {"CHT", "等级", false},  {"CHS", "等级 ", true},
      {"CHS", "Grade", false}, {"", "等级", true},  // any other language compares FName
  };
  int next = 102;  // every description that is not reused takes the next number
  for (const auto& c : cases) {
    std::string result = Import(Description(81, c.name, 200), c.language);
    if (c.reused) {
      EXPECT_EQ(result, "F_104\tF_101\t11") << c.language << " " << c.name;
      EXPECT_EQ(update_.last_outcome().kind, OutcomeKind::kAlreadyPresent);
      EXPECT_FALSE(HasDescription(81, next)) << c.language << " " << c.name;
    } else {
      EXPECT_EQ(result, "F_104\tF_" + std::to_string(next) + "\t200")
          << c.language << " " << c.name;
      ++next;
    }
  }
}

TEST_P(TableStructImportTest, TypeCodeChoosesTheColumnType) {
  struct Case {
    int type_code;
    com::Variant precision;  // Empty: absent
    const char* fragment;
  } cases[] = {
      {200, com::Variant(), " nvarchar( 80)  "},
      {2, 12, " nvarchar( 12)  "},
      {4, 20, " nvarchar( 20)  "},
      {7, 20, " datetime  "},
      {135, 20, " datetime  "},
      {11, 20, " bit  "},
      {3, 20, " int  "},
      {5, 20, " float  "},
      {6, 20, " money "},
  };
  int n = 101;
  for (const auto& c : cases) {
    tovan::Dictionary row = Description(2, ("p" + std::to_string(n)).c_str(), c.type_code);
    if (c.precision.IsEmpty())
      row = Without(row, "FPrecision");
    else
      row.SetValue("FPrecision", c.precision);
    ado::StatementRecorder recorder;
    std::string column = "F_" + std::to_string(n);
    EXPECT_EQ(Import(row), "F_104\t" + column + "\t" + std::to_string(c.type_code)) << c.type_code;
    ASSERT_FALSE(recorder.statements().empty());
    EXPECT_EQ(recorder.statements().back(),
              "alter table t_pa_department add " + column + c.fragment);
    EXPECT_TRUE(HasColumn("t_pa_department", column)) << c.type_code;
    ++n;
  }
}

TEST_P(TableStructImportTest, FailuresReturnEmptyTextAndCommitNothing) {
  struct Case {
    const char* what;
    tovan::Dictionary row;
  } cases[] = {
      {"item class without a detail table", Description(88, "x", 200)},
      {"zero-length text column",
       [] {
         tovan::Dictionary row = Description(2, "x", 200);
         row.SetValue("FPrecision", 0);
         return row;
       }()},
      {"text in an unquoted place",
       [] {
         tovan::Dictionary row = Description(2, "x", 200);
         row.SetValue("FViewMask", "0); delete from t_PA_ItemPropDesc; --");
         return row;
       }()},
      {"type code out of range",
       [] {
         tovan::Dictionary row = Description(2, "x", 200);
         row.SetValue("FActualType", 70000);
         return row;
       }()},
  };
  Describe(2, 101, "F_101", "kept", "kept", "kept");
  for (const auto& c : cases) {
    EXPECT_EQ(Import(c.row), "") << c.what;
    EXPECT_EQ(update_.last_outcome().kind, OutcomeKind::kFailed) << c.what;
    EXPECT_EQ(runtime_.last_vote(), com::Vote::kAbort) << c.what;
    EXPECT_TRUE(Scalar("select FPropID from t_PA_ItemPropDesc where FPropID<>101").IsEmpty())
        << c.what;
    EXPECT_TRUE(HasDescription(2, 101)) << c.what;
  }
}

// Columns left in the detail table without a description (by hand, or by another tool)
// are passed over, in any letter case: each new property takes the next name free among
// the descriptions and the columns, numbered as its column, and the ones after it too.
TEST_P(TableStructImportTest, ColumnsWithoutADescriptionArePassedOver) {
  Describe(3, 101, "F_101", "a", "a", "a");
  Exec("alter table t_pa_personal add F_101 int");
  Exec("alter table t_pa_personal add F_102 int");
  Exec("alter table t_pa_personal add f_103 int");
  Exec("alter table t_pa_personal add F_106 int");
  struct Case {
    const char* name;
    const char* column;
    int prop_id;
  } cases[] = {{"x", "F_104", 104}, {"y", "F_105", 105}, {"z", "F_107", 107}};
  for (const auto& c : cases) {
    EXPECT_EQ(Import(Description(3, c.name, 200)), std::string("F_104\t") + c.column + "\t200")
        << c.name;
    EXPECT_EQ(update_.last_outcome().kind, OutcomeKind::kWritten) << c.name;
    EXPECT_TRUE(HasDescription(3, c.prop_id)) << c.name;
    EXPECT_TRUE(HasColumn("t_pa_personal", c.column)) << c.name;
  }
  EXPECT_FALSE(HasDescription(3, 102));
  EXPECT_FALSE(HasDescription(3, 106));
}

IMPEXP_INSTANTIATE_FOR_EVERY_DRIVER(TableStructImportTest);

}  // namespace
}  // namespace impexp::importing::testing
