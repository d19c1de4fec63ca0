// What the page is sent to show a user: the catalog's key and arguments beside each
// English message (refusals, a row's warnings), the meaning of each differing column,
// and an entry for every text the page itself shows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"
#include "transfer/messages.h"
#include "web/api.h"
#include "web/web_assets.h"

namespace fs = std::filesystem;
using impexp::testing::RunImpexp;
using nlohmann::json;

namespace impexp::web {
namespace {

json File(const std::string& name) { return {{"kind", "file"}, {"name", name}}; }

class PageMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Data());
    ASSERT_EQ(
        RunImpexp({"sample", (Data() / "source.db").string(), "--employees", "12", "-q"}).status,
        0);
    ASSERT_EQ(RunImpexp({"init", (Data() / "target.db").string()}).status, 0);
    std::ofstream(Data() / "blank.db").flush();  // a database without the payroll tables
    context_.reset(new ApiContext{Places(Data().string(), ""), {}, 0});
  }

  fs::path Data() const { return folder_.path() / "data"; }

  // The status of a job started by `request`, once it ended.
  json Ended(json request) {
    ApiReply started = StartJob(*context_, request);
    EXPECT_EQ(started.status, 200) << started.body.dump();
    std::string id = started.body.value("id", "");
    json status;
    for (int i = 0; i < 1200; ++i) {
      status = JobStatus(*context_, {{"job", id}}).body;
      if (status["phase"] == "done") break;
      EXPECT_NE(status["phase"], "failed") << status.dump();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
  }

  // The rows of a job started by `request`, once it ended.
  json RowsOf(json request, const std::string& kind) {
    std::string id = Ended(std::move(request)).value("id", "");
    return JobRows(*context_, {{"job", id}, {"kind", kind}, {"limit", "1000"}}).body["rows"];
  }

  impexp::testing::TempFolder folder_;
  std::unique_ptr<ApiContext> context_;
};

TEST_F(PageMessagesTest, RefusalsCarryTheirKeyAndArguments) {
  // What was refused, the answer, and the message the page is to show.
  const std::vector<std::tuple<const char*, ApiReply, const char*, json>> refusals = {
      {"a name taken",
       CreateDatabase(*context_, {{"name", "target"}}),
       "server.exists",
       {{"name", "target.db"}}},
      // The page says what to do there, not which command to run.
      {"a target without the payroll tables",
       StartJob(*context_, {{"mode", "preview"},
                            {"source", File("source.db")},
                            {"target", File("blank.db")},
                            {"class", 1}}),
       "census.no_tables.in_page", json::object()},
      {"a class the source lacks",
       VerifyClass(*context_,
                   {{"source", File("source.db")}, {"target", File("target.db")}, {"class", 7}}),
       "server.no_class",
       {{"name", "source.db"}, {"class", "7"}, {"held", "1, 2"}}},
      {"no job", JobStatus(*context_, {{"job", "job9"}}), "server.no_job", {{"job", "job9"}}},
      {"the source as target",
       StartJob(*context_, {{"mode", "run"},
                            {"source", File("source.db")},
                            {"target", File("source.db")},
                            {"class", 1}}),
       "access.same_database",
       {{"source", "source.db"}, {"target", "source.db"}}},
  };
  for (const auto& [what, reply, key, args] : refusals) {
    EXPECT_GE(reply.status, 400) << what;
    EXPECT_EQ(reply.body["message"].value("key", ""), key) << what << ": " << reply.body.dump();
    EXPECT_EQ(reply.body["message"]["args"], args) << what;
    // The English text stays for the command and older clients.
    EXPECT_FALSE(reply.body.value("error", "").empty()) << what;
  }
  const std::string page_text = transfer::MessageText({"census.no_tables.in_page", {}}, "CHS");
  EXPECT_EQ(page_text.find("impexp init"), std::string::npos) << page_text;
}

TEST_F(PageMessagesTest, WarningsOfRowsCarryTheirKeyAndArguments) {
  // Employees without their departments and banks: each is linked to none, with a
  // warning naming the department.
  json rows = RowsOf({{"mode", "preview"},
                      {"source", File("source.db")},
                      {"target", File("target.db")},
                      {"class", 1},
                      {"sections", {"emp"}}},
                     "employee");
  ASSERT_FALSE(rows.empty());
  size_t departments = 0;
  for (const json& row : rows) {
    ASSERT_EQ(row["warnings"].size(), row["warning_messages"].size()) << row.dump();
    for (size_t i = 0; i < row["warnings"].size(); ++i) {
      const json& message = row["warning_messages"][i];
      ASSERT_TRUE(message.is_object()) << row["warnings"][i];
      ASSERT_EQ(message["key"], "report.link_missing") << row["warnings"][i];
      EXPECT_EQ(transfer::MessageText({"report.link_missing",
                                       message["args"].get<std::map<std::string, std::string>>()},
                                      "EN"),
                row["warnings"][i]);
      if (message["args"]["kind"] == "department") ++departments;
    }
  }
  EXPECT_EQ(departments, rows.size());
}

