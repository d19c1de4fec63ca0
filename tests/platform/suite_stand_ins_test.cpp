#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "component/frame/local_text.h"
#include "impexp/error.h"
#include "platform/com/registry.h"
#include "platform/suite/stand_ins.h"
#include "platform/suite/suite_services.h"
#include "schema/schema.h"
#include "tests/support/temp_folder.h"

namespace impexp::suite {
namespace {

namespace fs = std::filesystem;

// The component's notice texts, as the catalogs must key them.
const char* const kComponentTexts[] = {
    "系统提示",
    "无法连接应用服务器,请系统管理员设置连接。",
    "应用服务器未设置数据库连接,请与系统管理员联系。",
    "应用服务器无法连接数据库,请与系统管理员联系。",
    "应用服务器连接到一个错误的数据库,请与系统管理员联系。",
};

class TempDir {
 public:
  const fs::path& path() const { return folder_.path(); }
  fs::path Write(const std::string& name, const std::string& text) const {
    std::ofstream(path() / name) << text;
    return path() / name;
  }

 private:
  impexp::testing::TempFolder folder_;
};

std::string Load(ResourceLoader& loader, const std::string& language, std::string text) {
  loader.SetResFileBaseName("qlx");
  loader.SetLanguageID(language);
  return loader.LoadString(text).ToText();
}

TEST(ResourceLoaderStandInTest, ShippedCatalogsTranslateEveryNotice) {
  auto loader = std::dynamic_pointer_cast<ResourceLoader>(
      NewResourceLoaderStandIn(fs::path(IMPEXP_SOURCE_DIR) / "resources"));
  ASSERT_NE(loader, nullptr);
  for (const char* text : kComponentTexts) {
    for (const char* language : {"EN", "CHT"}) {
      std::string translated = Load(*loader, language, text);
      EXPECT_FALSE(translated.empty()) << language << " " << text;
      EXPECT_NE(translated, text) << language << " has no translation of " << text;
    }
  }
  EXPECT_EQ(Load(*loader, "en", "系统提示"), "System Notice");
  EXPECT_EQ(Load(*loader, "CHT", "应用服务器无法连接数据库,请与系统管理员联系。"),
            "應用服務器無法連接數據庫,請與系統管理員聯繫。");
}

TEST(ResourceLoaderStandInTest, WhatItCannotTranslateComesBackUnchanged) {
  TempDir dir;
  dir.Write("qlx.EN.json", R"({"系统提示": "System Notice"})");
  auto loader = std::dynamic_pointer_cast<ResourceLoader>(NewResourceLoaderStandIn(dir.path()));
  struct Case {
    const char* language;
    const char* text;
  } cases[] = {
      {"EN", "没有翻译"},             // no entry in the catalog
      {"FR", "系统提示"},             // no catalog for the language
      {"", "系统提示"},               // no language at all
      {"../tmp/qlx.EN", "系统提示"},  // not a plain language name
      {"EN/../EN", "系统提示"},
  };
  for (const auto& c : cases) EXPECT_EQ(Load(*loader, c.language, c.text), c.text) << c.language;
}

TEST(ResourceLoaderStandInTest, ABrokenCatalogIsAnErrorNamingTheFile) {
  TempDir dir;
  dir.Write("qlx.EN.json", R"({"系统提示": 5})");
  auto loader = std::dynamic_pointer_cast<ResourceLoader>(NewResourceLoaderStandIn(dir.path()));
  try {
    Load(*loader, "EN", "系统提示");
    ADD_FAILURE() << "no error";
  } catch (const com::Error& e) {
    EXPECT_NE(e.description().find("qlx.EN.json"), std::string::npos) << e.description();
  }
}

TEST(ResourceLoaderStandInTest, LocalTextUsesTheRegisteredStandIn) {
  frame::ResetLocalTextLoader();
  com::ScopedRegistration registration(kResourceLoaderProgId, [] {
    return NewResourceLoaderStandIn(fs::path(IMPEXP_SOURCE_DIR) / "resources");
  });
  EXPECT_EQ(frame::LocalText("系统提示", "EN"), "System Notice");
  EXPECT_EQ(frame::LocalText("系统提示", "CHT"), "系統提示");
  frame::ResetLocalTextLoader();
}

TEST(SecurityInfoStandInTest, GrantsOnlyWhatTheRightsFileLists) {
  TempDir dir;
  fs::path rights = dir.Write("rights.json", R"({"users": {"alice": ["export", "import"],
                                                           "bob": ["export"], "eve": []}})");
  struct Case {
    fs::path file;
    const char* props;
    int32_t right_id;  // 80 export, 70 import
    bool granted;
    const char* message;  // part of the refusal
  } cases[] = {
      {rights, "UserID=alice;Language=EN", 80, true, ""},
      {rights, "UserID=alice", 70, true, ""},
      {rights, "Language=CHS; UserID = bob ", 80, true, ""},
      {rights, "UserID=bob", 70, false, "user 'bob' may not import"},
      {rights, "UserID=eve", 80, false, "user 'eve' may not export"},
      {rights, "UserID=Alice", 80, false, "user 'Alice' may not export"},  // exact names
      {rights, "UserID=mallory", 70, false, "user 'mallory' may not import"},
      {rights, "Language=EN", 80, false, "no UserID"},
      {rights, "UserID=alice", 60, false, "unknown right 85/60"},
      {"", "UserID=alice", 80, false, "no rights are configured; user 'alice' may not export"},
      {dir.path() / "absent.json", "UserID=alice", 80, false, "cannot read the rights file"},
      {dir.Write("bad.json", "{\"alice\": [\"export\"]}"), "UserID=alice", 80, false,
       "has no \"users\" object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.props) + " / " + std::to_string(c.right_id));
    auto security = std::dynamic_pointer_cast<SecurityInfo>(NewSecurityInfoStandIn(c.file));
    int32_t object_id = 85, right_id = c.right_id, mask = 0x100000;
    std::string caller = "Quor_ZelPAImpExp.PaImpExpInfo.ChkBaseDataExpRight";
    try {
      security->AccessCheck(c.props, object_id, right_id, mask, true, caller);
      EXPECT_TRUE(c.granted);
    } catch (const com::Error& e) {
      EXPECT_FALSE(c.granted) << e.description();
      EXPECT_EQ(e.number(), kErrPermissionDenied);
      EXPECT_NE(e.description().find(c.message), std::string::npos) << e.description();
    }
  }
}

TEST(SystemCheckStandInTest, AnswersForEachKindOfDatabase) {
  TempDir dir;
  auto props = [](const fs::path& db) {
    return "ConnectString={Driver=SQLite;Database=" + db.string() + "};Language=CHS";
  };
  fs::path payroll = dir.path() / "payroll.db";
  schema::CreatePayrollDatabase(payroll.string(), false);
  fs::path empty = dir.Write("empty.db", "");
  fs::path garbage = dir.Write("garbage.db", std::string(200, 'x'));
  fs::path missing = dir.path() / "no" / "such.db";
  std::vector<std::string> all_tables;
  for (std::string_view table : schema::PayrollTableNames()) all_tables.emplace_back(table);

  struct Case {
    std::string props;
    std::vector<std::string> tables;  // empty: the core tables
    int32_t code;
    std::string in_detail;
  } cases[] = {
      {"Language=CHS;UserID=1", {}, 1, ""},
      {"ConnectString=  ;Language=CHS", {}, 1, ""},
      {props(missing), {}, 2, missing.string()},
      {props(garbage), {}, 2, "not a database"},
      {"ConnectString={Driver=NoSuchDriver;Server=127.0.0.1;UID=sa;PWD=Sup3rS3cret};"
       "Language=CHS",
       {},
       2,
       "PWD=***"},
      // Every form of secret: a brace never closed, OLE DB quotes, keys named Pass or Token.
      {"ConnectString={Driver=FreeTDS;Server={db1;UID=u;PWD=Sup3rS3cret};Language=CHS",
       {},
       2,
       "Driver=***"},
      {"ConnectString={Provider=SQLOLEDB;Data Source=127.0.0.1,1;User ID=u;"
       "Password=\"Sup3r;S3cret\"};Language=CHS",
       {},
       2,
       ""},
      {"ConnectString={Driver=NoSuchDriver;Server=s;Pass=Sup3rS3cret;Token=Sup3rS3cret};"
       "Language=CHS",
       {},
       2,
       "Pass=***"},
      {props(empty), {}, 3, "missing table t_PA_Item"},
      {props(payroll), {"t_PA_Item", "t_pa_NoSuchTable"}, 3, "missing table t_pa_NoSuchTable"},
      {props(payroll), {}, 0, ""},
      {props(payroll), all_tables, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.props);
    auto check = std::dynamic_pointer_cast<SystemCheckService>(NewSystemCheckStandIn(c.tables));
    std::string detail, third;
    EXPECT_EQ(check->SystemCheck(c.props, detail, third), c.code) << detail;
    EXPECT_NE(detail.find(c.in_detail), std::string::npos) << detail;
    EXPECT_EQ(detail.find("Sup3rS3cret"), std::string::npos) << detail;
    EXPECT_EQ(detail.find("S3cret"), std::string::npos) << detail;
  }
  EXPECT_FALSE(fs::exists(missing.parent_path())) << "the check must create nothing";
}

}  // namespace
}  // namespace impexp::suite
