// The page's server under hostile use, in this process on a free loopback port: files
// land only where the folder says and never through a link, the Host header is checked,
// a connection is named by its name only, classes are checked as the command checks them.
#include "web/server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/support/http_probe.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using impexp::testing::HttpReply;
using impexp::testing::HttpRequest;
using impexp::testing::RunImpexp;
using impexp::testing::SendHttp;
using nlohmann::json;

namespace impexp::web {
namespace {

constexpr char kToken[] = "0123456789abcdef0123456789abcdef";

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ServerTest : public ::testing::Test {
 protected:
  // One sample database and one transfer file of it for every test of the suite.
  static void SetUpTestSuite() {
    folder_ = std::make_unique<impexp::testing::TempFolder>();
    base_ = &folder_->path();
    fs::create_directories(*base_ / "data");
    ASSERT_EQ(RunImpexp({"sample", (*base_ / "data" / "source.db").string(), "--employees", "12000",
                         "-q"})
                  .status,
              0);
    ASSERT_EQ(RunImpexp({"export", "--from", (*base_ / "data" / "source.db").string(), "--class",
                         "1", "-o", (*base_ / "class1.json").string()})
                  .status,
              0);
  }
  static void TearDownTestSuite() {
    base_ = nullptr;
    folder_.reset();
  }

  void SetUp() override {
    fs::remove_all(Data());
    fs::remove_all(Outside());
    fs::create_directories(Data());
    fs::create_directories(Outside());
    fs::copy_file(*base_ / "data" / "source.db", Data() / "source.db");
    ASSERT_EQ(RunImpexp({"init", (Data() / "target.db").string()}).status, 0);
    std::ofstream(*base_ / "connections.json")
        << R"({"payroll-main": "Driver=FreeTDS;Server=127.0.0.1;Port=1;Database=pay_db_x;)"
           R"(UID=clerk_u;PWD=pw"})";
    ServeOptions options;
    options.data_dir = Data().string();
    options.connections_file = (*base_ / "connections.json").string();
    options.port = 0;
    options.token = kToken;
    server_ = std::make_unique<WebServer>(options);
    port_ = server_->Bind();
    listener_ = std::thread([this] { server_->Listen(); });
  }
  void TearDown() override {
    server_->Stop();
    listener_.join();
    server_.reset();
  }

  static fs::path Data() { return *base_ / "data-served"; }
  static fs::path Outside() { return *base_ / "outside"; }
  static std::string TransferFileBytes() { return Slurp(*base_ / "class1.json"); }

  HttpReply Post(const std::string& target, const json& body) {
    return SendHttp(port_, HttpRequest("POST", target, port_, kToken, body.dump()));
  }
  HttpReply Get(const std::string& target) {
    return SendHttp(port_, HttpRequest("GET", target, port_, kToken));
  }
  // The job's status once it ended.
  json Finished(const std::string& id) {
    for (int i = 0; i < 600; ++i) {
      json status = json::parse(Get("/api/jobs/" + id).body, nullptr, false);
      if (status["phase"] == "done" || status["phase"] == "failed") return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }

  static std::unique_ptr<impexp::testing::TempFolder> folder_;
  static const fs::path* base_;
  std::unique_ptr<WebServer> server_;
  std::thread listener_;
  int port_ = 0;
};

std::unique_ptr<impexp::testing::TempFolder> ServerTest::folder_;
const fs::path* ServerTest::base_ = nullptr;

// A link made at the upload's name while the upload is read does not lead the upload
// out of the folder: the name is refused as taken and the file outside stays empty.
TEST_F(ServerTest, AnUploadNeverFollowsALinkMadeAtItsNameMeanwhile) {
  std::string bytes = TransferFileBytes();
  ASSERT_GT(bytes.size(), 3u << 20);  // long enough to read that the link comes meanwhile
  std::ofstream(Outside() / "victim.json") << "";
  // How long an upload of these bytes takes here: nearly all of it is the check.
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(
      SendHttp(port_, HttpRequest("POST", "/api/upload?name=timed.json", port_, kToken, bytes))
          .status,
      200);
  auto taken = std::chrono::steady_clock::now() - started;
  std::string request = HttpRequest("POST", "/api/upload?name=up.json", port_, kToken, bytes);
  std::atomic<bool> linked{false};
  std::thread planter([&] {
    // Halfway: while the server checks the upload, after it found the name free.
    std::this_thread::sleep_for(taken / 2);
    std::error_code ec;
    fs::create_symlink(Outside() / "victim.json", Data() / "up.json", ec);
    linked = !ec;
  });
  HttpReply reply = SendHttp(port_, request);
  planter.join();
  if (!linked) GTEST_SKIP() << "the upload was in place before the link could be made";
  EXPECT_EQ(fs::file_size(Outside() / "victim.json"), 0u) << reply.status << " " << reply.body;
  EXPECT_EQ(reply.status, 409) << reply.body;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Data() / "up.json")));
  for (const auto& entry : fs::directory_iterator(Data()))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}

