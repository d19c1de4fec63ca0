#include "impexp/export/filter_guard.h"

#include <gtest/gtest.h>

#include "platform/com/error.h"

namespace impexp::exporting {
namespace {

using namespace std::string_view_literals;

struct Case {
  std::string_view filter;
  const char* problem;  // nullptr: accepted; else a part of the reason
};

TEST(FilterGuardTest, AcceptsConditionsAndRefusesWhatCouldBeMore) {
  const Case cases[] = {
      // One condition, however it is written: accepted.
      {"", nullptr},
      {"   ", nullptr},
      {"a.FNumber like '01%'", nullptr},
      {"  a.FName = 'O''Brien'  ", nullptr},
      {"a.FName = '张三; --李四 /* */'", nullptr},
      {"a.FName like '[_]x' and (v.FClsID = 1 or (a.FLevel > 2))", nullptr},
      {"a.FItemID in (select FItemID from t_pa_Personal where FGender = '男')", nullptr},
      {"exists (select 1 from t_PA_ItemClsV x where x.FItemID = a.FItemID)", nullptr},
      {"[a].[FIsDelete;x] = 0", nullptr},
      {"\"a\".\"FName\" <> 'x'", nullptr},
      {"a.FIsDelete = 0 order by a.FNumber", nullptr},
      {"a.FUpdateFlag = 1 and a.FDeleted = 0 and a.FSettings = 'set'", nullptr},
      {"a.FName = 'delete from t_PA_Item'", nullptr},
      // A second statement, with or without a separator.
      {"1=1; delete from t_PA_Item", "statement separator ';' at character 4"},
      {"1=1 delete from t_PA_Item", "the word DELETE at character 5"},
      {"1=1 DrOp table t_PA_Item", "the word DROP"},
      {"1=1 exec('x')", "the word EXEC"},
      {"1=1 update t_PA_Item set FName = ''", "the word UPDATE"},
      {"1=1 insert t_PA_Item values (1)", "the word INSERT"},
      {"1=1 waitfor delay '0:0:5'", "the word WAITFOR"},
      {"a.FName = 'x' select * from t_PA_Item", "the word SELECT at character 15 outside"},
      {"1=1 union select * from t_PA_Item", "the word UNION"},
      {"1=1 1delete from t", "the word DELETE"},
      {"1=0x1insert into t", "the word INSERT"},
      {"a.FName = '张三' delete from t", "the word DELETE at character 16"},
      // Comments.
      {"1=1 -- and more", "a comment '--' at character 5"},
      {"1=1 /* hidden */", "a comment '/*'"},
      {"1=1 */", "a comment '*/'"},
      // Quotes and parentheses that do not pair up.
      {"a.FName = 'x", "a quote ' that is never closed at character 11"},
      {"a.FName = 'x'' and 1=1", "a quote ' that is never closed"},
      {"\"a.FName = 1", "a quote \" that is never closed"},
      {"[a.FName = 1", "a bracket [ that is never closed"},
      {"(a.FLevel = 1", "a '(' that is never closed at character 1"},
      {"a.FLevel = 1) or (1=1", "a ')' without its '(' at character 13"},
      {"1=1\0x"sv, "a NUL character at character 4"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> problem = FilterProblem(c.filter);
    if (!c.problem) {
      EXPECT_FALSE(problem) << "refused: " << c.filter << " -> " << *problem;
    } else {
      ASSERT_TRUE(problem) << "accepted: " << c.filter;
      EXPECT_NE(problem->find(c.problem), std::string::npos)
          << "filter: " << c.filter << "\nreason: " << *problem;
    }
  }
}

TEST(FilterGuardTest, CheckFilterNamesTheKeyAndTheReason) {
  try {
    CheckFilter("EmpFilter", "1=1; delete from t_PA_Item");
    FAIL() << "no error";
  } catch (const com::Error& e) {
    EXPECT_EQ(e.number(), com::kErrInvalidArgument);
    EXPECT_EQ(e.description(),
              "EmpFilter refused: it holds a statement separator ';' at character 4; a filter "
              "must be a single condition");
  }
  EXPECT_NO_THROW(CheckFilter("DepFilter", "a.FNumber like '01%'"));
}

}  // namespace
}  // namespace impexp::exporting
