#include <gtest/gtest.h>

#include "impexp/error.h"
#include "platform/ado/sqlite/shape_key.h"
#include "platform/ado/sqlite/table_definitions.h"
#include "platform/ado/tsql/parser.h"

namespace impexp::ado::sqlite {
namespace {

// The first statement of `text`, parsed (the batch kept alive in `holder`).
const tsql::Node& FirstStatement(const char* text, tsql::ParseResult& holder) {
  holder = tsql::ParseBatch(text);
  EXPECT_TRUE(holder.ok()) << text << ": " << (holder.ok() ? "" : holder.error->message);
  return holder.tree.children.at(0);
}

TEST(TsqlRewriteTest, AlterTableAddTranslatesSqlServerTypes) {
  struct Case {
    const char* text;
    const char* statement;
  } cases[] = {
      {"alter table t_pa_personal add F_105 nvarchar( 80)  ",
       "ALTER TABLE \"t_pa_personal\" ADD COLUMN \"F_105\" NVARCHAR(80) COLLATE TSQL"},
      {"alter table t_pa_personal add F_106 datetime  ",
       "ALTER TABLE \"t_pa_personal\" ADD COLUMN \"F_106\" DATETIME TEXT COLLATE TSQLDATE"},
      {"alter table t_PANewData add FPA57 bit  ",
       "ALTER TABLE \"t_PANewData\" ADD COLUMN \"FPA57\" BIT"},
      {"alter table t_PANewData add FPA57 int  ",
       "ALTER TABLE \"t_PANewData\" ADD COLUMN \"FPA57\" INT"},
      {"alter table t_PANewData add FPA57 float  ",
       "ALTER TABLE \"t_PANewData\" ADD COLUMN \"FPA57\" FLOAT"},
      {"alter table t_PANewData add FPA57 money ",
       "ALTER TABLE \"t_PANewData\" ADD COLUMN \"FPA57\" MONEY TEXT COLLATE TSQLNUM"},
      {"ALTER TABLE dbo.[t x] ADD [c 1] varchar(max) NULL",
       "ALTER TABLE \"t x\" ADD COLUMN \"c 1\" VARCHAR(MAX) COLLATE TSQL NULL"},
      {"alter table t add d decimal(18, 2) default 0",
       "ALTER TABLE \"t\" ADD COLUMN \"d\" DECIMAL TEXT(18,2) COLLATE TSQLNUM DEFAULT 0"},
  };
  for (const auto& c : cases) {
    tsql::ParseResult parsed;
    AlterTableAdd alter = AlterTableAddOf(FirstStatement(c.text, parsed));
    ASSERT_EQ(alter.statements.size(), 1u) << c.text;
    EXPECT_EQ(alter.statements[0], c.statement) << c.text;
  }
  tsql::ParseResult parsed;
  AlterTableAdd two =
      AlterTableAddOf(FirstStatement("alter table t add a int, b nvarchar(10)", parsed));
  EXPECT_EQ(two.table, "t");
  EXPECT_EQ(two.columns, (std::vector<std::string>{"a", "b"}));
}

TEST(TsqlRewriteTest, AlterTableAddRejectsWhatSqlServerRejects) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"alter table t_PANewData add FPA57 nvarchar( 0)  ", "length 0 is invalid"},
      {"alter table t add c nvarchar(4001)", "The size (4001) given to the column 'c' exceeds"},
      {"alter table t add c varchar(9000)", "maximum allowed for any data type (8000)"},
      {"alter table t add c hugeint", "Cannot find data type hugeint"},
  };
  for (const auto& c : cases) {
    try {
      tsql::ParseResult parsed;
      AlterTableAddOf(FirstStatement(c.text, parsed));
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const com::Error& e) {
      EXPECT_EQ(e.number(), com::kErrDatabase);
      EXPECT_NE(e.description().find(c.message), std::string::npos) << e.description();
    }
  }
}

TEST(TsqlRewriteTest, ParameterizationLiftsValuesWhereBindingMeansTheSame) {
  struct Case {
    const char* text;
    const char* parameterized;
    std::vector<Literal> values;
  } cases[] = {
      {"Select * From t_PA_Item Where FitemClassId =2 AND Fnumber='01.02'",
       "Select * From t_PA_Item Where FitemClassId =? AND Fnumber=?",
       {int64_t{2}, "01.02"}},
      {"Insert Into t (a,b,c)  Values (1,'O''Brien',-2.5 )",
       "Insert Into t (a,b,c)  Values (?,?,-? )",
       {int64_t{1}, "O'Brien", 2.5}},
      // The select list names its columns and ORDER BY 1 is a position: both stay.
      {"select 'x', max(FItemRefID) + 1 n from t where a = 'y' order by 1",
       "select 'x', max(FItemRefID) + 1 n from t where a = ? order by 1",
       {"y"}},
      {"select (select count(*) from u where c = 1), 2 from t where b = 3",
       "select (select count(*) from u where c = 1), 2 from t where b = ?",
       {int64_t{3}}},
      // More digits than a double holds: bound as their exact text, sign included.
      {"select * from t where a = 0.1 and b = 1.23456789012345678 and c = 1e3",
       "select * from t where a = ? and b = ? and c = 1e3",
       {0.1, "1.23456789012345678"}},
      {"Insert Into t (a,b)  Values (-922337203685477.5808,5-1234567890123.4567 )",
       "Insert Into t (a,b)  Values (?,?-? )",
       {"-922337203685477.5808", int64_t{5}, "1234567890123.4567"}},
      {"select a from t where b in (select c from u where d = 5) group by 2",
       "select a from t where b in (select c from u where d = ?) group by 2",
       {int64_t{5}}},
      {"select * from t where FSQLColumnName like 'F[_]%' order by fpropid",
       "select * from t where FSQLColumnName like ? order by fpropid",
       {"F[_]%"}},
      {"update t set a = N'张三' where b = 0x1F", "update t set a = ? where b = 0x1F", {"张三"}},
      {"select cast(a as varchar(10)) from t where b = 1",
       "select cast(a as varchar(10)) from t where b = 1",
       {}},
      {"select * from t where a = 99999999999999999999",
       "select * from t where a = 99999999999999999999",
       {}},
  };
  for (const auto& c : cases) {
    Parameterized p = Parameterize(c.text);
    EXPECT_TRUE(p.cacheable) << c.text;
    EXPECT_EQ(p.text, c.parameterized) << c.text;
    EXPECT_EQ(p.values, c.values) << c.text;
  }
}

TEST(TsqlRewriteTest, DefinitionsAndPragmasAreNotParameterized) {
  for (const char* text :
       {"create table t (a int default 5)", "pragma user_version = 3", "alter table t add a int"}) {
    Parameterized p = Parameterize(text);
    EXPECT_FALSE(p.cacheable) << text;
    EXPECT_EQ(p.text, text);
    EXPECT_TRUE(p.values.empty()) << text;
  }
  Parameterized off = Parameterize("select * from t where a = N'x' and b = 1", false);
  EXPECT_EQ(off.text, "select * from t where a = 'x' and b = 1");
  EXPECT_TRUE(off.values.empty());
  // Unlifted, a fraction longer than a double goes to SQLite as text all the same.
  off = Parameterize("update t set m = -99999999999999.99 where a = 1", false);
  EXPECT_EQ(off.text, "update t set m = '-99999999999999.99' where a = 1");
}

}  // namespace
}  // namespace impexp::ado::sqlite
