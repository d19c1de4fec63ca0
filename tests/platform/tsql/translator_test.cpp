// The translator: which statements SQLite would read otherwise than SQL Server, and the
// SQLite text each becomes; statements SQLite reads as SQL Server does stay as written.
#include "platform/ado/tsql/translator.h"

#include <gtest/gtest.h>

#include "platform/ado/tsql/parser.h"
#include "tests/platform/tsql/test_catalog.h"

namespace impexp::ado::tsql {
namespace {

struct Case {
  const char* sql;
  const char* sqlite;  // nullptr: needs no translation
};

// Parses and binds each case; with `value_functions` each must need translating only
// with the value functions on the connection.
void ExpectTranslations(const Case* begin, const Case* end, bool value_functions) {
  Catalog catalog = PayrollCatalog();
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->sql);
    ParseResult parsed = ParseBatch(c->sql);
    ASSERT_TRUE(parsed.ok()) << parsed.error->message;
    BindResult bound = Bind(parsed.tree, catalog);
    ASSERT_TRUE(bound.ok()) << bound.error->message;
    const Node& statement = parsed.tree.children[0];
    if (value_functions) {
      EXPECT_FALSE(NeedsTranslation(statement, bound.analysis, false));
    }
    EXPECT_EQ(NeedsTranslation(statement, bound.analysis, value_functions), c->sqlite != nullptr);
    if (!c->sqlite) continue;
    std::optional<std::string> translated =
        TranslateStatement(statement, bound.analysis, value_functions);
    ASSERT_TRUE(translated);
    EXPECT_EQ(*translated, c->sqlite);
  }
}

TEST(TsqlTranslator, TranslatesWhatSqliteReadsOtherwise) {
  const Case cases[] = {
      // Native SQLite means the same: left as written (indexes and the cache serve them).
      {"select FName from t_PA_Item where FNumber = '01' and FItemID > 2", nullptr},
      {"update t_PA_Item set FName = N'x' where FItemID = 1", nullptr},
      {"select FName from t_PA_Item where FNumber like '01%' union all select FGender from "
       "t_PA_Personal where 1 = 0",
       "SELECT \"FName\" COLLATE TSQL AS \"FName\" FROM \"t_PA_Item\" WHERE (\"FNumber\" LIKE "
       "'01%') UNION ALL SELECT \"FGender\" FROM \"t_PA_Personal\" WHERE (1 = 0)"},
      // String + concatenates.
      {"select 'a' + 'b'", "SELECT ('a' || 'b') AS \"\""},
      {"update a set FName = FName + ' x' from t_PA_Item a where a.FItemID <= 3",
       "UPDATE \"t_PA_Item\" AS \"a\" SET \"FName\" = (\"FName\" || ' x') WHERE "
       "(\"a\".\"FItemID\" <= 3)"},
      // Texts compared where no column's collation governs; text against a number.
      {"select 1 where 'abc' = 'ABC'", "SELECT 1 AS \"\" WHERE ('abc' = 'ABC' COLLATE TSQL)"},
      {"select 1 where 1 = '1'", "SELECT 1 AS \"\" WHERE (1 = CAST('1' AS INTEGER))"},
      {"select 1 where '1.5' != 1.5", "SELECT 1 AS \"\" WHERE (CAST('1.5' AS REAL) <> 1.5)"},
      // UNION of texts under the collation; TOP as LIMIT after ORDER BY.
      {"select 'a' union select 'A'", "SELECT 'a' COLLATE TSQL AS \"\" UNION SELECT 'A' AS \"\""},
      {"select top 2 FName from dbo.t_PA_Item order by FNumber desc",
       "SELECT \"FName\" FROM \"t_PA_Item\" ORDER BY \"FNumber\" DESC LIMIT 2"},
      {"select top (1) dbo.t_PA_Item.FName from dbo.t_PA_Item",
       "SELECT \"t_PA_Item\".\"FName\" FROM \"t_PA_Item\" LIMIT 1"},
      // Functions SQLite has under other names or not at all.
      {"select isnull(FName, ''), concat(FNumber, 1) from t_PA_Item",
       "SELECT ifnull(\"FName\", '') AS \"\", (coalesce(CAST(\"FNumber\" AS TEXT), '') || "
       "coalesce(CAST(1 AS TEXT), '')) AS \"\" FROM \"t_PA_Item\""},
      {"select @@identity, scope_identity()",
       "SELECT nullif(last_insert_rowid(), 0) AS \"\", nullif(last_insert_rowid(), 0) AS \"\""},
      {"set nocount on", ""},
      // UPDATE and DELETE with TOP or a FROM of their own: the rows chosen on rowid.
      {"update top (2) t_PA_Item set FName = FName + 'x' where FItemClassID = 2",
       "UPDATE \"t_PA_Item\" SET \"FName\" = (\"FName\" || 'x') WHERE rowid IN (SELECT rowid "
       "FROM \"t_PA_Item\" WHERE (\"FItemClassID\" = 2) LIMIT 2)"},
      {"update a set FName = N'm' from t_PA_Item a join t_PA_Personal p on p.FItemID = "
       "a.FItemID where p.FGender = N'男'",
       "UPDATE \"t_PA_Item\" AS \"a\" SET \"FName\" = 'm' WHERE rowid IN (SELECT "
       "\"a\".rowid FROM \"t_PA_Item\" AS \"a\" INNER JOIN \"t_PA_Personal\" AS \"p\" ON "
       "(\"p\".\"FItemID\" = \"a\".\"FItemID\") WHERE (\"p\".\"FGender\" = '男'))"},
      {"delete top (1) from t_PA_Personal",
       "DELETE FROM \"t_PA_Personal\" WHERE rowid IN (SELECT rowid FROM \"t_PA_Personal\" LIMIT "
       "1)"},
      {"delete p from t_PA_Personal p where p.FItemID > 3",
       "DELETE FROM \"t_PA_Personal\" WHERE rowid IN (SELECT \"p\".rowid FROM \"t_PA_Personal\" "
       "AS \"p\" WHERE (\"p\".\"FItemID\" > 3))"},
  };
  ExpectTranslations(std::begin(cases), std::end(cases), false);
}

