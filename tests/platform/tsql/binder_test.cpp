// The binder: every name of a statement resolved against a catalog as SQL Server resolves
// it, and SQL Server's message and number for the names it cannot resolve.
#include "platform/ado/tsql/binder.h"

#include <gtest/gtest.h>

#include "platform/ado/tsql/parser.h"
#include "tests/platform/tsql/test_catalog.h"

namespace impexp::ado::tsql {
namespace {

BindResult BindText(const std::string& sql, const Catalog& catalog) {
  ParseResult parsed = ParseBatch(sql);
  EXPECT_TRUE(parsed.ok()) << sql << ": " << parsed.error->message;
  static Node keep;  // the analysis points into the tree
  keep = std::move(parsed.tree);
  return Bind(keep, catalog);
}

struct Case {
  const char* sql;
  int number;           // 0: binds
  const char* message;  // SQL Server's message when it does not
};

TEST(TsqlBinder, ResolvesNamesAsSqlServerDoes) {
  const Case cases[] = {
      // Names in any letter case, dbo. accepted, brackets and double quotes are names.
      {"select fname, FNUMBER from T_PA_ITEM", 0, ""},
      {"select [FName], \"FNumber\" from dbo.t_PA_Item", 0, ""},
      {"select t_PA_Item.FName, dbo.t_PA_Item.FNumber from dbo.t_PA_Item", 0, ""},
      {"select a.FName, a.* from t_PA_Item a where a.FItemClassID = 2", 0, ""},
      // A correlated sub-query sees the tables around it; a derived table has its columns.
      {"select FName from t_PA_Item i where exists (select 1 from t_PA_Personal p where "
       "p.FItemID = i.FItemID and FGender = N'男')",
       0, ""},
      {"select d.n from (select FName as n from t_PA_Item) d order by n", 0, ""},
      {"select FName as n from t_PA_Item order by n, FNumber, 1", 0, ""},
      {"update a set FName = FName + ' x' from t_PA_Item a where a.FItemID <= 3", 0, ""},
      {"update t_PA_Item set t_PA_Item.FName = 'x'", 0, ""},
      {"delete from p from t_PA_Personal p join t_PA_Item i on i.FItemID = p.FItemID", 0, ""},
      {"insert into t_PA_Item (FItemClassID, FNumber, FName) values (2, '01', N'总公司')", 0, ""},
      {"insert t_PA_Item values (2, '01', N'x', 0)", 0, ""},
      {"insert into t_PA_Personal (FItemID) select FItemID from t_PA_Item", 0, ""},
      {"if not exists (select 1 from t_PA_Item where FNumber = '01') "
       "insert into t_PA_Item (FNumber) values ('01')",
       0, ""},
      {"declare @n int set @n = 3 select top (@n) FName from t_PA_Item where FItemID > @n", 0, ""},
      {"create table t_New (FID int identity(1,1), FText nvarchar(20)) "
       "insert into t_New (FText) values ('a') select FID, ftext from t_new",
       0, ""},
      {"alter table t_PA_Item add FExtra int select FExtra from t_PA_Item", 0, ""},
      {"select datediff(day, FBirthday, getdate()), dateadd(mm, 1, FBirthday) from t_PA_Personal",
       0, ""},
      {"select @@identity, scope_identity(), count(*) from t_PA_Item", 0, ""},
      // What SQL Server refuses.
      {"select FNumbr from t_PA_Item", 207, "Invalid column name 'FNumbr'."},
      {"select 1 from t_PA_Item where \"FNumbr\" like '01%'", 207, "Invalid column name 'FNumbr'."},
      {"select [x y] from t_PA_Item", 207, "Invalid column name 'x y'."},
      {"select FName from t_PA_Itme", 208, "Invalid object name 't_PA_Itme'."},
      {"select FName from other.t_PA_Item", 208, "Invalid object name 'other.t_PA_Item'."},
      {"select FItemID from t_PA_Item i join t_PA_Personal p on p.FItemID = i.FItemID", 209,
       "Ambiguous column name 'FItemID'."},
      // An alias hides its table's own name.
      {"select t_PA_Item.FName from t_PA_Item a", 4104,
       "The multi-part identifier \"t_PA_Item.FName\" could not be bound."},
      {"select x.* from t_PA_Item a", 107,
       "The column prefix 'x' does not match with a table name or alias name used in the query."},
      {"select * from t_PA_Item, t_PA_Item", 1013,
       "The objects \"t_PA_Item\" and \"t_PA_Item\" in the FROM clause have the same exposed "
       "names. Use correlation names to distinguish them."},
      {"select FName from t_PA_Item order by 3", 108,
       "The ORDER BY position number 3 is out of range of the number of items in the select "
       "list."},
      {"select FName from t_PA_Item union select FName, FNumber from t_PA_Item", 205,
       "All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal "
       "number of expressions in their target lists."},
      {"insert into t_PA_Item (FNumbr) values ('1')", 207, "Invalid column name 'FNumbr'."},
      {"insert into t_PA_Item (FNumber, FName) values ('1')", 110,
       "There are fewer columns in the INSERT statement than values specified in the VALUES "
       "clause. The number of values in the VALUES clause must match the number of columns "
       "specified in the INSERT statement."},
      {"update t_PA_Item set FNam = 'x'", 207, "Invalid column name 'FNam'."},
      {"select @n", 137, "Must declare the scalar variable \"@n\"."},
      {"declare @n int declare @N int", 134,
       "The variable name '@N' has already been declared. Variable names must be unique within "
       "a query batch or stored procedure."},
      {"create table t_PA_Item (a int)", 2714,
       "There is already an object named 't_PA_Item' in the database."},
      {"alter table t_PA_Item add fname int", 2705,
       "Column names in each table must be unique. Column name 'fname' in table 't_PA_Item' is "
       "specified more than once."},
      {"select FName from t_PA_Item where FItemID in (select FItemID, FGender from "
       "t_PA_Personal)",
       116,
       "Only one expression can be specified in the select list when the subquery is not "
       "introduced with EXISTS."},
      {"select nosuch(FName) from t_PA_Item", 195,
       "'nosuch' is not a recognized built-in function name."},
      {"select len(FName, 2) from t_PA_Item", 174, "The len function requires 1 argument(s)."},
      {"select dateadd(fortnight, 1, FBirthday) from t_PA_Personal", 155,
       "'fortnight' is not a recognized dateadd option."},
      {"select * ", 263, "Must specify table to select from."},
      {"select FName from t_PA_Item where FItemID", 4145,
       "An expression of non-boolean type specified in a context where a condition is "
       "expected."},
  };
  Catalog catalog = PayrollCatalog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    BindResult result = BindText(c.sql, catalog);
    if (c.number == 0) {
      EXPECT_TRUE(result.ok()) << result.error->number << " " << result.error->message;
      continue;
    }
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->number, c.number);
    EXPECT_EQ(result.error->message, c.message);
  }
}

