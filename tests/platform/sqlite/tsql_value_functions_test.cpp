// The value functions and the column rules through real statements on a payroll
// database opened by the driver: results and SQL Server's messages reach the caller.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "impexp/datetime.h"
#include "tests/platform/sqlite/sqlite_test_support.h"

namespace impexp::ado::sqlite {
namespace {

using testing::PayrollDbTest;
using testing::Rejection;

class TsqlValueFunctionsTest : public PayrollDbTest {
 protected:
  std::string Text(std::string_view sql) { return Scalar(sql).TextForm(); }
};

// Each T-SQL form runs through the driver's value function that gives SQL Server's
// result (the translator calls tsql_cast, tsql_len, ... for it).
TEST_F(TsqlValueFunctionsTest, StatementsGetSqlServersValues) {
  struct Case {
    const char* page;
    const char* sql;
    const char* expected;
  } cases[] = {
      {"CAST and CONVERT", "select cast('2024-1-2' as datetime)", "2024-01-02 00:00:00.000"},
      {"CAST and CONVERT",
       "select convert(varchar(30), cast('2024-01-02 08:30:00.000' as datetime), 112)", "20240102"},
      {"money and smallmoney", "select cast(10 as money) / 3", "3.3333"},
      {"LEN", "select len('abc   ')", "3"},
      {"CHARINDEX", "select charindex('TEST', 'This is a Test')", "11"},
      {"UPPER", "select upper(N'é')", "É"},
      {"DATEADD", "select dateadd(mm, 1, cast('2024-01-31' as datetime))",
       "2024-02-29 00:00:00.000"},
      {"DATEDIFF", "select datediff(day, '2024-01-01', '2024-03-01')", "60"},
      {"DATEADD and DATEDIFF: 0 is 1900-01-01",
       "select dateadd(dd, datediff(dd, 0, '2024-01-02 08:30'), 0)", "2024-01-02 00:00:00.000"},
      {"ISNUMERIC", "select isnumeric('$')", "1"},
      {"DATALENGTH: nvarchar takes two bytes a unit",
       "select datalength(cast('abc' as nvarchar(10)))", "6"},
      {"DATALENGTH: int takes four", "select datalength(1)", "4"},
      {"ROUND", "select round(748.58, -1)", "750.00"},
      {"STR", "select str(123.45, 6, 1)", " 123.5"},
      {"SUBSTRING", "select substring('abcdef', 2, 3)", "bcd"},
      {"CONVERT with a NULL style is NULL",
       "select case when convert(varchar(5), 1, null) is null then 1 else 0 end", "1"},
      {"NULL", "select case when len(null) is null then 1 else 0 end", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(Text(c.sql), c.expected) << c.sql;
  }
  // GETDATE is a datetime of today, to the 1/300 second.
  std::string now = Text("select convert(varchar(30), getdate(), 121)");
  EXPECT_EQ(Text("select convert(varchar(30), cast('" + now + "' as datetime), 121)"), now);
}

TEST_F(TsqlValueFunctionsTest, ErrorsReachTheCallerWithSqlServersMessageAndNumber) {
  struct Case {
    const char* sql;
    int number;
    const char* message;
  } cases[] = {
      {"select cast('abc' as int)", 245,
       "Conversion failed when converting the varchar value 'abc' to data type int."},
      {"select 2147483647 + 1", 8115,
       "Arithmetic overflow error converting expression to data type int."},
      {"select 1 / 0", 8134, "Divide by zero error encountered."},
      {"select cast('1752-12-31' as datetime)", 242,
       "The conversion of a varchar data type to a datetime data type resulted in an "
       "out-of-range value."},
  };
  for (const auto& c : cases) {
    com::Error e = Rejection(*db_, c.sql);
    EXPECT_NE(e.description().find(c.message), std::string::npos)
        << c.sql << ": " << e.description();
    EXPECT_EQ(e.database_code().sql_server_number, c.number) << c.sql;
    EXPECT_EQ(e.database_code().sqlite_code, SQLITE_ERROR) << c.sql;
  }
}

// A datetime column takes what CAST(... AS datetime) takes and stores it as SQL Server
// does; an nvarchar(n) column counts UTF-16 units.
TEST_F(TsqlValueFunctionsTest, ColumnsTakeValuesAsSqlServerStoresThem) {
  struct Case {
    const char* written;
    const char* stored;
  } cases[] = {
      {"2024-1-2", "2024-01-02 00:00:00.000"},
      {"01/02/2024", "2024-01-02 00:00:00.000"},
      {"2024/01/02 08:30", "2024-01-02 08:30:00.000"},
      {"Jan 2 2024", "2024-01-02 00:00:00.000"},
      {"2024-01-02 23:59:59.999", "2024-01-03 00:00:00.000"},
      {"2024-01-02 10:00:00.002", "2024-01-02 10:00:00.003"},
  };
  int id = 0;
  for (const auto& c : cases) {
    ++id;
    db_->Execute("insert into t_pa_Personal (FItemID, FBirthday) values (" + std::to_string(id) +
                 ", '" + c.written + "')");
    // The column reads back as a date: compared in the form the recordset shows it.
    EXPECT_EQ(Text("select FBirthday from t_pa_Personal where FItemID=" + std::to_string(id)),
              com::DateTime::Parse(c.stored)->ToLiteral())
        << c.written;
    EXPECT_EQ(Count("t_pa_Personal where FItemID=" + std::to_string(id) + " and FBirthday = '" +
                    c.stored + "'"),
              1)
        << c.written;
  }
  for (const char* refused : {"1752-12-31", "0001-01-01", "9999-12-31 23:59:59.999"}) {
    com::Error e = Rejection(
        *db_, std::string("insert into t_pa_Personal (FItemID, FBirthday) values (99, '") +
                  refused + "')");
    EXPECT_NE(e.description().find("resulted in an out-of-range value"), std::string::npos)
        << refused << ": " << e.description();
    EXPECT_EQ(e.database_code().sql_server_number, 242) << refused;
  }
  // A money column takes money's own text forms, as CAST(text AS money) does.
  db_->Execute("insert into t_pa_TaxPamaRef (FTaxID, Fmindeg) values (1, '$1,234.56')");
  EXPECT_EQ(Count("t_pa_TaxPamaRef where FTaxID=1 and Fmindeg = '1234.56'"), 1);
  com::Error money =
      Rejection(*db_, "insert into t_pa_TaxPamaRef (FTaxID, Fmindeg) values (2, '1.2.3')");
  EXPECT_NE(money.description().find("Cannot convert a char value to money."), std::string::npos);
  EXPECT_EQ(money.database_code().sql_server_number, 235);
  // FGender is NVARCHAR(20): ten supplementary-plane characters fill it, eleven do not.
  std::string face = "\xF0\x9F\x98\x80", ten;
  for (int i = 0; i < 10; ++i) ten += face;
  db_->Execute("insert into t_pa_Personal (FItemID, FGender) values (50, '" + ten + "')");
  com::Error longer = Rejection(
      *db_, "insert into t_pa_Personal (FItemID, FGender) values (51, '" + ten + face + "')");
  EXPECT_NE(longer.description().find("String or binary data would be truncated."),
            std::string::npos)
      << longer.description();
  EXPECT_EQ(longer.database_code().sql_server_number, 8152);
}

}  // namespace
}  // namespace impexp::ado::sqlite