// With the driver's value functions on the connection, CAST / CONVERT and the functions
// SQLite lacks or reads otherwise become calls of them, with the static types they take;
// without them such a statement needs nothing and is left to SQLite.
TEST(TsqlTranslator, CallsTheValueFunctionsWhenTheConnectionHasThem) {
  const Case cases[] = {
      {"select upper(N'é'), len(FName), left(FName, 2) from t_PA_Item",
       "SELECT tsql_upper('é') AS \"\", tsql_len(\"FName\") AS \"\", tsql_left(\"FName\", 2) AS "
       "\"\" FROM \"t_PA_Item\""},
      {"select cast('abc' as int), convert(varchar(10), FBirthday, 120) from t_PA_Personal",
       "SELECT tsql_cast('abc', 'varchar(3)', 'int') AS \"\", tsql_cast(\"FBirthday\", "
       "'datetime', 'varchar(10)', 120) AS \"\" FROM \"t_PA_Personal\""},
      {"select dateadd(dd, 1, FBirthday), datediff(day, FBirthday, FBirthday), year(FBirthday) "
       "from t_PA_Personal",
       "SELECT tsql_dateadd('dd', 1, \"FBirthday\", 'datetime') AS \"\", tsql_datediff('day', "
       "\"FBirthday\", \"FBirthday\") AS \"\", tsql_datepart('year', \"FBirthday\") AS \"\" "
       "FROM \"t_PA_Personal\""},
      {"select round(FBasic, 2), abs(FBasic) from t_PA_Personal",
       "SELECT tsql_round(\"FBasic\", 'money', 2) AS \"\", tsql_abs(\"FBasic\", 'money') AS "
       "\"\" FROM \"t_PA_Personal\""},
  };
  ExpectTranslations(std::begin(cases), std::end(cases), true);
}