// Each column reference is bound to the catalog's own spelling of its table and column,
// so that the translation names what the database holds.
TEST(TsqlBinder, BindsReferencesToTheCatalogsSpelling) {
  Catalog catalog = PayrollCatalog();
  ParseResult parsed = ParseBatch(
      "select A.fname from DBO.T_PA_ITEM a where exists (select 1 from t_pa_personal p "
      "where p.fitemid = a.FITEMID)");
  ASSERT_TRUE(parsed.ok());
  BindResult result = Bind(parsed.tree, catalog);
  ASSERT_TRUE(result.ok()) << result.error->message;
  std::vector<std::string> bound;
  for (const auto& [node, column] : result.analysis.columns)
    bound.push_back(column.table + "." + column.column);
  std::sort(bound.begin(), bound.end());
  EXPECT_EQ(bound, (std::vector<std::string>{"t_PA_Item.FItemID", "t_PA_Item.FName",
                                             "t_PA_Personal.FItemID"}));
  EXPECT_EQ(result.analysis.tables.size(), 2u);
}

// The error names where the unknown name stands, for the message's position.
TEST(TsqlBinder, ErrorCarriesThePlaceOfTheName) {
  std::string sql = "select FName\nfrom t_PA_Item where FNumbr = '1'";
  BindResult result = BindText(sql, PayrollCatalog());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(ToString(PositionOf(sql, result.error->offset)), "2:22");
}

// A table the batch creates is bound for the statements after it, and the analysis keeps
// it for as long as the analysis lives: the binder is gone when the plan is compiled.
TEST(TsqlBinder, TablesTheBatchCreatesOutliveTheBinding) {
  Catalog catalog = PayrollCatalog();
  ParseResult parsed = ParseBatch(
      "create table made (a int, b nvarchar(5)); insert into made values (1, N'x'); "
      "alter table made add c money; update made set c = 2 where a = 1");
  ASSERT_TRUE(parsed.ok());
  Analysis analysis = Bind(parsed.tree, catalog).analysis;
  Analysis copy = analysis;
  analysis = Analysis();  // the copy alone keeps the created tables now
  std::vector<std::string> seen;
  for (const Node& statement : parsed.tree.children) {
    const Node* name = statement.Find(NodeKind::kName);
    auto it = copy.tables.find(name);
    ASSERT_NE(it, copy.tables.end());
    seen.push_back(it->second->name + ":" + std::to_string(it->second->columns.size()));
  }
  // One table, widened in place by ALTER TABLE.
  EXPECT_EQ(seen, (std::vector<std::string>{"made:3", "made:3", "made:3", "made:3"}));
}

}  // namespace
}  // namespace impexp::ado::tsql
