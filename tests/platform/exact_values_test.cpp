// Money, decimals and text comparison through every driver on real payroll database
// files: amounts stored, compared and read back digit for digit, out-of-range amounts
// refused naming their column, files written before still readable, and names compared
// as a _CI_AS collation compares them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "impexp/error.h"
#include "platform/ado/session.h"
#include "platform/ado/sqlite/tsql_functions.h"
#include "schema/schema.h"
#include "tests/platform/sqlite/sqlite_test_support.h"
#include "tests/support/backends.h"

namespace impexp::ado {
namespace {

using impexp::testing::Backend;
using sqlite::testing::TempDir;

// The embedded driver preparing every text as written: literals reach SQLite's parser.
const Backend kEmbeddedAsWritten{"EmbeddedAsWritten", "impexp.SQLite", [](const std::string& path) {
                                   return "Driver=SQLite;Database=" + path +
                                          ";Parameterization=Off";
                                 }};

class ExactValuesTest : public ::testing::TestWithParam<Backend> {
 protected:
  ExactValuesTest() : path_(dir_.File("payroll.db")) {
    schema::CreatePayrollDatabase(path_, false);
    db_ = OpenSession(GetParam().connection_string(path_));
  }

  com::Variant Scalar(std::string_view sql) { return sqlite::testing::FirstValue(*db_, sql); }
  int64_t Count(const std::string& from_where) {
    return sqlite::testing::CountRows(*db_, from_where);
  }
  // The error `sql` fails with; fails the test when it succeeds.
  com::Error Refusal(std::string_view sql) {
    try {
      db_->Execute(sql);
    } catch (const com::Error& e) {
      return e;
    }
    ADD_FAILURE() << "accepted: " << sql;
    return com::Error(0, "", "");
  }