// A link planted beforehand where an export used to put its temporary file (beside the
// target, named after the process) leads nowhere: the export lands as a plain file.
TEST_F(ServerTest, AnExportIsWrittenInPlaceWhateverLinksWaitBesideIt) {
  std::ofstream(Outside() / "victim.json") << "";
  fs::create_symlink(Outside() / "victim.json",
                     Data() / ("exp.json.part" + std::to_string(::getpid())));
  HttpReply reply = Post(
      "/api/export",
      {{"source", {{"kind", "file"}, {"name", "source.db"}}}, {"class", 1}, {"name", "exp.json"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(fs::file_size(Outside() / "victim.json"), 0u);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Data() / "exp.json")));
  EXPECT_GT(fs::file_size(Data() / "exp.json"), 1000u);
}

// The page's census, of a database and of a transfer file, is the command's: the same
// keys (and, for a database, the same counts) as `impexp classes --json`.
TEST_F(ServerTest, TheCensusIsTheCommandsOne) {
  auto listed = RunImpexp({"classes", (Data() / "source.db").string(), "--json"});
  ASSERT_EQ(listed.status, 0);
  json command = json::parse(listed.out);
  command.erase("database");
  HttpReply page = Get("/api/classes?kind=file&name=source.db");
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(json::parse(page.body), command);

  std::ofstream(Data() / "class1.json", std::ios::binary) << TransferFileBytes();
  HttpReply file = Get("/api/classes?kind=transfer&name=class1.json");
  ASSERT_EQ(file.status, 200) << file.body;
  json one = json::parse(file.body)["classes"].at(0);
  ASSERT_FALSE(command["classes"].empty());
  std::vector<std::string> keys, command_keys;
  for (const auto& [key, value] : one.items()) keys.push_back(key);
  for (const auto& [key, value] : command["classes"][0].items()) command_keys.push_back(key);
  EXPECT_EQ(keys, command_keys);
  EXPECT_EQ(one["class"], 1);
}

// The class a transfer file says it came from is checked as the command checks --class;
// a class the source does not hold is refused by verify as by the command.
TEST_F(ServerTest, ClassesFromAFileAndForVerifyAreCheckedAsTheCommandChecksThem) {
  std::string bytes = TransferFileBytes();
  size_t at = bytes.find("\"payroll_class\": 1,");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 19, "\"payroll_class\": -5,");
  std::ofstream(Data() / "minus5.json", std::ios::binary) << bytes;
  HttpReply job = Post("/api/jobs", {{"mode", "run"},
                                     {"source", {{"kind", "transfer"}, {"name", "minus5.json"}}},
                                     {"target", {{"kind", "file"}, {"name", "target.db"}}}});
  EXPECT_EQ(job.status, 422) << job.body;
  EXPECT_NE(job.body.find("-5"), std::string::npos) << job.body;
  EXPECT_EQ(json::parse(Get("/api/jobs").body)["jobs"].size(), 0u);

  HttpReply verify = Post("/api/verify", {{"source", {{"kind", "file"}, {"name", "source.db"}}},
                                          {"target", {{"kind", "file"}, {"name", "target.db"}}},
                                          {"class", 7}});
  EXPECT_EQ(verify.status, 422) << verify.body;
  EXPECT_NE(verify.body.find("holds no payroll class 7"), std::string::npos) << verify.body;
}

// A named connection that cannot be reached is named, never described: no server, port,
// database or user from the connections file reaches the page.
TEST_F(ServerTest, AConnectionThatFailsIsNamedOnly) {
  const json connection = {{"kind", "connection"}, {"name", "payroll-main"}};
  const json file = {{"kind", "file"}, {"name", "source.db"}};
  std::vector<std::pair<std::string, HttpReply>> replies = {
      {"classes", Get("/api/classes?kind=connection&name=payroll-main")},
      {"job", Post("/api/jobs",
                   {{"mode", "preview"}, {"source", file}, {"target", connection}, {"class", 1}})},
      {"verify", Post("/api/verify", {{"source", connection}, {"target", file}, {"class", 1}})},
      {"export", Post("/api/export", {{"source", connection}, {"class", 1}, {"name", "c.json"}})},
  };
  for (const auto& [what, reply] : replies) {
    EXPECT_GE(reply.status, 400) << what;
    EXPECT_NE(reply.body.find("payroll-main"), std::string::npos) << what << ": " << reply.body;
    for (const char* hidden : {"127.0.0.1", "pay_db_x", "clerk_u", "port 1"})
      EXPECT_EQ(reply.body.find(hidden), std::string::npos) << what << ": " << reply.body;
  }
}

