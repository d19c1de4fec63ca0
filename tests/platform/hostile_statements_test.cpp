// Statement texts that try to do more than the caller meant, on every driver: loading a
// shared library from SQL, and a second statement hidden behind quoting that the batch
// splitter and SQLite could read differently.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "impexp/error.h"
#include "platform/ado/session.h"
#include "schema/schema.h"
#include "tests/platform/sqlite/sqlite_test_support.h"
#include "tests/support/backends.h"

namespace impexp::ado {
namespace {

using impexp::testing::Backend;
using sqlite::testing::TempDir;

class HostileStatementsTest : public ::testing::TestWithParam<Backend> {
 protected:
  HostileStatementsTest() : path_(dir_.File("payroll.db")), marker_(dir_.File("loaded")) {
    schema::CreatePayrollDatabase(path_, false);
    setenv("IMPEXP_TEST_MARKER", marker_.c_str(), 1);
    db_ = OpenSession(GetParam().connection_string(path_));
  }
  ~HostileStatementsTest() override { unsetenv("IMPEXP_TEST_MARKER"); }

  // The description of the error `sql` fails with; fails the test when it succeeds.
  std::string Refusal(std::string_view sql) {
    try {
      db_->Execute(sql);
    } catch (const com::Error& e) {
      return e.description();
    }
    ADD_FAILURE() << "accepted: " << sql;
    return {};
  }

  TempDir dir_;
  std::string path_;
  std::string marker_;
  std::unique_ptr<Session> db_;
};

TEST_P(HostileStatementsTest, NoStatementLoadsASharedLibrary) {
  const std::string library = IMPEXP_TEST_MARKER_EXTENSION;
  // The driver's front-end knows no such function (SQL Server's Msg 195) and runs nothing.
  const std::string refusal = "'load_extension' is not a recognized built-in function name.";
  for (const std::string& sql :
       {"select load_extension('" + library + "')",
        "Select 1 Where 1 = 1 AND (load_extension('" + library + "') is null)"}) {
    SCOPED_TRACE(sql);
    EXPECT_NE(Refusal(sql).find(refusal), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(marker_));
  }
  // The connection still works, and still refuses.
  EXPECT_EQ(sqlite::testing::CountRows(*db_, "t_PA_Item"), 0);
  EXPECT_NE(Refusal("select load_extension('" + library + "')").find(refusal), std::string::npos);
}

TEST_P(HostileStatementsTest, ATextWithASecondStatementIsRefusedNotCut) {
  // SQLite reads "begin" as an alias and would prepare the select alone. The insert must
  // neither run nor vanish: the text is refused.
  const std::string sql =
      "select begin.FTypeID from t_PA_ItemRefType begin; insert into t_PA_ItemRefType "
      "(FTypeID, FName, FUnFisplay) values (93, 'z', 0)";
  // The driver reads the text as T-SQL, where BEGIN is a reserved word.
  EXPECT_NE(Refusal(sql).find("Incorrect syntax near the keyword 'begin'"), std::string::npos);
  EXPECT_EQ(sqlite::testing::CountRows(*db_, "t_PA_ItemRefType where FTypeID = 93"), 0);
}

IMPEXP_INSTANTIATE_FOR_EVERY_DRIVER(HostileStatementsTest);

}  // namespace
}  // namespace impexp::ado
