/*
 * Checks the guard that stands between a caller's free-text filter and the statements it is
 * appended to. FilterProblem returns no value for a filter it accepts; otherwise it returns a
 * reason that names the offending token and its 1-based character position. CheckFilter wraps that
 * reason in a com::Error that also names the request key. The tables pair each filter with a
 * fragment of the expected reason, so a reason may grow without breaking a case as long as the
 * fragment stays. A further test covers the cap on the values in one IN list.
 */
#include "component/export/filter_guard.h"

#include <gtest/gtest.h>

#include "impexp/error.h"

namespace impexp::exporting {
namespace {

using namespace std::string_view_literals;

struct Case {
  // A string_view rather than a C string, so a filter can hold an embedded NUL, as the "1=1\0x"sv
  // case does.
  std::string_view filter;
  const char* problem;  // nullptr: accepted; else a part of the reason
};

// Quoted text and bracketed names are not scanned for words or separators, so the literal holding
// ';', '--' and DELETE passes, and so does the name [FIsDelete;x]. Words are matched whole, so
// FUpdateFlag and FDeleted pass. Positions count characters, not bytes: in "a.FName = '张三' delete
// from t", 'a.FName = ' is 10 characters, the quoted name takes 11 to 14, the blank is 15, so
// DELETE is at 16; counted in UTF-8 bytes it would be 20.
TEST(FilterGuardTest, AcceptsConditionsAndRefusesWhatCouldBeMore) {
  // Spaces alone are accepted, yet a lone tab is refused as an incomplete condition. A doubled
  // apostrophe is read as a quote inside the string, so 'x'' and 1=1 never closes its string.
  const Case cases[] = {
      // One search condition, however it is written: accepted.
      {"", nullptr},
      {"   ", nullptr},
      {"a.FNumber like '01%'", nullptr},
      {"  a.FName = 'O''Brien'  ", nullptr},
      {"a.FName = N'张三; --李四 /* */'", nullptr},
      {"a.FName like '[_]x' escape '\\' and (v.FClsID = 1 or (a.FLevel > 2))", nullptr},
      {"a.FItemID in (select FItemID from t_pa_Personal where FGender = '男')", nullptr},
      {"exists (select 1 from t_PA_ItemClsV x where x.FItemID = a.FItemID)", nullptr},
      {"a.FItemID not in (select distinct p.FItemID from t_pa_Personal p inner join "
       "t_pa_item i on i.FItemID = p.FItemID left outer join t_pa_Department d on "
       "d.FItemID = i.FParentID where d.FItemID is not null group by p.FItemID having "
       "count(*) > 0)",
       nullptr},
      {"[a].[FIsDelete;x] = 0", nullptr},
      {"\"a\".\"FName\" <> 'x'", nullptr},
      {"not a.FLevel between 1 and 3 and a.FNumber not like 'x%' and a.FLevel in (1, 2, -3)",
       nullptr},
      {"case when a.FLevel > 1 then 'deep' else 'top' end = 'deep'", nullptr},
      {"upper(ltrim(a.FName)) = 'X' and len(a.FNumber) = 3 and "
       "dateadd(day, 1, cast(a.FDate as datetime)) > convert(datetime, '2024-01-01', 120)",
       nullptr},
      {"a.FUpdateFlag = 1 and a.FDeleted = 0 and a.FSettings = 'set'", nullptr},
      {"a.FName = 'delete from t_PA_Item'", nullptr},
      // A second statement, with or without a separator, and T-SQL's other statements.
      {"1=1; delete from t_PA_Item", "statement separator ';' at character 4"},
      {"1=1 delete from t_PA_Item", "the word DELETE at character 5, which starts a statement"},
      {"1=1 DrOp table t_PA_Item", "the word DROP"},
      {"1=1 exec('x')", "the word EXEC"},
      {"1=1 update t_PA_Item set FName = ''", "the word UPDATE"},
      {"1=1 insert t_PA_Item values (1)", "the word INSERT"},
      {"1=1 waitfor delay '0:0:5'", "the word WAITFOR"},
      {"1=1 while 1=1 print 'x'", "the word WHILE at character 5"},
      {"1=1 print 'x'", "the word PRINT"},
      {"1=1 disable trigger all on t_PA_Item", "the word DISABLE"},
      {"a.FName = 'x' select * from t_PA_Item", "the word SELECT at character 15"},
      {"1=1 union select * from t_PA_Item", "the word UNION"},
      {"1=1 1delete from t", "'1' at character 5"},
      {"1=0x1insert into t", "the word INSERT"},
      {"a.FName = '张三' delete from t", "the word DELETE at character 16"},
      {"a.FIsDelete = 0 order by a.FNumber", "the word ORDER at character 17"},
      // Functions beyond the short list, and what reaches outside the database.
      {"load_extension('./x.so') is null", "the function LOAD_EXTENSION at character 1"},
      // SQLite's own functions: the embedded database runs T-SQL's.
      {"ifnull(a.FName, '') = ''", "the function IFNULL at character 1"},
      {"instr(a.FName, 'x') > 0", "the function INSTR at character 1"},
      {"length(a.FName) = 3", "the function LENGTH at character 1"},
      // What the words allow but the T-SQL grammar does not read as one condition.
      {"a.b.c.d.e = 1", "what the T-SQL grammar refuses: "},
      {"a.FName = (select * from openrowset('x', 'y'))", "the word OPENROWSET"},
      {"@@version like '%'", "the name @@version at character 1"},
      {"a.FName = @x", "the name @x"},
      {"#t.x = 1", "the name #t at character 1"},
      // Quoting that SQLite and SQL Server read differently.
      {"a.FItemID in (select FItemID `'` from t_PA_Item);select (`'`) and 1=0",
       "a name in backticks at character 30"},
      {"[a]]b] = 1", "']' at character 4"},
      {"x'41' = a.FName", "a blob literal at character 1"},
      // Comments.
      {"1=1 -- and more", "a comment '--' at character 5"},
      {"1=1 /* hidden */", "a comment '/*'"},
      {"1=1 */", "'/' at character 6"},
      // Quotes and parentheses that do not pair up.
      {"a.FName = 'x", "a quote ' that is never closed at character 11"},
      {"a.FName = 'x'' and 1=1", "a quote ' that is never closed"},
      {"a.FName = N'x", "a quote ' that is never closed at character 12"},
      {"\"a.FName = 1", "a quote \" that is never closed"},
      {"[a.FName = 1", "a bracket [ that is never closed"},
      {"(a.FLevel = 1", "an incomplete condition"},
      {"a.FLevel = 1) or (1=1", "a ')' without its '(' at character 13"},
      {"1=1\0x"sv, "a NUL character at character 4"},
      {"\t", "an incomplete condition"},
      {std::string_view(
           "((((((((((((((((((((((((((((((((((((((((((((((((((1))))))))))))))))))))))))"
           "))))))))))))))))))))))))))"),
       "nesting deeper than"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> problem = FilterProblem(c.filter);
    if (!c.problem) {
      // The streamed message is only evaluated when the check fails, that is when problem holds a
      // value, so the dereference always has a value to read.
      EXPECT_FALSE(problem) << "refused: " << c.filter << " -> " << *problem;
    } else {
      // ASSERT ends the whole test at the first filter wrongly accepted, before the next line
      // could dereference an empty optional; the cases after it then go unchecked.
      ASSERT_TRUE(problem) << "accepted: " << c.filter;
      // A substring match: c.problem is only part of the reason, so "the word DROP" matches
      // whatever position text follows it.
      EXPECT_NE(problem->find(c.problem), std::string::npos)
          << "filter: " << c.filter << "\nreason: " << *problem;
    }
  }
}

// Pins the full description CheckFilter builds: the key, "refused: it holds", the reason from
// FilterProblem and a closing rule, with kErrInvalidArgument as the number.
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

// "x IN (1, 2, ..., n)", the numbers from 1.
std::string InList(const char* column, size_t n) {
  // For column "x" and n = 3 the result is "x in (1,2,3)"; n = 0 would give "x in ()".
  std::string list = std::string(column) + " in (";
  // The comma goes before every number but the first, with no blank after it.
  for (size_t i = 1; i <= n; ++i) list += (i > 1 ? "," : "") + std::to_string(i);
  return list + ")";
}

// An IN list holds up to kMaxInListItems values; one more is refused, naming where the
// list begins and what to do instead. A sub-query's list is not counted.
TEST(FilterGuardTest, InListsHaveACap) {
  const std::string at_cap = InList("a.FItemID", kMaxInListItems);
  const std::string beyond = InList("a.FItemID", kMaxInListItems + 1);
  // Two full lists joined by or are accepted, so the cap counts each list on its own, not the
  // values of the whole filter.
  const std::string two_at_cap = at_cap + " or " + InList("v.FItemID", kMaxInListItems);
  // Wrapping in "not (" moves the list five characters to the right: the '(' that opens the list
  // is at 14 in beyond and at 19 here, the positions the expected reasons name.
  const std::string inside_not = "not (" + beyond + ")";
  // The expected text names 1000, so these cases also hold kMaxInListItems at that value.
  const Case cases[] = {
      {at_cap, nullptr},
      {two_at_cap, nullptr},
      {"a.FItemID in (select FItemID from t_pa_Personal)", nullptr},
      {beyond, "an IN list at character 14 with more than 1000 values"},
      {inside_not, "at character 19 with more than 1000 values"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> problem = FilterProblem(c.filter);
    if (!c.problem) {
      EXPECT_FALSE(problem) << *problem;
    } else {
      // Only the first 40 characters are printed, since these filters run to thousands of
      // characters.
      ASSERT_TRUE(problem) << c.filter.substr(0, 40);
      EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
      // Each refusal of a long IN list must also point to IN (SELECT as what to write instead.
      EXPECT_NE(problem->find("IN (SELECT"), std::string::npos) << *problem;
    }
  }
}

}  // namespace
}  // namespace impexp::exporting
