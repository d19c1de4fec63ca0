// The catalog views SQL Server offers (INFORMATION_SCHEMA.TABLES and COLUMNS, sys.tables
// and sys.columns) asked of a database made by `impexp init`, through `impexp sql`: each
// query's rows are what SQL Server documents for the same tables and columns.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"

namespace impexp::cli {
namespace {

namespace fs = std::filesystem;
using impexp::testing::RunImpexp;
using ::testing::HasSubstr;

// The fixture holds one database shared by every test in the suite. A test that changed its tables
// would change what the later tests see, so the refusal test ends by checking that t_PA_Item still
// reads back with no rows.
class CatalogViewsTest : public ::testing::Test {
 protected:
  // Runs once, before the suite's first test. It creates the folder, runs init to make payroll.db,
  // and then adds a decimal column and a varchar column to t_pa_Personal. The column cases below
  // expect these two columns at ordinal positions 19 and 20, after the schema's own columns.
  static void SetUpTestSuite() {
    folder_ = std::make_unique<impexp::testing::TempFolder>();
    db_ = (folder_->path() / "payroll.db").string();
    ASSERT_EQ(RunImpexp({"init", db_}).status, 0);
    // Columns of the types the payroll schema itself has none of.
    auto added = RunImpexp(
        {"sql", db_, "alter table t_pa_Personal add F_105 decimal(18,4), F_106 varchar(20)"});
    ASSERT_EQ(added.status, 0) << added.err;
  }
  // Destroys the TempFolder after the suite's last test has run.
  static void TearDownTestSuite() { folder_.reset(); }

  // The query's rows as CSV records without the header, NULL as an empty field.
  static std::vector<std::string> Rows(const std::string& query) {
    // A failing status is recorded as a non-fatal failure, so the parsing below still runs on
    // whatever the command printed.
    auto r = RunImpexp({"sql", db_, query, "--csv"});
    EXPECT_EQ(r.status, 0) << query << "\n" << r.err;
    std::vector<std::string> rows;
    // Each CSV record ends in CRLF. Scanning starts at the first CRLF, the one that ends the
    // header, so the header is never returned. Each row is the text between one CRLF and the next,
    // and text after the last CRLF is dropped. For example, "A,B\r\n1,2\r\n3,4\r\n" gives start 3
    // and end 8, which yields "1,2". Next, start 8 and end 13 yield "3,4". Then find returns npos
    // and the loop stops.
    for (size_t start = r.out.find("\r\n"); start != std::string::npos;) {
      size_t end = r.out.find("\r\n", start + 2);
      if (end == std::string::npos) break;
      rows.push_back(r.out.substr(start + 2, end - start - 2));
      start = end;
    }
    return rows;
  }