  TempDir dir_;
  std::string path_;
  std::unique_ptr<Session> db_;
};

std::string Bracket(int degree, const std::string& maxdeg) {
  return "Insert Into t_pa_TaxPamaRef (FTaxID,FDegree,Fmindeg,Fmaxdeg,FtaxRate,Faddition)  "
         "Values (1," +
         std::to_string(degree) + ",0," + maxdeg + ",0.03,0 )";
}

TEST_P(ExactValuesTest, MoneyKeepsEveryDigitAndComparesAsANumber) {
  struct Case {
    const char* written;  // as a statement writes it
    const char* read;     // the amount read back
  } cases[] = {
      {"-922337203685477.5808", "-922337203685477.5808"},  // the smallest amount
      {"-12.34565", "-12.3457"},  // more than 4 decimals: rounded half away from zero
      {"-0.0001", "-0.0001"},
      {"0", "0.0000"},
      {"'12.5'", "12.5000"},
      {"5000", "5000.0000"},
      {"1234567890123.4567", "1234567890123.4567"},
      {"99999999999999.99", "99999999999999.9900"},
      {"1e14", "100000000000000.0000"},
      {"922337203685477.5807", "922337203685477.5807"},  // the largest amount
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    db_->Execute(Bracket(static_cast<int>(i), cases[i].written));
  auto rs = db_->Execute("select FDegree, Fmaxdeg from t_pa_TaxPamaRef order by Fmaxdeg");
  ASSERT_EQ(rs->RecordCount(), static_cast<int64_t>(std::size(cases)));
  EXPECT_EQ(rs->Fields()[1].type, DataType::kCurrency);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // ORDER BY is numeric: the table lists the amounts in ascending order.
    EXPECT_EQ(rs->Value(static_cast<int64_t>(i), 0).AsInt(), static_cast<int64_t>(i));
    const com::Variant& read = rs->Value(static_cast<int64_t>(i), 1);
    ASSERT_EQ(read.type(), com::VarType::kDecimal) << cases[i].written;
    EXPECT_EQ(read.AsDecimal().ToString(), cases[i].read) << cases[i].written;
    // The amount as it was read finds its row again, as the import's lookups do.
    EXPECT_EQ(Count("t_pa_TaxPamaRef where Fmaxdeg = " + read.TextForm()), 1) << cases[i].read;
  }
  EXPECT_EQ(Count("t_pa_TaxPamaRef where Fmaxdeg > 1234567890123.4566"), 4);
  EXPECT_EQ(Count("t_pa_TaxPamaRef where Fmaxdeg between -1 and 5000"), 4);
  EXPECT_EQ(Count("t_pa_TaxPamaRef where Fmaxdeg in (5000, 12.5)"), 2);
  EXPECT_EQ(Scalar("select max(Fmaxdeg) from t_pa_TaxPamaRef").TextForm(), "922337203685477.5807");
  EXPECT_EQ(Scalar("select min(Fmaxdeg) from t_pa_TaxPamaRef").TextForm(), "-922337203685477.5808");
  // Arithmetic reads the text as a number, as SQLite does with numeric text.
  EXPECT_EQ(Scalar("select Fmaxdeg * 2 from t_pa_TaxPamaRef where FDegree = 5").ToDouble(), 10000);

  db_->Execute("update t_pa_TaxPamaRef set Faddition = -922337203685477.5808 where FDegree = 7");
  EXPECT_EQ(Scalar("select Faddition from t_pa_TaxPamaRef where FDegree = 7").TextForm(),
            "-922337203685477.5808");
}

TEST_P(ExactValuesTest, MoneyOutOfRangeIsRefusedNamingTheColumn) {
  struct Case {
    std::string statement;
    const char* column;
  } cases[] = {
      // A tax bracket's open upper bound written larger than money holds.
      {"insert into t_pa_TaxPamaRef (FTaxID,FDegree,Fmaxdeg,Faddition) values "
       "(1,8,99999999999999.99,999999999999999)",
       "Faddition"},
      {Bracket(1, "922337203685477.5808"), "Fmaxdeg"},
      {Bracket(1, "-922337203685477.5809"), "Fmaxdeg"},
      {Bracket(1, "1e16"), "Fmaxdeg"},
      {Bracket(1, "'99999999999999999999999999999999999999999'"), "Fmaxdeg"},
      {" Insert Into t_pa_Taxinit (FClsID,FName,Fbasic,Fotherexp) Values (1,'T',0,"
       "-99999999999999999.5)",
       "Fotherexp"},
  };
  for (const auto& c : cases) {
    com::Error e = Refusal(c.statement);
    EXPECT_EQ(e.database_code().sql_server_number, 8115) << c.statement;
    const std::string& error = e.description();
    EXPECT_NE(error.find("Arithmetic overflow error converting expression to data type money"),
              std::string::npos)
        << c.statement << ": " << error;
    EXPECT_NE(error.find(std::string("column '") + c.column + "'"), std::string::npos)
        << c.statement << ": " << error;
  }
  EXPECT_EQ(Count("t_pa_TaxPamaRef"), 0);
  EXPECT_EQ(Count("t_pa_Taxinit"), 0);
}

TEST_P(ExactValuesTest, DecimalColumnsKeepTheirPrecisionAndScale) {
  db_->Execute("Insert Into t_pa_Personal (FitemID) Values (1)");
  db_->Execute(
      "alter table t_pa_personal add F_201 decimal(38,10), F_202 numeric(9,2), "
      "F_203 smallmoney");
  struct Case {
    const char* column;
    const char* written;
    const char* read;  // nullptr: refused as an overflow naming the column
  } cases[] = {
      {"F_201", "1234567890123456789012345678.0123456789",
       "1234567890123456789012345678.0123456789"},
      {"F_201", "-0.00000000005", "-0.0000000001"},
      {"F_201", "12345678901234567890123456789.5", nullptr},
      {"F_202", "1234567.125", "1234567.13"},
      {"F_202", "-9999999.99", "-9999999.99"},
      {"F_202", "12345678", nullptr},
      {"F_203", "-214748.3648", "-214748.3648"},
      {"F_203", "214748.3648", nullptr},
  };
  for (const auto& c : cases) {
    std::string update =
        "update t_pa_personal set " + std::string(c.column) + "=" + c.written + " where FItemID=1";
    if (!c.read) {
      com::Error e = Refusal(update);
      EXPECT_EQ(e.database_code().sql_server_number, 8115) << update;
      const std::string& error = e.description();
      EXPECT_NE(error.find("Arithmetic overflow"), std::string::npos) << update << ": " << error;
      EXPECT_NE(error.find(std::string("column '") + c.column + "'"), std::string::npos) << error;
      continue;
    }
    db_->Execute(update);
    auto rs = db_->Execute(std::string("select ") + c.column + " from t_pa_personal");
    EXPECT_EQ(rs->Value(0, 0).TextForm(), c.read) << update;
    EXPECT_EQ(rs->Fields()[0].type,
              std::string_view(c.column) == "F_203" ? DataType::kCurrency : DataType::kNumeric);
  }
  com::Error precision = Refusal("alter table t_pa_personal add F_204 decimal(40,2)");
  EXPECT_NE(precision.description().find("precision"), std::string::npos);
  EXPECT_EQ(precision.database_code().sql_server_number, 2750);
}

// A file written before money was kept as text: MONEY columns with numeric affinity
// and the rule triggers of that time (rule m, no column names), amounts stored as
// integers and doubles. The driver reads them as they were and keeps writing them.
TEST_P(ExactValuesTest, MoneyOfFilesWrittenBeforeStaysReadable) {
  db_.reset();
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite::RegisterTsqlFunctions(raw), SQLITE_OK);
    const char* setup =
        "CREATE TABLE t_legacy (FID INT DEFAULT 0, Fbasic MONEY DEFAULT 0);"
        "CREATE TRIGGER \"tsql_rules_ins_t_legacy\" AFTER INSERT ON \"t_legacy\" WHEN "
        "tsql_check('i m', NEW.\"FID\", NEW.\"Fbasic\") > 0 BEGIN UPDATE \"t_legacy\" SET "
        "\"FID\" = tsql_convert('i', NEW.\"FID\"), \"Fbasic\" = tsql_convert('m', NEW.\"Fbasic\") "
        "WHERE rowid = NEW.rowid; END;"
        "INSERT INTO t_legacy VALUES (1, 1234.5), (2, 800), (3, -0.0001), (4, 12345678901.2345);";
    EXPECT_EQ(sqlite3_exec(raw, setup, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(raw);
    sqlite3_close(raw);
  }
  db_ = OpenSession(GetParam().connection_string(path_));
  db_->Execute("insert into t_legacy (FID, Fbasic) values (5, 12.34567)");
  const char* read[] = {"1234.5000", "800.0000", "-0.0001", "12345678901.2345", "12.3457"};
  auto rs = db_->Execute("select Fbasic from t_legacy order by FID");
  ASSERT_EQ(rs->RecordCount(), 5);
  for (int64_t i = 0; i < 5; ++i) EXPECT_EQ(rs->Value(i, 0).TextForm(), read[i]);
  EXPECT_EQ(Count("t_legacy where Fbasic = 800"), 1);
  EXPECT_EQ(Count("t_legacy where Fbasic > 1000"), 2);
}

TEST_P(ExactValuesTest, NamesCompareCaseAndWidthInsensitivelyButAccentSensitively) {
  db_->Execute("Insert Into t_pa_item (FItemclassID,FNumber,FName)  Values (2,'Ａ01','Café' )");
  db_->Execute("Insert Into t_pa_item (FItemclassID,FNumber,FName)  Values (2,'e01','Émile' )");
  db_->Execute("Insert Into t_pa_item (FItemclassID,FNumber,FName)  Values (2,'é01','张三𠀀' )");
  struct Case {
    const char* where;
    int64_t rows;
  } cases[] = {
      {"FName = 'CAFÉ'", 1},     {"FName = N'café  '", 1}, {"FName = 'CAFE'", 0},
      {"FName <> 'CAFÉ'", 2},    {"FName = 'émile'", 1},   {"FName = 'emile'", 0},
      {"FNumber = 'a01'", 1},    {"FNumber = 'E01'", 1},   {"FNumber in ('Ｅ０１', 'x')", 1},
      {"FName = '张三𠀀 '", 1},  {"FName = '張三𠀀'", 0},  {"FName like 'caf%'", 1},
      {"FName like 'cafe%'", 0}, {"FName like '%𠀀'", 1},  {"FName like 'ÉMILE'", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Count("t_pa_item where " + std::string(c.where)), c.rows) << c.where;

  // The import's conditional insert finds the name in another spelling of letter case
  // and width, and adds nothing.
  db_->Execute("Insert Into t_pa_TaxPama (FClsID,FName) Values (1,'Salary')");
  db_->Execute(
      "IF NOT EXISTS (SELECT * From t_pa_TaxPama WHERE FClsID=1 AND FName='ＳＡＬＡＲＹ' ) "
      "Insert Into t_pa_TaxPama (FClsID,FName) Values (1,'ＳＡＬＡＲＹ' )");
  EXPECT_EQ(Count("t_pa_TaxPama"), 1);

  auto rs = db_->Execute("select FNumber from t_pa_item order by FNumber");
  ASSERT_EQ(rs->RecordCount(), 3);
  EXPECT_EQ(rs->Value(0, 0).AsText(), "Ａ01");
  EXPECT_EQ(rs->Value(1, 0).AsText(), "e01");
  EXPECT_EQ(rs->Value(2, 0).AsText(), "é01");
}

TEST_P(ExactValuesTest, UniqueIndexRefusesACaseOrWidthVariant) {
  // ix_t_PA_Item_Class_Number is UNIQUE on (FItemClassID, FNumber).
  db_->Execute("Insert Into t_pa_item (FItemclassID,FNumber,FName)  Values (2,'abc','x' )");
  for (const char* variant : {"ABC", "Ａｂｃ", "abc   "}) {
    com::Error e = Refusal("Insert Into t_pa_item (FItemclassID,FNumber,FName)  Values (2,'" +
                           std::string(variant) + "','y' )");
    // The embedded driver has SQLite's extended code; the SQLite ODBC driver gives the
    // primary one as its native error, and says which constraint in words.
    if (e.database_code().origin == com::DatabaseOrigin::kSqlite) {
      EXPECT_EQ(e.database_code().sqlite_code, com::kSqliteConstraintUnique) << variant;
    } else {
      EXPECT_EQ(e.database_code().native_error, com::kSqliteConstraint) << variant;
      EXPECT_NE(e.description().find("UNIQUE"), std::string::npos)
          << variant << ": " << e.description();
    }
  }
  db_->Execute("Insert Into t_pa_item (FItemclassID,FNumber,FName)  Values (2,'àbc','z' )");
  EXPECT_EQ(Count("t_pa_item"), 2);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ExactValuesTest,
                         ::testing::Values(::impexp::testing::kEmbedded, kEmbeddedAsWritten,
                                           ::impexp::testing::kSqliteOdbc),
                         ::impexp::testing::BackendName);

}  // namespace
}  // namespace impexp::ado
