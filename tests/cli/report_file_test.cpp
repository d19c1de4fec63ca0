// The reports of the transfer verbs with keys a report cannot show as they are: bytes
// that are not UTF-8 (carried byte for byte by the transfer) and texts a spreadsheet
// would run as formulas. The run keeps its rows and the report is written whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"

namespace impexp::cli {
namespace {

namespace fs = std::filesystem;
using impexp::testing::RunImpexp;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A payroll database file opened with the driver's collations loaded; null on failure.
sqlite3* Open(const fs::path& db) {
  sqlite3* handle = nullptr;
  char* error = nullptr;
  if (sqlite3_open(db.c_str(), &handle) != SQLITE_OK ||
      sqlite3_enable_load_extension(handle, 1) != SQLITE_OK ||
      sqlite3_load_extension(handle, IMPEXP_SQLITE_EXTENSION, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << db << ": " << (error ? error : sqlite3_errmsg(handle));
    sqlite3_free(error);
    sqlite3_close(handle);
    return nullptr;
  }
  return handle;
}

void Execute(const fs::path& db, const std::string& sql) {
  sqlite3* handle = Open(db);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "") << "\n"
      << sql;
  sqlite3_free(error);
  sqlite3_close(handle);
}

// The single number `sql` selects; -1 when it cannot be read.
int64_t CountOf(const fs::path& db, const std::string& sql) {
  sqlite3* handle = Open(db);
  sqlite3_stmt* statement = nullptr;
  int64_t count = -1;
  if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    count = sqlite3_column_int64(statement, 0);
  else
    ADD_FAILURE() << sqlite3_errmsg(handle);
  sqlite3_finalize(statement);
  sqlite3_close(handle);
  return count;
}

class ReportFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path();
    ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "8", "-q"}).status, 0);
    ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
    // Five employees of class 1 get keys that a report cannot write as they stand.
    const char* keys[] = {"X'4B31FF32'", "'=1+2'", "'+41'", "'-7'", "'@SUM(A1)'"};
    for (size_t i = 0; i < std::size(keys); ++i)
      Execute(Path("source.db"),
              "update t_PA_Item set FNumber = CAST(" + std::string(keys[i]) +
                  " AS TEXT) where FItemID = (select a.FItemID from t_PA_Item a join "
                  "t_PA_ItemClsv v on a.FItemID = v.FItemID and a.FItemClassID = v.FItemClassID "
                  "where a.FItemClassID = 3 and v.FClsID = 1 order by a.FItemID limit 1 offset " +
                  std::to_string(i) + ")");
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  impexp::testing::TempFolder folder_;
  fs::path dir_;
};

TEST_F(ReportFileTest, AJsonReportEscapesBytesThatAreNotUtf8AndIsNeverLeftEmpty) {
  // An earlier report at the name stays whole until the new one replaces it.
  std::ofstream(Path("r.json")) << "{\"earlier\": true}\n";
  auto run = RunImpexp({"transfer", "--from", Path("source.db"), "--to", Path("target.db"),
                        "--class", "1", "-q", "--report", Path("r.json")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string text = Slurp(Path("r.json"));
  nlohmann::json report = nlohmann::json::parse(text, nullptr, false);
  ASSERT_TRUE(report.is_object()) << text.substr(0, 300);
  bool escaped = false;
  for (const auto& row : report["rows"]) escaped |= row["key"] == "K1\\xFF2";
  EXPECT_TRUE(escaped) << "no row with the key K1\\xFF2";
  // The row went in with its bytes as they were.
  EXPECT_EQ(CountOf(Path("target.db"),
                    "select count(*) from t_PA_Item where FItemClassID = 3 "
                    "and CAST(FNumber AS BLOB) = X'4B31FF32'"),
            1);
  // Nothing is left beside it.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}

TEST_F(ReportFileTest, CsvCellsThatASpreadsheetWouldRunAsFormulasStartWithAnApostrophe) {
  auto run = RunImpexp({"transfer", "--from", Path("source.db"), "--to", Path("target.db"),
                        "--class", "1", "-q", "--report", Path("r.csv")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string csv = Slurp(Path("r.csv"));
  for (const char* cell : {",'=1+2,", ",'+41,", ",'-7,", ",'@SUM(A1),"})
    EXPECT_NE(csv.find(cell), std::string::npos) << cell << "\n" << csv;
  // The CSV keeps the bytes as they are.
  EXPECT_NE(csv.find(",K1\xFF"
                     "2,"),
            std::string::npos);
  for (const char* bare : {",=1+2,", ",+41,", ",-7,", ",@SUM(A1),"})
    EXPECT_EQ(csv.find(bare), std::string::npos) << bare;
}

TEST_F(ReportFileTest, ACsvReportNamesItsRowsAndStartsWithAByteOrderMarkOnRequest) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string header =
      "kind,source_id,key,target_id,result,reason,differences,warnings,code,name,"
      "parent_brought_along\n";
  for (bool with_bom : {false, true}) {
    ASSERT_EQ(RunImpexp({"init", Path("target.db"), "--force"}).status, 0);
    std::vector<std::string> args{
        "transfer", "--from", Path("source.db"), "--to",       Path("target.db"), "--class",
        "1",        "-q",     "--report",        Path("r.csv")};
    if (with_bom) args.push_back("--bom");
    auto run = RunImpexp(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string csv = Slurp(Path("r.csv"));
    EXPECT_EQ(csv.substr(0, header.size() + (with_bom ? 3 : 0)),
              (with_bom ? bom : std::string()) + header);
    // A department's name stands beside its number, as the source holds it.
    sqlite3* source = Open(Path("source.db"));
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(source,
                                 "select a.FNumber, a.FName from t_PA_Item a join t_PA_ItemClsV v "
                                 "on v.FItemID = a.FItemID and v.FItemClassID = 2 where "
                                 "a.FItemClassID = 2 and v.FClsID = 1 order by a.FItemID limit 1",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    std::string number = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
    sqlite3_finalize(statement);
    sqlite3_close(source);
    EXPECT_THAT(csv, ::testing::ContainsRegex("\ndepartment,[0-9]+," + number +
                                              ",[0-9]+,created,,,,," + name + ",\n"))
        << csv.substr(0, 2000);
  }
}

TEST_F(ReportFileTest, AReportNameWithAnotherExtensionIsRefusedBeforeAnythingIsWritten) {
  for (const char* name : {"r.xlsx", "r.txt", "report.JSON.bak"}) {
    auto run = RunImpexp({"transfer", "--from", Path("source.db"), "--to", Path("target.db"),
                          "--class", "1", "-q", "--report", Path(name)});
    EXPECT_EQ(run.status, 2) << name << ": " << run.err;
    EXPECT_THAT(run.err,
                ::testing::HasSubstr("a report is a CSV file (.csv) or a JSON file (.json)"))
        << name;
    EXPECT_FALSE(fs::exists(Path(name))) << name;
    EXPECT_EQ(CountOf(Path("target.db"), "select count(*) from t_PA_Item"), 0) << name;
  }
  // Letter case does not matter, and a name without an extension stays a CSV report.
  for (const char* name : {"R.JSON", "report"}) {
    auto run = RunImpexp({"transfer", "--from", Path("source.db"), "--to", Path("target.db"),
                          "--class", "1", "--dep", "-q", "--report", Path(name)});
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_EQ(Slurp(Path(name)).front(), std::string(name) == "R.JSON" ? '{' : 'k') << name;
  }
}

}  // namespace
}  // namespace impexp::cli