  // Static, so that SetUpTestSuite and Rows can reach them without a fixture object; they are
  // defined just below the class.
  static std::unique_ptr<impexp::testing::TempFolder> folder_;
  static std::string db_;
};

std::unique_ptr<impexp::testing::TempFolder> CatalogViewsTest::folder_;
std::string CatalogViewsTest::db_;

// Each case compares the whole list of rows, in order. Several queries name a table or column in a
// letter case other than the schema's, while the expected rows spell it as the schema does.
TEST_F(CatalogViewsTest, ViewsAnswerAsOnSqlServer) {
  struct Case {
    const char* what;
    std::string query;
    std::vector<std::string> rows;
  } cases[] = {
      {"a table, named in another letter case",
       "select * from INFORMATION_SCHEMA.TABLES where TABLE_NAME = 't_pa_item'",
       {"payroll,dbo,t_PA_Item,BASE TABLE"}},
      {"the tables, the schema and view names in any letter case",
       "select TABLE_NAME from information_schema.tables where TABLE_NAME like 't[_]pa[_]tax%' "
       "order by TABLE_NAME",
       {"t_pa_Taxinit", "t_pa_TaxPaItem", "t_Pa_TaxPaItemRef", "t_pa_TaxPama", "t_pa_TaxPamaRef"}},
      {"every column of a text column's row",
       "select * from INFORMATION_SCHEMA.COLUMNS where TABLE_NAME = 't_PA_Item' and "
       "COLUMN_NAME = 'fnumber'",
       {"payroll,dbo,t_PA_Item,FNumber,3,(''),NO,nvarchar,255,510,,,,,master,,UNICODE,,,"
        "Chinese_PRC_CI_AS,,,"}},
      {"number, money, date and widened columns",
       "select c.TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION, COLUMN_DEFAULT, IS_NULLABLE, "
       "DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, CHARACTER_OCTET_LENGTH, NUMERIC_PRECISION, "
       "NUMERIC_PRECISION_RADIX, NUMERIC_SCALE, DATETIME_PRECISION from "
       "INFORMATION_SCHEMA.COLUMNS c where c.COLUMN_NAME in ('FItemID', 'Fmindeg', "
       "'FtaxRate', 'FBirthday', 'F_105', 'F_106') and c.TABLE_NAME in ('t_PA_Item', "
       "'t_pa_TaxPamaRef', 't_pa_Personal') order by c.TABLE_NAME, c.ORDINAL_POSITION",
       {"t_PA_Item,FItemID,1,,NO,int,,,10,10,0,", "t_pa_Personal,FItemID,1,,NO,int,,,10,10,0,",
        "t_pa_Personal,FBirthday,3,,YES,datetime,,,,,,3",
        "t_pa_Personal,F_105,19,,YES,decimal,,,18,10,4,",
        "t_pa_Personal,F_106,20,,YES,varchar,20,20,,,,",
        "t_pa_TaxPamaRef,Fmindeg,3,((0)),YES,money,,,19,10,4,",
        "t_pa_TaxPamaRef,FtaxRate,5,((0)),YES,float,,,53,2,,"}},
      {"a user table",
       "select name, type, type_desc, schema_id, is_ms_shipped from sys.tables "
       "where name = 'T_PA_ITEM'",
       {"t_PA_Item,U ,USER_TABLE,1,0"}},
      {"a table's columns, joined on object_id",
       "select c.name, c.column_id, c.system_type_id, c.user_type_id, c.max_length, "
       "c.[precision], c.scale, c.collation_name, c.is_nullable, c.is_identity from sys.columns c "
       "join sys.tables t on t.object_id = c.object_id where t.name = 't_PA_Item' and "
       "c.name in ('FItemID', 'FNumber', 'FName') order by c.column_id",
       {"FItemID,1,56,56,4,10,0,,0,1", "FNumber,3,231,231,510,0,0,Chinese_PRC_CI_AS,0,0",
        "FName,7,231,231,510,0,0,Chinese_PRC_CI_AS,1,0"}},
      {"columns of other types",
       "select c.name, c.system_type_id, c.max_length, c.[precision], c.scale from sys.columns c "
       "where c.object_id = (select object_id from sys.tables where name = 't_pa_Personal') "
       "and c.name in ('FBirthday', 'F_105', 'F_106') order by c.name",
       {"F_105,106,9,18,4", "F_106,167,20,0,0", "FBirthday,61,8,23,3"}},
      {"a key the database does not number",
       "select c.name, c.is_nullable, c.is_identity from sys.columns c, sys.tables t where "
       "t.object_id = c.object_id and t.name = 't_pa_Department' and c.column_id = 1",
       {"FItemID,0,0"}},
      {"as many tables in both views",
       "select count(*) from INFORMATION_SCHEMA.TABLES i join sys.tables s on s.name = "
       "i.TABLE_NAME where (select count(*) from sys.tables) = (select count(*) from "
       "INFORMATION_SCHEMA.TABLES) and i.TABLE_NAME = 't_PAItem'",
       {"1"}},
  };
  // SCOPED_TRACE adds the case's description to any failure inside this loop body, and the query
  // itself is streamed after the comparison.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Rows(c.query), c.rows) << c.query;
  }
}

// Each statement must end with exit status 1, and stderr must contain the case's text. The insert
// and delete target catalog views, not t_PA_Item.
TEST_F(CatalogViewsTest, WhatSqlServerRefusesIsRefused) {
  struct Case {
    std::string statement;
    const char* says;
  } cases[] = {
      {"select * from INFORMATION_SCHEMA.ROUTINES", "Invalid object name"},
      {"select * from sys.objects", "Invalid object name"},
      {"select FNumber from sys.tables", "Invalid column name 'FNumber'."},
      {"select * from dbo.tables", "Invalid object name 'dbo.tables'."},
      {"insert into sys.tables (name) values ('x')", "a change to a catalog view"},
      {"delete from INFORMATION_SCHEMA.TABLES", "not supported by the embedded database"},
  };
  for (const Case& c : cases) {
    // Without --csv, only the exit status and stderr are checked here; stdout is ignored.
    auto r = RunImpexp({"sql", db_, c.statement});
    EXPECT_EQ(r.status, 1) << c.statement;
    EXPECT_THAT(r.err, HasSubstr(c.says)) << c.statement;
  }
  // After all the refusals, the database must still answer a plain query, and t_PA_Item must still
  // hold no rows.
  EXPECT_EQ(Rows("select count(*) from t_PA_Item"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace impexp::cli
