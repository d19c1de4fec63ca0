// The page's routes as functions of their request JSON, called directly (no HTTP): what
// each answers on a small sample, and how each refuses what it must refuse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "impexp/exporting_sections.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"
#include "web/api.h"

namespace fs = std::filesystem;
using impexp::testing::RunImpexp;
using nlohmann::json;

namespace impexp::web {
namespace {

// Passed to the sample generator as --employees when the suite starts.
constexpr int kEmployees = 40;

// The request form that names a file in the data folder.
json File(const std::string& name) { return {{"kind", "file"}, {"name", name}}; }

// The sample source is generated once per suite. Each test gets a fresh data folder with a copy of
// it, a new target made by init and a new context.
class ApiRoutesTest : public ::testing::Test {
 protected:
  // base_ points into folder_ and is valid only while folder_ lives.
  static void SetUpTestSuite() {
    folder_ = std::make_unique<impexp::testing::TempFolder>();
    base_ = &folder_->path();
    // A nonzero exit status from the sample command fails the suite setup.
    ASSERT_EQ(RunImpexp({"sample", (*base_ / "source.db").string(), "--employees",
                         std::to_string(kEmployees), "-q"})
                  .status,
              0);
  }
  // base_ is cleared before the folder is destroyed, so no pointer into it remains.
  static void TearDownTestSuite() {
    base_ = nullptr;
    folder_.reset();
  }

  // The whole folder is wiped first, so files written by an earlier test (exports, uploads, new
  // databases) are gone.
  void SetUp() override {
    fs::remove_all(Data());
    fs::create_directories(Data());
    fs::copy_file(*base_ / "source.db", Data() / "source.db");
    ASSERT_EQ(RunImpexp({"init", (Data() / "target.db").string()}).status, 0);
    // A new context rooted at the data folder for every test.
    context_.reset(new ApiContext{Places(Data().string(), ""), {}, 0});
  }

  static fs::path Data() { return *base_ / "data"; }

  // The employees of `payroll_class` as the classes of `place` count them; -1 when the
  // place does not hold the class.
  int64_t EmployeesOf(const json& place, int32_t payroll_class) {
    // Scans the listed classes for payroll_class. A non-200 answer is reported but the scan still
    // runs over its body.
    ApiReply classes = ListClasses(*context_, place);
    EXPECT_EQ(classes.status, 200) << classes.body.dump();
    for (const auto& c : classes.body["classes"])
      if (c["class"] == payroll_class) return c["employees"].get<int64_t>();
    return -1;
  }