// The summary's causes: kinds of rows, the list of names and the message at the end come
// as messages of their own; a next step that names an option of the command comes in the
// page's words.
TEST_F(PageMessagesTest, CausesOfTheSummaryCarryTheirKeysAndNextSteps) {
  json status = Ended({{"mode", "preview"},
                       {"source", File("source.db")},
                       {"target", File("target.db")},
                       {"class", 1},
                       {"sections", {"emp"}}});
  const json& groups = status["summary"]["groups"];
  ASSERT_FALSE(groups.empty()) << status.dump();
  std::set<std::string> linked_to;
  for (const json& group : groups) {
    SCOPED_TRACE(group.dump());
    const json& what = group["what_message"];
    ASSERT_TRUE(what.is_object());
    EXPECT_TRUE(what.value("key", "").starts_with("summary.")) << what;
    if (group["next_step"] != "") {
      ASSERT_TRUE(group["next_step_message"].is_object());
      const std::string next_key = group["next_step_message"]["key"];
      EXPECT_EQ(next_key.ends_with(".in_page"),
                group["next_step"].get<std::string>().find("--") != std::string::npos);
    }
    if (what["key"] != "summary.link_missing_many") continue;
    const json& args = what["args"];
    linked_to.insert(args.value("link_kind", ""));
    EXPECT_EQ(args["kinds"], (json{{"key", "kinds.employee"}, {"args", json::object()}}));
    EXPECT_EQ(args["link_kinds"]["key"], "kinds." + args.value("link_kind", ""));
    EXPECT_TRUE(args["list"].value("key", "").starts_with("list.")) << args["list"];
    EXPECT_TRUE(args["message"].value("key", "").starts_with("summary.")) << args["message"];
  }
  // Employees without their departments and banks.
  EXPECT_EQ(linked_to, (std::set<std::string>{"bank", "department"}));
}

TEST_F(PageMessagesTest, ADifferingPropertyColumnIsNamedByItsProperty) {
  json request = {
      {"mode", "run"}, {"source", File("source.db")}, {"target", File("target.db")}, {"class", 1}};
  RowsOf(request, "department");
  // A built-in column and a property's column of department 01.01 changed in the target.
  for (const char* change :
       {"update t_PA_Item set FName = N'改名' where FItemClassID = 2 and FNumber = '01.01'",
        "update t_pa_Department set F_101 = N'别人' where FItemID = (select FItemID from "
        "t_PA_Item where FItemClassID = 2 and FNumber = '01.01')"})
    ASSERT_EQ(RunImpexp({"sql", (Data() / "target.db").string(), change}).status, 0) << change;
  request["mode"] = "preview";
  json changed;
  for (const json& row : RowsOf(request, "department"))
    if (row["outcome"] == "different") changed = row;
  ASSERT_TRUE(changed.is_object());
  std::map<std::string, std::string> properties;
  for (const json& d : changed["differences"]) properties[d["column"]] = d.value("property", "");
  // A built-in column has no property name: the page labels it from the catalog.
  EXPECT_EQ(properties, (std::map<std::string, std::string>{{"FName", ""}, {"F_101", "负责人"}}));
  EXPECT_TRUE(transfer::HasMessage("column.FName"));
}

}  // namespace
}  // namespace impexp::web

namespace impexp::web {
namespace {

std::set<std::string> Matches(std::string_view text, const char* pattern) {
  std::set<std::string> found;
  const std::string s(text);
  const std::regex re(pattern);
  for (std::sregex_iterator it(s.begin(), s.end(), re), end; it != end; ++it)
    found.insert((*it)[1]);
  return found;
}

// Every text the page shows has its entry: each message key the script names in the
// message catalog, each label of the page and the script in the labels of each language.
TEST(PageTextsTest, EveryTextThePageShowsHasItsEntryInEachLanguage) {
  std::string_view html = FindAsset("index.html").data, script = FindAsset("app.js").data;
  std::set<std::string> keys = Matches(script, R"('((?:page|kind|outcome|column)\.[a-z_.]+)')");
  ASSERT_GT(keys.size(), 20u);
  for (const std::string& key : keys) EXPECT_TRUE(transfer::HasMessage(key)) << key;

  // Labels: texts of elements marked data-t, placeholders, and what the script passes to
  // t() and group().
  std::set<std::string> labels;
  const std::pair<std::string_view, const char*> sources[] = {
      {html, R"(data-t>\s*([^<]*?)\s*<)"},
      {html, R"re(data-t-placeholder="([^"]*)")re"},
      {script, R"(\bt\('([^']*)'\))"},
      {script, R"(group\('([^']*)')"},
  };
  for (const auto& [text, pattern] : sources) labels.merge(Matches(text, pattern));
  ASSERT_GT(labels.size(), 30u);
  for (const char* language : {"EN", "CHT"}) {
    json catalog = json::parse(FindAsset(std::string("web.") + language + ".json").data);
    for (const std::string& label : labels)
      EXPECT_TRUE(catalog.contains(label)) << language << " lacks \"" << label << "\"";
  }
}

}  // namespace
}  // namespace impexp::web
