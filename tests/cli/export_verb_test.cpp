// The export verb and the call verb's printing of a list, through the built command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "impexp/transfer_file.h"
#include "platform/ado/connection.h"
#include "tests/component/export/export_test_database.h"
#include "tests/support/run_cli.h"
#include "tests/transfer/same_values.h"

namespace impexp::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Result = impexp::testing::CliResult;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Result RunImpexp(const std::vector<std::string>& args, const std::filesystem::path&) {
  return impexp::testing::RunImpexp(args);
}

// Splits on '\n'. A final line without a newline is kept, and a trailing newline adds no empty
// line: "a\nb\n" gives a and b.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Keys in the order Entries yields them. ElementsAre compares them in that order.
std::vector<std::string> Keys(const tovan::Dictionary& d) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : d.Entries()) keys.push_back(key);
  return keys;
}

// Each test constructs its own ExportTestDatabase, so no test sees another test's files or
// changes.
class ExportVerbTest : public ::testing::Test {
 protected:
  // Output files go in the test database's folder.
  std::string Output(const char* name) const { return (db_.dir() / name).string(); }
  // Every item of the source, to see that a refused export changed nothing.
  std::vector<std::string> Items() const {
    // Opens a fresh connection on each call, so it reads what the refused runs left in the file.
    auto connection = ado::Connection::Open(db_.connect_string());
    auto rs =
        connection->Execute("select FItemID, FName, FIsDelete from t_PA_Item order by FItemID");
    std::vector<std::string> rows;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
      rows.push_back(rs->Field("FItemID").TextForm() + " " + rs->Field("FName").TextForm() + " " +
                     rs->Field("FIsDelete").TextForm());
    return rows;
  }

  testing::ExportTestDatabase db_;
};

TEST_F(ExportVerbTest, WritesTheRequestedSectionsAndCountsThem) {
  // The employee filter drops E002, so one employee remains while both departments go out. The
  // property section ItemPropDesc is written and counted even though only --dep and --emp were
  // asked for.
  Result r = RunImpexp({"export", "--from", db_.path(), "--class", "1", "--dep", "--emp",
                        "--emp-filter", "a.FNumber <> 'E002'", "-o", Output("dep.json")},
                       db_.dir());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(Lines(r.out),
              ElementsAre("property                                   7 rows",
                          "department                                 2 rows",
                          "department (details)                       2 rows",
                          "employee                                   1 row",
                          "employee (details)                         1 row",
                          "exported class 1 from " + db_.path() + " to " + Output("dep.json")));
  transfer::TransferFile file = transfer::ReadTransferFile(Output("dep.json"));
  // Sections keep a fixed order, with each section's item table before its details table.
  EXPECT_THAT(Keys(*file.list), ElementsAre("ItemPropDesc", "DepItem", "Dep", "EmpItem", "Emp"));
  EXPECT_EQ(file.origin.payroll_class, 1);
  EXPECT_THAT(file.origin.sections, ElementsAre("Dep", "Emp"));
  // The file's origin records the class, the sections asked for and the employee filter text.
  EXPECT_EQ(file.origin.emp_filter, "a.FNumber <> 'E002'");
  // Where the data came from stays out of the file.
  EXPECT_THAT(Slurp(Output("dep.json")), ::testing::Not(HasSubstr("source.db")));

  // No section named: all of them.
  r = RunImpexp({"export", "--from", db_.path(), "--class", "1", "-o", Output("all.json")},
                db_.dir());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(Keys(*transfer::ReadTransferFile(Output("all.json")).list),
              ElementsAre("ItemPropDesc", "DepItem", "Dep", "EmpItem", "Emp", "BankItem", "Bank",
                          "PaItem", "Formula", "Zero", "TaxInit", "TaxPama", "TaxPamaRef",
                          "TaxPaItem", "TaxPaItemRef", "ItemRef", "ItemRefType"));
}

// A character position counts from 1. In "1=1; delete from t_PA_Item" the ';' is the fourth
// character, and in "1=1 delete ..." DELETE starts at the fifth.
TEST_F(ExportVerbTest, ARefusedFilterChangesNothingAndSaysWhy) {
  const std::vector<std::string> before = Items();
  const struct {
    const char* filter;
    const char* reason;
  } cases[] = {
      {"1=1; delete from t_PA_Item", "a statement separator ';' at character 4"},
      {"1=1 delete from t_PA_Item",
       "the word DELETE at character 5, which starts a statement of its own"},
      {"load_extension('./x.so') is null",
       "the function LOAD_EXTENSION at character 1, which is not one a filter may call"},
      {"1=1 -- rest", "a comment '--' at character 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    Result r = RunImpexp({"export", "--from", db_.path(), "--class", "1", "--dep", "--dep-filter",
                          c.filter, "-o", Output("refused.json")},
                         db_.dir());
    // A refused filter gives status 1, nothing on stdout, exactly one stderr line and no output
    // file.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(Lines(r.err),
                ElementsAre(std::string("impexp: error: DepFilter refused: it holds ") + c.reason +
                            "; a filter must be a single condition"));
    EXPECT_FALSE(std::filesystem::exists(Output("refused.json")));
  }
  // The items of the source must read back exactly as before the refused runs.
  EXPECT_EQ(Items(), before);
}