// Only the names this server listens by are answered; any other is what a rebound DNS
// name of another site would send.
TEST_F(ServerTest, OnlyTheServersOwnHostNamesAreAnswered) {
  const std::string port = std::to_string(port_);
  const std::pair<std::string, int> cases[] = {
      {"127.0.0.1:" + port, 200},    {"127.0.0.1", 200},
      {"localhost:" + port, 200},    {"LOCALHOST", 200},
      {"[::1]:" + port, 200},        {"evil.example", 421},
      {"evil.example:" + port, 421}, {"127.0.0.1.evil.example", 421},
      {"localhost.", 421},
  };
  for (const auto& [host, status] : cases)
    EXPECT_EQ(
        SendHttp(port_, HttpRequest("GET", "/api/places", port_, kToken, {}, {}, host)).status,
        status)
        << host;
}

// The smaller things a browser or a careless hand runs into.
TEST_F(ServerTest, SmallRequestsGetPlainAnswers) {
  // The browser's own request for an icon needs no token.
  EXPECT_EQ(SendHttp(port_, HttpRequest("GET", "/favicon.ico", port_)).status, 204);
  // A small form-encoded body is refused for what it is, not as over the upload limit.
  HttpReply form =
      SendHttp(port_, HttpRequest("POST", "/api/databases", port_, kToken,
                                  std::string(10 << 10, 'a'), "application/x-www-form-urlencoded"));
  EXPECT_EQ(form.status, 400) << form.body;
  EXPECT_NE(form.body.find("JSON"), std::string::npos) << form.body;
  // A head beyond its cap is refused as such.
  HttpReply big_head = SendHttp(port_, "GET /api/places HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " +
                                           std::string(20 << 10, 'a') + "\r\n\r\n");
  EXPECT_EQ(big_head.status, 431) << big_head.body;
  // An empty name does not make a hidden ".db".
  for (const char* name : {"", "  "}) {
    EXPECT_EQ(Post("/api/databases", {{"name", name}}).status, 400) << '"' << name << '"';
  }
  EXPECT_FALSE(fs::exists(Data() / ".db"));
  // A name too long for the file system is refused without the server's own path.
  HttpReply long_name = Post("/api/databases", {{"name", std::string(252, 'a')}});
  EXPECT_GE(long_name.status, 400);
  EXPECT_NE(long_name.body.find("aaaa"), std::string::npos) << long_name.body;
  EXPECT_EQ(long_name.body.find(Data().string()), std::string::npos) << long_name.body;
}

// Files of the data folder are read and made relative to the folder without following a
// link at any step: a link at the name or on the way (one swapped in after the name was
// checked looks the same) is refused, and a new database is put in place as a whole.
TEST_F(ServerTest, FolderFilesAreReadAndMadeWithoutFollowingALink) {
  fs::create_directories(Data() / "deep");
  std::ofstream(Data() / "class1.json", std::ios::binary) << TransferFileBytes();
  std::ofstream(Data() / "deep" / "c.json", std::ios::binary) << TransferFileBytes();
  fs::create_symlink(Data() / "class1.json", Data() / "alias.json");
  fs::create_symlink(Data() / "deep", Data() / "inner");
  auto classes = [&](const std::string& name) {
    return Get("/api/classes?kind=transfer&name=" + name);
  };
  EXPECT_EQ(classes("class1.json").status, 200);
  EXPECT_EQ(classes("deep/c.json").status, 200);
  for (const char* linked : {"alias.json", "inner/c.json"}) {
    HttpReply reply = classes(linked);
    EXPECT_EQ(reply.status, 403) << linked << ": " << reply.body;
  }

  auto preview_from = [&](const std::string& name) {
    return Post("/api/jobs", {{"mode", "preview"},
                              {"source", {{"kind", "transfer"}, {"name", name}}},
                              {"target", {{"kind", "file"}, {"name", "target.db"}}}});
  };
  HttpReply linked_job = preview_from("alias.json");
  EXPECT_EQ(linked_job.status, 403) << linked_job.body;
  HttpReply job = preview_from("class1.json");
  ASSERT_EQ(job.status, 200) << job.body;
  EXPECT_EQ(Finished(json::parse(job.body)["id"])["phase"], "done");

  HttpReply through_link = Post("/api/databases", {{"name", "inner/new.db"}});
  EXPECT_GE(through_link.status, 400) << through_link.body;
  EXPECT_FALSE(fs::exists(Data() / "deep" / "new.db"));
  HttpReply made = Post("/api/databases", {{"name", "made"}});
  ASSERT_EQ(made.status, 200) << made.body;
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Data() / "made.db")));
  EXPECT_EQ(
      RunImpexp({"sql", (Data() / "made.db").string(), "select count(*) from t_PA_Item"}).status,
      0);
  // Nothing but the new file is left in the folder.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(Data()))
    entries += entry.path().filename().string().starts_with(".") ? 100 : 1;
  EXPECT_EQ(entries, 7);  // source, target, class1, deep, alias, inner, made
}

}  // namespace
}  // namespace impexp::web