  // The job's status once it ended.
  json Finished(const std::string& id) {
    // Polls up to 1200 times at 50 ms, about a minute. An empty object comes back if the job never
    // ends, which fails the callers' phase checks.
    for (int i = 0; i < 1200; ++i) {
      ApiReply status = JobStatus(*context_, {{"job", id}});
      if (status.body["phase"] == "done" || status.body["phase"] == "failed") return status.body;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }

  static std::unique_ptr<impexp::testing::TempFolder> folder_;
  static const fs::path* base_;
  std::unique_ptr<ApiContext> context_;
};

std::unique_ptr<impexp::testing::TempFolder> ApiRoutesTest::folder_;
const fs::path* ApiRoutesTest::base_ = nullptr;

// Keeps only the reply of JobReport so it fits the Route signature of the table below.
ApiReply ReportReply(ApiContext& context, const json& request) {
  return JobReport(context, request).reply;
}

TEST_F(ApiRoutesTest, EachRouteRefusesWhatItMustWithItsStatusAndMessage) {
  using Route = ApiReply (*)(ApiContext&, const json&);
  struct Case {
    const char* what;
    Route route;
    json request;
    int status;
    const char* message;  // a part of the error
  };
  // The xml report case names an unknown job yet expects 400, so the format is checked before the
  // job is looked up.
  const Case cases[] = {
      {"a database without a name", CreateDatabase, {{"name", "  "}}, 400, "give the new"},
      {"a database named by a number", CreateDatabase, {{"name", 7}}, 400, "\"name\" must be"},
      {"classes of a file the folder lacks", ListClasses, File("none.db"), 404, "none.db"},
      {"a job of no mode", StartJob, {{"mode", "go"}}, 400, "\"mode\" is"},
      {"a job without a class",
       StartJob,
       {{"mode", "preview"}, {"source", File("source.db")}, {"target", File("target.db")}},
       400,
       "choose a payroll class"},
      {"an unknown job", JobStatus, {{"job", "job999"}}, 404, "job999"},
      {"rows of an unknown job", JobRows, {{"job", "job999"}}, 404, "job999"},
      {"cancelling an unknown job", CancelJob, {{"job", "job999"}}, 404, "job999"},
      {"the report of an unknown job",
       ReportReply,
       {{"job", "job999"}, {"format", "csv"}},
       404,
       "job999"},
      {"a report in no format",
       ReportReply,
       {{"job", "job999"}, {"format", "xml"}},
       400,
       "\"format\" is"},
      {"verify of a class the source lacks",
       VerifyClass,
       {{"source", File("source.db")}, {"target", File("target.db")}, {"class", 7}},
       422,
       "holds no payroll class 7"},
      {"verify of an unknown section",
       VerifyClass,
       {{"source", File("source.db")},
        {"target", File("target.db")},
        {"class", 1},
        {"sections", {"dep", "nope"}}},
       400,
       "unknown section \"nope\""},
      {"export of a class the source lacks",
       ExportClass,
       {{"source", File("source.db")}, {"class", 7}, {"name", "x"}},
       422,
       "holds no payroll class 7"},
      {"export of no class", ExportClass, {{"source", File("source.db")}}, 400, "choose a payroll"},
  };
  // value("error", "") yields an empty string when no error is given, and finding a non-empty
  // message in it fails.
  for (const Case& c : cases) {
    ApiReply reply = c.route(*context_, c.request);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.dump();
    EXPECT_NE(reply.body.value("error", "").find(c.message), std::string::npos)
        << c.what << ": " << reply.body.dump();
  }
  // Refused exports leave nothing behind.
  EXPECT_FALSE(fs::exists(Data() / "x.json"));
}

// A run or preview is refused before its job starts when the target is the source, or
// when another program holds the target's write lock.
TEST_F(ApiRoutesTest, AJobIsRefusedForTheSourceAsTargetAndForATargetInUse) {
  // Source and target name the same file.
  json job = {{"mode", "run"}, {"source", File("source.db")}, {"target", File("source.db")},
              {"class", 1}};
  ApiReply same = StartJob(*context_, job);
  EXPECT_EQ(same.status, 422) << same.body.dump();
  EXPECT_NE(same.body.value("error", "").find("are the same database; nothing was written"),
            std::string::npos)
      << same.body.dump();

  // A second connection that holds target.db's write lock through BEGIN IMMEDIATE for the two
  // attempts below.
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open((Data() / "target.db").c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  job["target"] = File("target.db");
  // A run and a preview are both refused while the lock is held. The error code is SQLite's busy
  // code, 5.
  for (const char* mode : {"run", "preview"}) {
    job["mode"] = mode;
    ApiReply locked = StartJob(*context_, job);
    EXPECT_EQ(locked.status, 422) << locked.body.dump();
    EXPECT_EQ(locked.body.value("error", ""),
              "target.db is in use by another process; nothing was written");
    EXPECT_EQ(locked.body.value("error_code", ""), "SQLite 5");
  }
  // Releases the lock and closes the holder.
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  // Refused starts leave no job behind, and the target gained no class 1.
  EXPECT_TRUE(ListJobs(*context_, json::object()).body["jobs"].empty());
  EXPECT_EQ(EmployeesOf(File("target.db"), 1), -1);
}

// A run from the source into the empty target, its rows and reports, then verify of
// the two: every route of a run, answered as the page reads it.
TEST_F(ApiRoutesTest, ARunItsRowsAndReportsAndVerifyAgree) {
  // The data folder holds just the two databases set up for the test.
  ApiReply places = ListPlaces(*context_, json::object());
  ASSERT_EQ(places.status, 200) << places.body.dump();
  std::set<std::string> files;
  for (const auto& f : places.body["files"]) files.insert(f["name"].get<std::string>());
  EXPECT_EQ(files, (std::set<std::string>{"source.db", "target.db"}));

  const int64_t employees_of_1 = EmployeesOf(File("source.db"), 1);
  ASSERT_GT(employees_of_1, 0);

  ApiReply started = StartJob(*context_, {{"mode", "run"},
                                          {"source", File("source.db")},
                                          {"target", File("target.db")},
                                          {"class", 1}});
  ASSERT_EQ(started.status, 200) << started.body.dump();
  std::string id = started.body["id"];
  json done = Finished(id);
  ASSERT_EQ(done["phase"], "done") << done.dump();

  // limit is passed as a string. matching counts every employee row, while rows is capped at 5.
  ApiReply employees = JobRows(*context_, {{"job", id}, {"kind", "employee"}, {"limit", "5"}});
  ASSERT_EQ(employees.status, 200) << employees.body.dump();
  EXPECT_EQ(employees.body["matching"], employees_of_1);
  EXPECT_EQ(employees.body["rows"].size(), 5u);
  for (const auto& row : employees.body["rows"]) EXPECT_EQ(row["outcome"], "created");
  // A non-numeric offset is refused with 400.
  EXPECT_EQ(JobRows(*context_, {{"job", id}, {"offset", "x"}}).status, 400);

  ApiDownload csv = JobReport(*context_, {{"job", id}, {"format", "csv"}});
  ASSERT_EQ(csv.reply.status, 200) << csv.reply.body.dump();
  // Always with a byte-order mark, so that a spreadsheet reads the names as UTF-8.
  EXPECT_TRUE(csv.text.starts_with("\xEF\xBB\xBFkind,source_id,key,")) << csv.text.substr(0, 80);
  // Named by what it is of: source, target, class and the day.
  EXPECT_TRUE(std::regex_match(csv.file_name,
                               std::regex(R"(impexp-source-target-1-\d{4}-\d\d-\d\d\.csv)")))
      << csv.file_name;
  ApiDownload report = JobReport(*context_, {{"job", id}, {"format", "json"}});
  ASSERT_EQ(report.reply.status, 200);
  // The JSON report lists as many rows as the summary's total.
  EXPECT_EQ(json::parse(report.text)["rows"].size(), done["summary"]["total"]["rows"]);

  ApiReply jobs = ListJobs(*context_, json::object());
  ASSERT_EQ(jobs.body["jobs"].size(), 1u);
  EXPECT_EQ(jobs.body["jobs"][0]["id"], id);
  // Cancelling a finished job leaves its phase at done.
  EXPECT_EQ(CancelJob(*context_, {{"job", id}}).body["phase"], "done");

  ApiReply verified = VerifyClass(
      *context_, {{"source", File("source.db")}, {"target", File("target.db")}, {"class", 1}});
  ASSERT_EQ(verified.status, 200) << verified.body.dump();
  EXPECT_EQ(verified.body["agrees"], true) << verified.body.dump();
  // More rows are compared than there are employees, since departments, banks and other rows count
  // too.
  EXPECT_GT(verified.body["rows_compared"], employees_of_1);
}

// Each section the page names reaches the export as its request key: the transfer file
// written holds that section only, and the classes of the file say so.
TEST_F(ApiRoutesTest, EachSectionThePageNamesIsExportedUnderItsRequestKey) {
  // A request uses each section's page_name, and the written file must list only that section's
  // key.
  for (const exporting::SectionInfo& section : exporting::kSections) {
    std::string name = std::string("only-") + section.page_name + ".json";
    ApiReply exported = ExportClass(*context_, {{"source", File("source.db")},
                                                {"class", 1},
                                                {"sections", {section.page_name}},
                                                {"name", name}});
    ASSERT_EQ(exported.status, 200) << section.page_name << ": " << exported.body.dump();
    EXPECT_EQ(exported.body["name"], name);
    ApiReply classes = ListClasses(*context_, {{"kind", "transfer"}, {"name", name}});
    ASSERT_EQ(classes.status, 200) << classes.body.dump();
    EXPECT_EQ(classes.body["transfer_file"]["sections"], json::array({section.key}))
        << section.page_name;
  }
}

// The name fresh gets .db added. Asking again with fresh.db then hits the same file and answers
// 409.
TEST_F(ApiRoutesTest, ANewDatabaseAndAnUploadLandInTheFolder) {
  ApiReply made = CreateDatabase(*context_, {{"name", "fresh"}});
  ASSERT_EQ(made.status, 200) << made.body.dump();
  EXPECT_EQ(made.body["name"], "fresh.db");
  ApiReply classes = ListClasses(*context_, File("fresh.db"));
  ASSERT_EQ(classes.status, 200) << classes.body.dump();
  EXPECT_TRUE(classes.body["classes"].empty()) << classes.body.dump();
  EXPECT_EQ(CreateDatabase(*context_, {{"name", "fresh.db"}}).status, 409);

  // Export under the name c1, written as c1.json.
  ASSERT_EQ(
      ExportClass(*context_, {{"source", File("source.db")}, {"class", 1}, {"name", "c1"}}).status,
      200);
  // The transfer file must report as many class 1 employees as the source.
  EXPECT_EQ(EmployeesOf({{"kind", "transfer"}, {"name", "c1.json"}}, 1),
            EmployeesOf(File("source.db"), 1));
  struct Upload {
    std::string bytes_of, name;
    int status;
  };
  // Order matters: the last upload reuses the name the first one took.
  const Upload uploads[] = {
      {"c1.json", "copy.json", 200},  // a transfer file
      {"source.db", "db.json", 422},  // a database is no transfer file
      {"c1.json", "copy.txt", 400},   // the name of a transfer file ends in .json
      {"c1.json", "copy.json", 409},  // the name is taken by now
  };
  for (const Upload& u : uploads) {
    // The test opens and closes the descriptor itself. The route only reads from it.
    int fd = ::open((Data() / u.bytes_of).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ApiReply reply = UploadTransferFile(*context_, {{"name", u.name}}, fd);
    ::close(fd);
    EXPECT_EQ(reply.status, u.status) << u.bytes_of << " as " << u.name << ": " << reply.body;
  }
  // The accepted upload must match the exported file byte for byte.
  std::ifstream copy(Data() / "copy.json", std::ios::binary), original(Data() / "c1.json");
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(copy), {},
                         std::istreambuf_iterator<char>(original), {}));
  // The refused database upload left no file behind.
  EXPECT_FALSE(fs::exists(Data() / "db.json"));
}

}  // namespace
}  // namespace impexp::web
