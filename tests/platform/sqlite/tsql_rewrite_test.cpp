#include "platform/ado/sqlite/tsql_rewrite.h"

#include <gtest/gtest.h>

#include "impexp/error.h"

namespace impexp::ado::sqlite {
namespace {

TEST(TsqlRewriteTest, BatchesSplitAtSemicolonsOutsideQuotesAndComments) {
  auto pieces = SplitBatch(
      "insert into t values ('a;b'); -- c;d\n select [x;y] from t;;  /* ; */ ;select \"p;q\"");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], "insert into t values ('a;b')");
  EXPECT_EQ(pieces[1], " -- c;d\n select [x;y] from t");
  EXPECT_EQ(pieces[2], "select \"p;q\"");
  EXPECT_TRUE(SplitBatch("  -- nothing\n ; ").empty());

  // A trigger body and CASE keep their semicolons; BEGIN TRANSACTION opens no block.
  const char* trigger =
      "CREATE TRIGGER x AFTER INSERT ON t BEGIN UPDATE t SET a = CASE WHEN b THEN 1 ELSE 2 END; "
      "DELETE FROM u; END";
  std::string batch = std::string("begin transaction; ") + trigger + "; commit";
  auto blocks = SplitBatch(batch);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0], "begin transaction");
  EXPECT_EQ(blocks[1], std::string(" ") + trigger);
  EXPECT_EQ(blocks[2], " commit");
}

TEST(TsqlRewriteTest, ExistsGuardsInAnyCaseAndSpacing) {
  struct Case {
    const char* text;
    bool negated;
    const char* query;
    const char* statement;
  } cases[] = {
      {"IF Not Exists ( Select * From t_PA_ItemClsV Where FclsID =1 AND FitemID=5) INSERT INTO "
       "t_PA_ItemClsV (FClsID) VALUES (1)",
       true, " Select * From t_PA_ItemClsV Where FclsID =1 AND FitemID=5",
       " INSERT INTO t_PA_ItemClsV (FClsID) VALUES (1)"},
      {"If Not Exists (Select FItemRefID From t_PA_itemRef Where Ftype=90 AND FName='a)b''c(') "
       "Insert into t_pa_ItemRef (FType,FName) Values(90,'a)b''c(')",
       true, "Select FItemRefID From t_PA_itemRef Where Ftype=90 AND FName='a)b''c('",
       " Insert into t_pa_ItemRef (FType,FName) Values(90,'a)b''c(')"},
      {"  if exists(select 1 from t where (a=1) and [b)]=2)update t set a=2", false,
       "select 1 from t where (a=1) and [b)]=2", "update t set a=2"},
      {"IF\nNOT\tEXISTS (SELECT * FROM t) DELETE FROM t", true, "SELECT * FROM t",
       " DELETE FROM t"},
  };
  for (const auto& c : cases) {
    auto guard = ParseExistsGuard(c.text);
    ASSERT_TRUE(guard) << c.text;
    EXPECT_EQ(guard->negated, c.negated) << c.text;
    EXPECT_EQ(guard->query, c.query) << c.text;
    EXPECT_EQ(guard->statement, c.statement) << c.text;
  }
  for (const char* text : {"select * from t", "IF EXISTS (select 1)", "IF NOT EXISTS (select 1",
                           "IFNOT EXISTS (select 1) delete from t", "ifx exists (select 1) x"})
    EXPECT_FALSE(ParseExistsGuard(text)) << text;
}

TEST(TsqlRewriteTest, IsolationLevelStatements) {
  EXPECT_EQ(ParseSetIsolation("SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"),
            "READ UNCOMMITTED");
  EXPECT_EQ(ParseSetIsolation("set transaction isolation level read committed "), "READ COMMITTED");
  EXPECT_EQ(ParseSetIsolation("SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"), "SERIALIZABLE");
  EXPECT_FALSE(ParseSetIsolation("SET TRANSACTION ISOLATION LEVEL READ SOMETHING"));
  EXPECT_FALSE(ParseSetIsolation("SET NOCOUNT ON"));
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
       "ALTER TABLE \"t\" ADD COLUMN \"d\" DECIMAL TEXT(18,2) COLLATE TSQLNUM default 0"},
  };
  for (const auto& c : cases) {
    auto alter = ParseAlterTableAdd(c.text);
    ASSERT_TRUE(alter) << c.text;
    ASSERT_EQ(alter->statements.size(), 1u) << c.text;
    EXPECT_EQ(alter->statements[0], c.statement) << c.text;
  }
  auto two = ParseAlterTableAdd("alter table t add a int, b nvarchar(10)");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->table, "t");
  EXPECT_EQ(two->columns, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(ParseAlterTableAdd("alter table t drop column a"));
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
      ParseAlterTableAdd(c.text);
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