// A double-quoted name is a column, as under SQL Server's QUOTED_IDENTIFIER ON
// (https://learn.microsoft.com/en-us/sql/t-sql/statements/set-quoted-identifier-transact-sql):
// misspelt, the filter fails instead of comparing a text and exporting nothing.
TEST_F(ExportVerbTest, AMisspeltDoubleQuotedColumnFailsTheFilter) {
  // The misspelt quoted name must fail with the column-name error, and the error ends with its SQL
  // Server error number in brackets. The correctly spelt name then exports both departments.
  Result r = RunImpexp({"export", "--from", db_.path(), "--class", "1", "--dep", "--dep-filter",
                        "\"FNumbr\" like '01%'", "-o", Output("misspelt.json")},
                       db_.dir());
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_THAT(r.err, HasSubstr("Invalid column name 'FNumbr'."));
  EXPECT_THAT(r.err, ::testing::EndsWith(" [SQL Server 207]\n"));
  r = RunImpexp({"export", "--from", db_.path(), "--class", "1", "--dep", "--dep-filter",
                 "\"FNumber\" is not null", "-o", Output("quoted.json")},
                db_.dir());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(Lines(r.out), ::testing::Contains("department (details)                       2 rows"));
}

TEST_F(ExportVerbTest, ADictNumberBeyond64BitsIsRefusedNotWrapped) {
  // The first value is too large for the --dict parser, which refuses it with usage status 2
  // before any call.
  Result r = RunImpexp({"call", "PaImpExpUpdate.SaveImpDepData", "--db", db_.path(), "--dict",
                        R"({"FClsID":1,"FItemClassID":2,"FNumber":"X9","FName":"x",)"
                        R"("Flevel":18446744073709551615})"},
                       db_.dir());
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_THAT(r.err, HasSubstr("--dict value of Flevel is outside the range of a whole number: "
                               "18446744073709551615"));
  r = RunImpexp({"call", "PaImpExpUpdate.SaveImpDepData", "--db", db_.path(), "--dict",
                 R"({"FClsID":1,"FItemClassID":2,"FNumber":"X9","FName":"x","Flevel":4294967296})"},
                db_.dir());
  // The second value is read as a whole number, but the call reports it outside Flevel's column
  // range on stdout. The status of this run is not checked.
  EXPECT_THAT(r.out, HasSubstr("value of Flevel is outside the range of its column: '4294967296'"));
}

// An IN list as long as a filter's may be: its statement keeps that many literals in its
// text rather than binding them, and selects what the list names; one value more is
// refused before anything is read.
TEST_F(ExportVerbTest, AnInListUpToItsCapSelectsWhatItNames) {
  // filter(n) builds an IN list of n values: E002 first, then X1 to X(n-1). For example, filter(3)
  // gives "a.FNumber in ('E002', 'X1', 'X2')".
  auto filter = [](size_t values) {
    std::string list = "a.FNumber in ('E002'";
    for (size_t i = 1; i < values; ++i) list += ", 'X" + std::to_string(i) + "'";
    return list + ")";
  };
  Result r = RunImpexp({"export", "--from", db_.path(), "--class", "1", "--emp", "--emp-filter",
                        filter(1000), "-o", Output("in.json")},
                       db_.dir());
  // A list of 1000 values is accepted and selects only E002.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(Lines(r.out), ::testing::Contains("employee                                   1 row"));
  transfer::TransferFile file = transfer::ReadTransferFile(Output("in.json"));
  auto emp = file.list->GetValue("EmpItem").AsObjectOf<ado::Recordset>();
  ASSERT_EQ(emp->RecordCount(), 1);
  EXPECT_EQ(emp->Value(0, *emp->FindField("FNumber")).TextForm(), "E002");

  r = RunImpexp({"export", "--from", db_.path(), "--class", "1", "--emp", "--emp-filter",
                 filter(1001), "-o", Output("in-refused.json")},
                db_.dir());
  EXPECT_EQ(r.status, 1);
  // Character 14 is the IN list's opening parenthesis: "a.FNumber in (" puts a at 1, FNumber at 3
  // to 9, a space at 10, in at 11 and 12, a space at 13, and the parenthesis at 14.
  EXPECT_THAT(r.err, HasSubstr("EmpFilter refused: it holds an IN list at character 14 with more "
                               "than 1000 values (put the values in a table"));
  EXPECT_FALSE(std::filesystem::exists(Output("in-refused.json")));
}

TEST_F(ExportVerbTest, AFilterNeedsItsSection) {
  Result r = RunImpexp({"export", "--from", db_.path(), "--class", "1", "--emp", "--dep-filter",
                        "a.FLevel = 1", "-o", Output("x.json")},
                       db_.dir());
  // A filter for a section that was not requested is a usage error, status 2.
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("--dep-filter needs --dep"));
}

TEST_F(ExportVerbTest, CallPrintsAListInTheFormOfTheTransferFile) {
  Result r = RunImpexp(
      {"call", "PaImpExpInfo.GetList", "--db", db_.path(), "--dict", R"({"ClsID":1,"Dep":true})"},
      db_.dir());
  ASSERT_EQ(r.status, 0) << r.err;
  // Parsed as ordered_json so that member order is kept as printed.
  nlohmann::ordered_json printed = nlohmann::ordered_json::parse(r.out);
  ASSERT_TRUE(printed.contains("result"));
  EXPECT_EQ(printed["result"]["format"], "impexp-transfer");
  EXPECT_EQ(printed["result"]["origin"]["sections"], nlohmann::ordered_json::array({"Dep"}));

  // The "result" member reads back as a transfer file with the values of the export.
  std::istringstream in(printed["result"].dump());
  // The "result" member is read back as a transfer file, under the name "stdout".
  transfer::TransferFile printed_list = transfer::ReadTransfer(in, "stdout");
  Result exported =
      RunImpexp({"export", "--from", db_.path(), "--class", "1", "--dep", "-o", Output("dep.json")},
                db_.dir());
  ASSERT_EQ(exported.status, 0) << exported.err;
  // The printed list must hold the same values as the export of the same class and section.
  transfer::ExpectSameList(*transfer::ReadTransferFile(Output("dep.json")).list,
                           *printed_list.list);
}

}  // namespace
}  // namespace impexp::cli