// Arithmetic on exact numbers and datetime, any division, and a text operand meeting a
// number become tsql_arith calls with each operand's type and the result's (decimal
// precision and scale as the operator derives them); float's + - * and an untyped NULL
// stay SQLite's own arithmetic.
TEST(TsqlTranslator, ArithmeticGoesThroughTheValueFunction) {
  const Case cases[] = {
      {"select FItemID + 1 from t_PA_Item",
       "SELECT tsql_arith(\"FItemID\", 'int', '+', 1, 'int', 'int') AS \"\" FROM \"t_PA_Item\""},
      {"select FBasic * 3 from t_PA_Personal",
       "SELECT tsql_arith(\"FBasic\", 'money', '*', 3, 'int', 'money') AS \"\" FROM "
       "\"t_PA_Personal\""},
      {"select 1.2346 * 3, 1.0 / 3",
       "SELECT tsql_arith(1.2346, 'decimal(5,4)', '*', 3, 'int', 'decimal(16,4)') AS \"\", "
       "tsql_arith(1.0, 'decimal(2,1)', '/', 3, 'int', 'decimal(13,12)') AS \"\""},
      {"update t_PA_Item set FNumber = FNumber + 1 where FItemID = 1",
       "UPDATE \"t_PA_Item\" SET \"FNumber\" = tsql_arith(\"FNumber\", 'nvarchar(80)', '+', 1, "
       "'int', 'int') WHERE (\"FItemID\" = 1)"},
      {"select -FItemID, -(2.50) from t_PA_Item",
       "SELECT tsql_negate(\"FItemID\", 'int') AS \"\", tsql_negate(2.50, 'decimal(3,2)') AS \"\" "
       "FROM \"t_PA_Item\""},
      {"select FBirthday + 1 from t_PA_Personal",
       "SELECT tsql_arith(\"FBirthday\", 'datetime', '+', 1, 'int', 'datetime') AS \"\" FROM "
       "\"t_PA_Personal\""},
      {"select 1e0 / 2 where 1 % 2 = 1",
       "SELECT tsql_arith(1e0, 'float', '/', 2, 'int', 'float') AS \"\" WHERE (tsql_arith(1, "
       "'int', "
       "'%', 2, 'int', 'int') = 1)"},
      // A chain on the left is one call, each step with its operand's and result's type.
      {"select FItemID + 1 - (2 * FItemID) from t_PA_Item",
       "SELECT tsql_arith(\"FItemID\", 'int', '+', 1, 'int', 'int', '-', tsql_arith(2, 'int', "
       "'*', \"FItemID\", 'int', 'int'), 'int', 'int') AS \"\" FROM \"t_PA_Item\""},
      {"select 1e0 * 2 + 1, -1e0, 1 + NULL, -1, -2.5", nullptr},
  };
  ExpectTranslations(std::begin(cases), std::end(cases), true);
}

// What the translator does not carry over yet is left alone (nullopt), never half done.
TEST(TsqlTranslator, LeavesWhatItCannotCarryOver) {
  Catalog catalog = PayrollCatalog();
  for (const char* sql :
       {"select top 10 percent FName + 'x' from t_PA_Item", "select upper('a' + 'b')",
        "delete from t_PA_Item where FName + 'x' = cast(1 as varchar)",
        "update a set FName = p.FGender + 'x' from t_PA_Item a join "
        "t_PA_Personal p on p.FItemID = a.FItemID"}) {
    SCOPED_TRACE(sql);
    ParseResult parsed = ParseBatch(sql);
    ASSERT_TRUE(parsed.ok()) << parsed.error->message;
    BindResult bound = Bind(parsed.tree, catalog);
    ASSERT_TRUE(bound.ok()) << bound.error->message;
    EXPECT_TRUE(NeedsTranslation(parsed.tree.children[0], bound.analysis));
    EXPECT_FALSE(TranslateStatement(parsed.tree.children[0], bound.analysis));
  }
}

}  // namespace
}  // namespace impexp::ado::tsql
