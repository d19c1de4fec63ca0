// Plans compiled from the syntax tree and the shape keys they are cached by.
#include "platform/ado/sqlite/batch_plan.h"

#include <gtest/gtest.h>

#include "impexp/error.h"
#include "platform/ado/sqlite/shape_key.h"
#include "platform/ado/tsql/parser.h"
#include "tests/platform/tsql/test_catalog.h"

namespace impexp::ado::sqlite {
namespace {

// `text` parsed, bound against the test catalog and compiled with its literals lifted.
BatchPlan Compiled(std::string_view text, ShapeKey* key_out = nullptr) {
  // The key is built first, with literals lifted, because CompileBatch takes it. The text is then
  // parsed, bound against the payroll test catalog, and compiled against that key.
  ShapeKey key;
  MakeShapeKey(text, true, key);
  tsql::ParseResult parsed = tsql::ParseBatch(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error->message);
  tsql::Catalog catalog = tsql::PayrollCatalog();
  tsql::BindResult bound = tsql::Bind(parsed.tree, catalog);
  EXPECT_TRUE(bound.ok()) << text << ": " << (bound.ok() ? "" : bound.error->message);
  BatchPlan plan = CompileBatch(text, parsed.tree, bound.analysis, key, true);
  // The key is copied out only when the caller asks for it, so a test can check the values its
  // steps refer to.
  if (key_out) *key_out = key;
  return plan;
}

// The key is the text with each lifted literal replaced by '?', then \x1f, then one letter per
// literal in order. In the first case, 1, N'x' and 'y' give "ins". Offsets are byte positions in
// the original text: "select * from t where a = " is 26 bytes, so the 1 is at 26.
TEST(ShapeKeyTest, LiteralsLiftedWithTheirKindsAndPlaces) {
  struct Case {
    const char* text;
    const char* key;
    std::vector<Literal> values;
    std::vector<size_t> offsets;
  } cases[] = {
      {"select * from t where a = 1 and b = N'x' and c = 'y'",
       "select * from t where a = ? and b = ? and c = ?\x1fins",
       {int64_t{1}, "x", "y"},
       {26, 36, 49}},
      // A long fraction goes as text with its sign, and is told from a string.
      {"update t set m = -1234567890123.4567 where a = 2.5",
       "update t set m = ? where a = ?\x1f"
       "df",
       {"-1234567890123.4567", 2.5},
       {17, 47}},
      // Statement by statement: a definition keeps its literals, a query after it not.
      {"create table u (a nvarchar(10) default 'x'); select a from u where b = 3",
       "create table u (a nvarchar(10) default 'x'); select a from u where b = ?\x1fi",
       {int64_t{3}},
       {71}},
      // A guard's test and statement are lifted as one statement.
      {"IF NOT EXISTS (SELECT 1 FROM t WHERE a = 5) INSERT INTO t (a) VALUES (5)",
       "IF NOT EXISTS (SELECT 1 FROM t WHERE a = ?) INSERT INTO t (a) VALUES (?)\x1fii",
       {int64_t{5}, int64_t{5}},
       {41, 70}},
      {"select a from t where b = 1 order by 1",
       "select a from t where b = ? order by 1\x1fi",
       {int64_t{1}},
       {26}},
  };
  // In the second case the long fraction is kept as text with its sign, kind 'd', at offset 17,
  // where the '-' stands; 2.5 is kind 'f'. In the last case "order by 1" keeps its 1, so only the
  // 1 in the WHERE clause is lifted.
  for (const auto& c : cases) {
    ShapeKey key;
    MakeShapeKey(c.text, true, key);
    EXPECT_EQ(key.key, c.key) << c.text;
    EXPECT_EQ(key.values, c.values) << c.text;
    EXPECT_EQ(key.offsets, c.offsets) << c.text;
  }
  // Unlifted, the key is the text itself.
  ShapeKey off;
  // With lifting off, the key is the unchanged text and no values are recorded.
  MakeShapeKey("select * from t where a = 1", false, off);
  EXPECT_EQ(off.key, "select * from t where a = 1");
  EXPECT_TRUE(off.values.empty());
}

// Literals of the same kinds in the same places give the same key, whatever their values.
TEST(ShapeKeyTest, TextsOfOneShapeShareTheKeyAndOthersDoNot) {
  auto key_of = [](std::string_view text) {
    ShapeKey key;
    MakeShapeKey(text, true, key);
    return key.key;
  };
  EXPECT_EQ(key_of("select * from t where a = 1 and b = 'x'"),
            key_of("select * from t where a = 22 and b = 'other'"));
  // A different kind of value is a different shape: its statement may translate otherwise.
  for (const char* other :
       {"select * from t where a = '1' and b = 'x'", "select * from t where a = 1.5 and b = 'x'",
        "select * from t where a = 1 and b = N'x'",
        "select * from t where a = 1.1234567890123456 and b = 'x'"})
    EXPECT_NE(key_of("select * from t where a = 1 and b = 'x'"), key_of(other)) << other;
}

// The key lifts five values, numbered from 0: '01' in the test, '01' and N'a' in the insert, and
// 'b' and 3 in the update. SET NOCOUNT ON runs nothing.
TEST(BatchPlanTest, StatementsBecomeStepsWithNumberedParameters) {
  ShapeKey key;
  BatchPlan plan = Compiled(
      "IF NOT EXISTS (SELECT 1 FROM t_PA_Item WHERE FNumber = '01') "
      "INSERT INTO t_PA_Item (FNumber, FName) VALUES ('01', N'a');"
      "SET NOCOUNT ON; UPDATE t_PA_Item SET FName = 'b' WHERE FItemID = 3",
      &key);
  ASSERT_EQ(plan.steps.size(), 3u);
  // The plan does not depend on the literal values and does not run from the tree.
  EXPECT_FALSE(plan.value_dependent);
  EXPECT_FALSE(plan.from_tree);
  const PlanStep& guard = plan.steps[0];
  EXPECT_EQ(guard.kind, PlanStep::Kind::kGuard);
  EXPECT_TRUE(guard.negated);
  EXPECT_NE(guard.sql.find("?1"), std::string::npos) << guard.sql;
  ASSERT_EQ(guard.guarded.size(), 1u);
  // Each statement numbers its own parameters from ?1 and names the key's values they bind.
  EXPECT_NE(guard.guarded[0].sql.find("VALUES (?1, ?2)"), std::string::npos)
      << guard.guarded[0].sql;
  EXPECT_EQ(guard.guarded[0].values, (std::vector<size_t>{1, 2}));
  EXPECT_EQ(plan.steps[1].kind, PlanStep::Kind::kNothing);
  EXPECT_EQ(plan.steps[2].kind, PlanStep::Kind::kStatement);
  EXPECT_NE(plan.steps[2].sql.find("?1"), std::string::npos) << plan.steps[2].sql;
  EXPECT_NE(plan.steps[2].sql.find("?2"), std::string::npos) << plan.steps[2].sql;
  EXPECT_EQ(plan.steps[2].sql.find("?3"), std::string::npos) << plan.steps[2].sql;
  // The update's ?1 and ?2 bind the key's values 3 and 4, 'b' and 3.
  EXPECT_EQ(plan.steps[2].values, (std::vector<size_t>{3, 4}));
  EXPECT_EQ(key.values.size(), 5u);
  // The batch needs three slots, one fewer than its four statements once the guarded insert and
  // the SET that runs nothing are counted. The guard's test and its guarded insert each have their
  // own slot.
  EXPECT_NE(guard.slot, guard.guarded[0].slot);
  EXPECT_EQ(plan.slots, 3u);
}

// A batch's statements end at the ';' outside quotes, brackets and comments; guards
// are read in any letter case and spacing, with parentheses and quotes inside their test;
// isolation levels run nothing.
TEST(BatchPlanTest, StatementsGuardsAndIsolationReadInAnySpelling) {
  // The first ';' sits inside a string and the second inside a line comment. The ']' is inside a
  // string, and the block comment holds another ';'. The empty statement between ';' and ';' gives
  // no step, so three statements remain.
  BatchPlan split = Compiled(
      "insert into t_PA_Item (FName) values ('a;b'); -- c;d\n select [FName] from t_PA_Item "
      "where FNumber = ']'; /* ; */ ;select \"FNumber\" from t_PA_Item where FName = 'p;q'");
  ASSERT_EQ(split.steps.size(), 3u);
  for (const PlanStep& step : split.steps) EXPECT_EQ(step.kind, PlanStep::Kind::kStatement);
  struct Guard {
    const char* text;
    bool negated;
  } guards[] = {
      {"IF Not Exists ( Select * From t_PA_Item Where FItemClassID =1 AND FItemID=5) INSERT INTO "
       "t_PA_Item (FItemClassID) VALUES (1)",
       true},
      {"If Not Exists (Select FItemID From t_PA_Item Where FItemClassID=90 AND FName='a)b''c(') "
       "Insert into t_pa_item (FItemClassID,FName) Values(90,'a)b''c(')",
       true},
      {"  if exists(select 1 from t_PA_Item where (FItemID=1) and [FName]='x)')update t_PA_Item "
       "set FItemID=2",
       false},
      {"IF\nNOT\tEXISTS (SELECT * FROM t_PA_Item) DELETE FROM t_PA_Item", true},
  };
  // Each spelling gives one guard step with one guarded statement. The third case has no blank
  // before the guarded statement, and the fourth separates the keywords with a newline and a tab.
  for (const Guard& g : guards) {
    BatchPlan plan = Compiled(g.text);
    ASSERT_EQ(plan.steps.size(), 1u) << g.text;
    EXPECT_EQ(plan.steps[0].kind, PlanStep::Kind::kGuard) << g.text;
    EXPECT_EQ(plan.steps[0].negated, g.negated) << g.text;
    EXPECT_EQ(plan.steps[0].guarded.size(), 1u) << g.text;
  }
  // Every isolation level becomes a step that runs nothing, SERIALIZABLE included.
  for (const char* level : {"SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED",
                            "set transaction isolation level read committed ",
                            "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"}) {
    BatchPlan plan = Compiled(level);
    ASSERT_EQ(plan.steps.size(), 1u) << level;
    EXPECT_EQ(plan.steps[0].kind, PlanStep::Kind::kNothing) << level;
  }
}

// Each pair is a parameter number and the column it is written into as it stands. The table comes
// back in the catalog's spelling, the columns as the statement spells them. Values inside an
// expression such as abs(1) or a subquery are not listed, and neither are values in a WHERE
// comparison, such as ?4 in the first update. The multi-row insert numbers on across rows, 1 to 4.
TEST(BatchPlanTest, AssignedParametersAreTheOnesAColumnTakesAsTheyAre) {
  using Columns = std::vector<std::pair<int, std::string>>;
  struct Case {
    const char* text;
    const char* table;
    bool insert;
    Columns columns;
  } cases[] = {
      {"Insert Into t_pa_Personal (FitemID,FBirthday, FGender,FBasic)  Values "
       "(1,'20050601',NULL,-2 )",
       "t_PA_Personal",
       true,
       {{1, "FitemID"}, {2, "FBirthday"}}},
      {"insert t_PA_Personal ([FItemID], \"FBirthday\") values (abs(1), '20050601')",
       "t_PA_Personal",
       true,
       {{2, "FBirthday"}}},
      {"insert into t_PA_Personal (FItemID, FBirthday) values (1, '2005'), (2, '2006')",
       "t_PA_Personal",
       true,
       {{1, "FItemID"}, {2, "FBirthday"}, {3, "FItemID"}, {4, "FBirthday"}}},
      {"update t_pa_personal set FGender='m',FBasic=-3,FBirthday = '20050601' where FItemID=4 "
       "and FBirthday='20050601'",
       "t_PA_Personal",
       false,
       {{1, "FGender"}, {3, "FBirthday"}}},
      {"update t_PA_Personal set FBirthday = (select max(FBirthday) from t_PA_Personal "
       "where FItemID = 1), FGender = 'f'",
       "t_PA_Personal",
       false,
       {{2, "FGender"}}},
      {"insert into t_PA_Personal select * from t_PA_Personal where FItemID = 1",
       "t_PA_Personal",
       true,
       {}},
      {"select FItemID from t_PA_Personal where FBirthday = '20050601'", "", false, {}},
  };
  for (const auto& c : cases) {
    BatchPlan plan = Compiled(c.text);
    ASSERT_EQ(plan.steps.size(), 1u) << c.text;
    const AssignedParameters& assigned = plan.steps[0].assigned;
    EXPECT_EQ(assigned.table, c.table) << c.text;
    EXPECT_EQ(assigned.insert, c.insert) << c.text;
    EXPECT_EQ(assigned.columns, c.columns) << c.text;
  }
}

// A plan is value-dependent when the literal's value, not just its kind, decides the translation.
// Such a text serves only itself, not others of its shape.
TEST(BatchPlanTest, ATextWhoseValueShapesTheTranslationServesOnlyItself) {
  struct Case {
    const char* text;
    bool value_dependent;
  } cases[] = {
      {"select FName from t_PA_Item where FNumber = '01' and FItemID = 2", false},
      {"update t_PA_Item set FName = FName + 'x' where FItemID = 2", false},
      // The literal's precision and scale go into the arithmetic's types.
      {"select FItemID from t_PA_Personal where FBasic * 1.5 > 10", true},
      // CONVERT's type size is a lifted number whose value is the type.
      {"select FItemID from t_PA_Item where convert(varchar(2), FNumber) = 'ab'", true},
      // Variables run from the tree, with the values the text holds.
      {"declare @n int = 1; select FName from t_PA_Item where FItemID = @n", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Compiled(c.text).value_dependent, c.value_dependent) << c.text;
}

// Each added column becomes its own SQLite ALTER statement, with double-quoted names. Text columns
// get the TSQL collation. Money and decimal columns get TEXT with the TSQLNUM collation, and
// decimal's precision and scale move after TEXT. NULL, NOT NULL and the default are kept as
// written.
TEST(BatchPlanTest, AddedColumnsComeFromTheTreesDefinitions) {
  BatchPlan plan = Compiled(
      "alter table t_PA_Item add FPA13 nvarchar( 40) null, FPA1 money not null default 0, "
      "FPA2 decimal(10, 2) default (-1.5)");
  ASSERT_EQ(plan.steps.size(), 1u);
  const AlterTableAdd& add = plan.steps[0].columns;
  EXPECT_EQ(add.table, "t_PA_Item");
  EXPECT_EQ(add.columns, (std::vector<std::string>{"FPA13", "FPA1", "FPA2"}));
  EXPECT_EQ(add.statements,
            (std::vector<std::string>{
                "ALTER TABLE \"t_PA_Item\" ADD COLUMN \"FPA13\" NVARCHAR(40) COLLATE TSQL NULL",
                "ALTER TABLE \"t_PA_Item\" ADD COLUMN \"FPA1\" MONEY TEXT COLLATE TSQLNUM NOT "
                "NULL DEFAULT 0",
                "ALTER TABLE \"t_PA_Item\" ADD COLUMN \"FPA2\" DECIMAL TEXT(10,2) COLLATE "
                "TSQLNUM DEFAULT (-1.5)"}));
}

// The place is a 1-based line:column. TOP starts at column 8, after "select " (7 bytes). DEFAULT
// starts at column 39 of the insert. The IDENTITY case is checked without a place.
TEST(BatchPlanTest, WhatTheDriverDoesNotRunIsRefusedWithItsPlace) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"select top 10 percent FName from t_PA_Item",
       "not supported by the embedded database: TOP ... PERCENT at 1:8"},
      {"insert into t_PA_Item (FName) values (default)",
       "not supported by the embedded database: DEFAULT as a value at 1:39"},
      {"alter table t_PA_Item add FX int identity(1, 1)",
       "not supported by the embedded database: IDENTITY in ALTER TABLE ... ADD"},
  };
  for (const auto& c : cases) {
    try {
      Compiled(c.text);
      // Reaching this line means CompileBatch accepted a text it must refuse. The expected path is
      // the com::Error caught below.
      ADD_FAILURE() << "compiled: " << c.text;
    } catch (const com::Error& e) {
      EXPECT_NE(e.description().find(c.message), std::string::npos) << e.description();
    }
  }
}

}  // namespace
}  // namespace impexp::ado::sqlite
