// What only the ODBC driver has: its open errors, the servers it refuses, and the
// SQL Server dialect, where every command text reaches the driver exactly as the
// component built it (shown with a fake server name over a real SQLite file, the
// statements that SQLite cannot run answered by a recording stand-in).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "impexp/error.h"
#include "impexp/host_runtime.h"
#include "impexp/pa_imp_exp_update.h"
#include "impexp/service_object.h"
#include "impexp/tovan_dictionary.h"
#include "platform/ado/connection.h"
#include "platform/ado/session.h"
#include "platform/ado/sqlite/shape_key.h"
#include "platform/ado/trace.h"
#include "schema/schema.h"
#include "tests/platform/sqlite/sqlite_test_support.h"
#include "tests/support/odbc_fake_server.h"

namespace impexp::ado::odbc {
namespace {

using Texts = std::vector<std::string>;

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Sets an environment variable for the life of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) saved_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

class OdbcSessionTest : public ::testing::Test {
 protected:
  OdbcSessionTest() : path_(dir_.File("payroll.db")) {
    schema::CreatePayrollDatabase(path_, false);
  }
  std::string ConnectionString() const { return "Driver=SQLite3;Database=" + path_; }

  sqlite::testing::TempDir dir_;
  std::string path_;
};

TEST_F(OdbcSessionTest, OpenErrorsAreOneLineNamingTheDatabaseNeverThePassword) {
  ScopedEnv driver("IMPEXP_ODBC_SQLSERVER_DRIVER", "FreeTDS");
  std::string text_file = dir_.File("notes.txt");
  std::ofstream(text_file) << "this is not a database, just some text that is long enough\n";
  // The code is the first diagnostic record's (FreeTDS: 08S01 and its message number
  // 20009, "server unavailable", before 08001; unixODBC: 01000 for a driver library it
  // cannot load); the SQLite ODBC driver gives HY000 and SQLite's result code (26
  // SQLITE_NOTADB); the driver's own refusals carry no SQLSTATE.
  struct Case {
    std::string connection_string;
    std::vector<std::string> parts;  // each appears in the message
    const char* code;                // DatabaseCode::Text()
  } cases[] = {
      {"Driver=FreeTDS;Server=127.0.0.1;Port=1;Database=x;UID=u;PWD=secret",
       {"Cannot connect to server 127.0.0.1, port 1, database x (driver FreeTDS)", "[08001]"},
       "SQLSTATE 08S01, native 20009"},
      {"Provider=SQLOLEDB;Data Source=127.0.0.1,1;Initial Catalog=x;User ID=u;Password=secret",
       {"Cannot connect to server 127.0.0.1, port 1, database x (driver FreeTDS)"},
       "SQLSTATE 08S01, native 20009"},
      {"Driver=impexp-no-such-driver;Database=x;PWD=secret",
       {"Cannot connect to database x (driver impexp-no-such-driver)", "impexp-no-such-driver"},
       "SQLSTATE 01000"},
      {"DSN=impexp_no_such_dsn;UID=u;PWD=secret",
       {"Cannot connect to data source impexp_no_such_dsn", "[IM002]"},
       "SQLSTATE IM002"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb;Jet OLEDB:Database Password=secret",
       {"\"Microsoft.Jet.OLEDB.4.0\" is not supported"},
       ""},
      {"Database=x;PWD=secret", {"names Driver=SQLite", "PWD=***"}, ""},
      {"Driver=SQLite3;Database=" + dir_.File("missing.db") + ";PWD=secret",
       {dir_.File("missing.db"), "the file does not exist"},
       "SQLite 14"},
      {"Driver=SQLite3;Database=" + text_file + ";PWD=secret",
       {"Cannot open database " + text_file, "file is not a database"},
       "SQLSTATE HY000, native 26"},
      {"Driver=SQLite3;Database=" + path_ + ";LoadExt=",
       {"lacks the impexp extension", "LoadExt=" IMPEXP_SQLITE_EXTENSION},
       "SQLSTATE HY000, native 1"},
  };
  for (const auto& c : cases) {
    try {
      OpenSession(c.connection_string);
      ADD_FAILURE() << "opened " << c.connection_string;
    } catch (const com::Error& e) {
      EXPECT_EQ(e.number(), com::kErrDatabase);
      EXPECT_EQ(e.source(), "impexp.ODBC");
      EXPECT_EQ(e.database_code().origin, com::DatabaseOrigin::kOdbc);
      EXPECT_EQ(e.database_code().Text(), c.code) << e.description();
      for (const std::string& part : c.parts)
        EXPECT_TRUE(Contains(e.description(), part)) << part << " in: " << e.description();
      EXPECT_FALSE(Contains(e.description(), "secret")) << e.description();
      EXPECT_FALSE(Contains(e.description(), "\n")) << e.description();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("missing.db")));
}

TEST_F(OdbcSessionTest, RefusesAServerItDoesNotKnow) {
  ScopedFakeServer fake({"Oracle", nullptr, nullptr});
  try {
    OpenSession(ConnectionString());
    ADD_FAILURE() << "opened";
  } catch (const com::Error& e) {
    EXPECT_TRUE(Contains(e.description(), "its server is \"Oracle\"")) << e.description();
    EXPECT_TRUE(Contains(e.description(), "Microsoft SQL Server")) << e.description();
  }
}

// On SQL Server nothing is split, translated or guarded: one SQLExecDirect per command
// text, texts SQLite would need rewritten included; savepoints are SQL Server's own.
TEST_F(OdbcSessionTest, SqlServerGetsEveryCommandTextAsWritten) {
  Texts sent;
  ScopedFakeServer fake({"Microsoft SQL Server",
                         [&](std::string_view text) {
                           sent.emplace_back(text);
                           return true;
                         },
                         nullptr});
  auto session = OpenSession(ConnectionString());
  EXPECT_EQ(session->ServerName(), "Microsoft SQL Server");
  const Texts texts = {
      "SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED",
      "IF NOT EXISTS (SELECT * From t_pa_TaxPama  WHERE FClsID=1 AND FName=N'个税' ) Insert Into "
      "t_pa_TaxPama (FClsID,FName)  Values (1,N'个税' )",
      "update t_PAItem set FSno=6; select FSno from t_PAItem",
      "alter table t_PANewData add FPA57 nvarchar( 0)  ",
  };
  for (const std::string& text : texts) {
    EXPECT_FALSE(session->Execute(text)->IsOpen());
    EXPECT_EQ(session->RecordsAffected(), 0);
  }
  session->BeginTransaction();
  session->Savepoint("impexp_call_1");
  session->RollbackToSavepoint("impexp_call_1");
  session->ReleaseSavepoint("impexp_call_1");
  session->Commit();
  Texts expected = texts;
  expected.push_back(
      "IF @@TRANCOUNT = 0 BEGIN BEGIN TRANSACTION IF @@TRANCOUNT > 1 COMMIT TRANSACTION END SAVE "
      "TRANSACTION impexp_call_1");
  expected.push_back("ROLLBACK TRANSACTION impexp_call_1");
  EXPECT_EQ(sent, expected);
  EXPECT_THROW(session->Savepoint("x; drop table t_PA_Item"), com::Error);
}

// On SQL Server a column reads by its ODBC type (money by its type name): shown on the
// types the SQLite ODBC driver reports for the schema's columns.
TEST_F(OdbcSessionTest, SqlServerColumnsReadByTheirOdbcTypes) {
  ScopedFakeServer fake({"Microsoft SQL Server", [](std::string_view) { return false; }, nullptr});
  auto session = OpenSession(ConnectionString());
  session->Execute("alter table t_pa_personal add F_103 bit");
  session->Execute(
      "insert into t_pa_Personal (FItemID, FGender, FBirthday, F_103) values (7, '女', "
      "'2024-01-02 03:04:05.678', 1)");
  session->Execute(
      "insert into t_pa_Taxinit (FClsID, FName, FExchangeR, Fbasic) values (3, '个税', 0.25, "
      "1234567.8912)");
  // Without the embedded driver's column rules the file keeps these as written: a money
  // value with more places rounds once, half away from zero.
  session->Execute("alter table t_pa_Taxinit add FMore money");
  session->Execute(
      "insert into t_pa_Taxinit (FClsID, FMore) values (4, 1.00004949), (5, -2.00005), (6, "
      "0.000049)");
  auto more = session->Execute("select FMore from t_pa_Taxinit where FClsID > 3 order by FClsID");
  ASSERT_EQ(more->RecordCount(), 3);
  EXPECT_EQ(more->Value(0, 0), com::Variant(com::Decimal(10000, 4)));
  EXPECT_EQ(more->Value(1, 0), com::Variant(com::Decimal(-20001, 4)));
  EXPECT_EQ(more->Value(2, 0), com::Variant(com::Decimal(0, 4)));
  auto personal =
      session->Execute("select FItemID, FGender, FBirthday, F_103, FHireDate from t_pa_Personal");
  auto tax = session->Execute("select FExchangeR, Fbasic from t_pa_Taxinit where FClsID=3");
  struct Expect {
    com::Variant value;
    DataType type;
  };
  const Expect personal_expected[] = {
      {com::Variant(int64_t{7}), DataType::kInteger},
      {com::Variant("女"), DataType::kVarChar},
      // .678 is stored as SQL Server stores it: to 1/300 s, .677.
      {com::Variant(com::DateTime{2024, 1, 2, 3, 4, 5, 677}), DataType::kDBTimeStamp},
      {com::Variant(true), DataType::kBoolean},
      {com::Variant::Null(), DataType::kDBTimeStamp},
  };
  const Expect tax_expected[] = {
      {com::Variant(0.25), DataType::kDouble},
      {com::Variant(com::Decimal(12345678912, 4)), DataType::kCurrency},
  };
  auto check = [](const Recordset& rs, const auto& expected) {
    ASSERT_EQ(rs.RecordCount(), 1);
    for (size_t i = 0; i < std::size(expected); ++i) {
      EXPECT_EQ(rs.Value(0, i), expected[i].value) << rs.Fields()[i].name;
      EXPECT_EQ(rs.Fields()[i].type, expected[i].type) << rs.Fields()[i].name;
    }
  };
  check(*personal, personal_expected);
  check(*tax, tax_expected);
}

// An import call through the host on a server that reports SQL Server: the texts that
// reach the driver are exactly those the component built, after the host's savepoint.
// Queries run on the file for real; the other texts are answered by the stand-in.
TEST_F(OdbcSessionTest, ImportCallReachesSqlServerAsTheComponentBuiltIt) {
  auto department = [](int cls) {
    tovan::Dictionary row;
    row.SetValue("FClsID", cls);
    row.SetValue("FItemClassID", 2);
    row.SetValue("FNumber", "01");
    row.SetValue("FName", "O'Brien 销售部");
    return row;
  };
  importing::PaImpExpUpdate update;
  {
    host::Runtime runtime;
    ASSERT_TRUE(runtime.Call(host::TransactionAttribute::kRequired, [&] {
      return update.SaveImpDepData(
          "ConnectString={Driver=SQLite;Database=" + path_ + "};Language=CHS", department(1));
    }));
  }
  int64_t id = update.last_outcome().target_id;

  Texts sent;
  ScopedFakeServer fake(
      {"Microsoft SQL Server",
       [&](std::string_view text) {
         sent.emplace_back(text);
         return !(text.size() >= 6 && tovan::FoldCase(text.substr(0, 6)) == "SELECT");
       },
       // The file behind the stand-in is SQLite: N'...' as '...'.
       [](std::string_view text) { return sqlite::Parameterize(text, /*lift=*/false).text; }});
  StatementRecorder recorder;
  host::Runtime runtime;
  runtime.BeginTransaction();
  // The department is there already: the call only adds the membership of class 4.
  EXPECT_FALSE(runtime.Call(host::TransactionAttribute::kRequired, [&] {
    return update.SaveImpDepData("ConnectString={" + ConnectionString() + "};Language=CHS",
                                 department(4));
  }));
  EXPECT_EQ(update.last_outcome().kind, importing::OutcomeKind::kAlreadyPresent)
      << update.last_outcome().message;
  EXPECT_EQ(update.last_outcome().target_id, id);
  runtime.Commit();

  const std::string membership =
      "IF Not Exists ( Select * From t_PA_ItemClsV Where FclsID =4 AND FItemClassID=2 AND "
      "FitemID=" +
      std::to_string(id) +
      ") INSERT INTO t_PA_ItemClsV (FClsID,FItemClassID,FitemID)  VALUES (4, 2 ," +
      std::to_string(id) + ")";
  EXPECT_EQ(recorder.statements(),
            (Texts{"SET TRANSACTION ISOLATION LEVEL READ COMMITTED",
                   "Select * From t_PA_Item Where FitemClassId =2 AND Fnumber=N'01'", membership}));
  Texts expected = {
      "IF @@TRANCOUNT = 0 BEGIN BEGIN TRANSACTION IF @@TRANCOUNT > 1 COMMIT TRANSACTION END SAVE "
      "TRANSACTION impexp_call_1"};
  expected.insert(expected.end(), recorder.statements().begin(), recorder.statements().end());
  EXPECT_EQ(sent, expected);
}

}  // namespace
}  // namespace impexp::ado::odbc
