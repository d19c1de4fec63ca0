// The message catalog: complete in every language, and the English texts the engine and
// the server write come back as their keys and arguments.
#include "transfer/messages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"

namespace impexp::transfer {
namespace {

nlohmann::ordered_json CatalogFile() {
  std::ifstream in(std::string(IMPEXP_SOURCE_DIR) + "/resources/messages.json");
  return nlohmann::ordered_json::parse(in);
}

std::set<std::string> ArgumentsOf(const std::string& text) {
  std::set<std::string> names;
  static const std::regex argument(R"(\{([a-z_]+)\})");
  for (std::sregex_iterator it(text.begin(), text.end(), argument), end; it != end; ++it)
    names.insert((*it)[1]);
  return names;
}

bool IsRecognised(const std::string& key) {
  for (const char* prefix : {"kind.", "kinds.", "list.", "column.", "outcome.", "page."})
    if (key.starts_with(prefix)) return false;
  return true;
}

TEST(MessageCatalogTest, EveryKeyHasEveryLanguageWithTheSameArguments) {
  nlohmann::ordered_json catalog = CatalogFile();
  ASSERT_GT(catalog.size(), 50u);
  for (const auto& [key, texts] : catalog.items()) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(texts.is_object());
    for (const auto& [language, text] : texts.items()) {
      EXPECT_TRUE(language == "CHS" || language == "CHT" || language == "EN") << language;
      EXPECT_TRUE(text.is_string());
    }
    for (const std::string& language : MessageLanguages()) {
      ASSERT_TRUE(texts.contains(language)) << "no " << language << " text";
      std::string text = texts[language].get<std::string>();
      EXPECT_FALSE(text.empty()) << language;
      EXPECT_EQ(ArgumentsOf(text), ArgumentsOf(texts["EN"].get<std::string>())) << language;
    }
    // Two arguments side by side could not be told apart in an English text.
    EXPECT_FALSE(
        std::regex_search(texts["EN"].get<std::string>(), std::regex(R"(\{[a-z_]+\}\{[a-z_]+\})")));
  }
}

// Every message, written in English with sample arguments, is recognised as itself: no
// entry hides another.
TEST(MessageCatalogTest, EveryEnglishTextComesBackAsItsKey) {
  const nlohmann::ordered_json catalog = CatalogFile();
  for (const auto& [key, texts] : catalog.items()) {
    if (!IsRecognised(key)) continue;
    SCOPED_TRACE(key);
    Message message{key, {}};
    int n = 0;
    // A kind of row (that begins as another kind's name does), or their plural.
    for (const std::string& name : ArgumentsOf(texts["EN"].get<std::string>()))
      message.args[name] = name.ends_with("kind")    ? "tax item member"
                           : name.ends_with("kinds") ? "tax item members"
                                                     : "v" + std::to_string(++n);
    std::optional<Message> found = Recognise(MessageText(message, "EN"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->key, key);
    EXPECT_EQ(found->args, message.args);
  }
}

TEST(MessageCatalogTest, EnglishTextsInEachLanguage) {
  struct Case {
    const char* english;
    const char* language;
    const char* shown;
  };
  const Case cases[] = {
      {"parent 01 is not in the target", "CHS", "上级 01 不在目标中"},
      {"parent 01 is not in the target", "CHT", "上級 01 不在目標中"},
      {"parent 01 is not in the target", "EN", "parent 01 is not in the target"},
      // The kind is shown in the language too; a name with blanks stays whole.
      {"tax rate table 个税 2024 is not in the target; linked as none", "CHS",
       "税率表 个税 2024 不在目标中；已设为空"},
      {"department id 17 is unknown in the source; written as none", "CHT",
       "來源中找不到部門 id 17；已寫為空"},
      // An empty argument, as a row without a value gives it.
      {"tax rate table  is not in the target", "CHS", "税率表  不在目标中"},
      // The entry with more fixed text wins: "none" is not a list of classes.
      {"\"a.db\" holds no payroll class 3 (it holds none)", "CHS",
       "“a.db”中没有工资类别 3（它没有任何工资类别）"},
      {"\"a.db\" holds no payroll class 3 (it holds 1, 2)", "CHS",
       "“a.db”中没有工资类别 3（它有：1, 2）"},
      {"\"x.db\" exists already in the data folder", "CHS", "数据文件夹中已有“x.db”，请换一个名称"},
      // Braces that are not an argument are text.
      {"a database file name must not contain '{', '}' or ';'", "CHS",
       "数据库文件名不能含有 {、} 或 ;"},
      // A message inside a message.
      {"target database t.db: not a payroll database (it has none of the payroll tables); "
       "create an empty one with `impexp init PATH`, or the tables of a SQL Server database "
       "with `impexp init --sqlserver --apply DB`",
       "CHS",
       "目标数据库 t.db：不是工资数据库（没有任何工资表）；用 `impexp init PATH` 新建一个空数据库，"
       "或用 `impexp init --sqlserver --apply DB` 在 SQL Server 数据库中建表"},
      // The summary's causes: kinds of rows and their plurals, lists of names, and the
      // message at their end, each in the language.
      {"27 departments skipped: the departments above them, 01, 02 and 03, are not part of "
       "class 1 in the source",
       "CHS", "27 个部门已跳过：它们的上级部门 01、02 和 03 在来源中不属于类别 1"},
      {"1 employee linked to no department: department 01 is in neither the source nor the "
       "target",
       "CHT", "1 個職員未能關聯部門：部門 01 既不在來源中，也不在目標中"},
      {"12 employees linked to no bank: banks B1, B 2, B3 and 4 more are not in the target", "CHS",
       "12 个职员未能关联银行：银行 B1、B 2、B3 等另外 4 个 不在目标中"},
      {"5 properties skipped: the property above them, P1, was not written either", "CHS",
       "5 个属性已跳过：它们的上级属性 P1 也没有写入"},
      {"3 tax item members skipped: blank number", "CHT", "3 個所得稅項目成員已略過：編號為空"},
      {"2 warnings on 1 employee: its references could not be checked: disk I/O error", "CHS",
       "1 个职员有 2 条警告：无法检查它引用的数据：disk I/O error"},
      // Checks before writing, filters and the command's usage errors.
      {"t.db cannot be written (read-only folder); nothing was written", "CHS",
       "t.db 无法写入（所在文件夹是只读的）；未写入任何数据"},
      {"EmpFilter refused: it holds an IN list at character 14 with more than 1000 values (put "
       "the values in a table and read them with IN (SELECT ...)); a filter must be a single "
       "condition",
       "CHS",
       "EmpFilter 被拒绝：其中有第 14 个字符处的 IN 列表，超过 1000 个值（请把这些值放进一个表，"
       "再用 IN (SELECT ...) 读取）；筛选条件必须是单个条件"},
      {"--port wants a port number from 0 to 65535, not 'x'", "CHT",
       "--port 需要連接埠號（0 到 65535），不能是「x」"},
      // A text the catalog does not hold stays as it is.
      {"disk I/O error", "CHS", "disk I/O error"},
      {"parent 01 is not in the target, really", "CHS", "parent 01 is not in the target, really"},
  };
  for (const Case& c : cases) EXPECT_EQ(Localised(c.english, c.language), c.shown) << c.english;
  // A cause of the summary that fits a finding of verify too is read among the summary's.
  const char* cause =
      "1 tax item member linked to no payroll item: payroll item Straße2 is not in the target";
  std::optional<Message> read = Recognise(cause, "summary.");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->key, "summary.link_missing_one");
  EXPECT_EQ(MessageText(*read, "CHS"),
            "1 个所得税项目成员未能关联工资项目：工资项目 Straße2 不在目标中");
}

// The reasons and warnings a transfer of messy data gives (skipped subtrees, links to
// rows the target lacks, unknown references) are all in the catalog, so the page shows
// each in its user's language. A failed row's reason is the database's or the import's
// own text and is left out.
TEST(MessageCatalogTest, EveryReasonAndWarningOfAMessyTransferIsInTheCatalog) {
  impexp::testing::TempFolder folder;
  const std::string source = (folder.path() / "messy.db").string(),
                    target = (folder.path() / "target.db").string(),
                    report = (folder.path() / "report.json").string();
  size_t texts = 0;
  for (const char* seed : {"1", "2", "3"}) {
    SCOPED_TRACE(std::string("seed ") + seed);
    ASSERT_EQ(
        impexp::testing::RunImpexp({"sample", source, "--messy", "--seed", seed, "-q", "--force"})
            .status,
        0);
    ASSERT_EQ(impexp::testing::RunImpexp({"init", target, "--force"}).status, 0);
    ASSERT_EQ(impexp::testing::RunImpexp({"transfer", "--from", source, "--to", target, "--class",
                                          "1", "-q", "--report", report})
                  .status,
              0);
    std::ifstream in(report);
    const nlohmann::json written = nlohmann::json::parse(in);
    for (const auto& row : written["rows"]) {
      // A row without warnings or reason has neither key.
      auto found = row.value("warnings", nlohmann::json::array()).get<std::vector<std::string>>();
      if (row["result"] == "skipped") found.push_back(row.value("reason", ""));
      for (const std::string& text : found) {
        EXPECT_TRUE(Recognise(text).has_value()) << text;
        ++texts;
      }
    }
    // Each cause and its next step, written back in English word for word.
    ASSERT_FALSE(written["groups"].empty());
    for (const auto& group : written["groups"])
      for (const char* part : {"what", "next_step"}) {
        const std::string text = group[part];
        if (text.empty()) continue;
        std::optional<Message> message = Recognise(text, "summary.");
        ASSERT_TRUE(message.has_value()) << text;
        EXPECT_EQ(MessageText(*message, "EN"), text);
      }
  }
  EXPECT_GT(texts, 20u);
}

TEST(MessageCatalogTest, LanguageOfLocale) {
  const std::pair<const char*, const char*> cases[] = {
      {"zh_CN.UTF-8", "CHS"},
      {"zh_SG", "CHS"},
      {"zh_TW.UTF-8", "CHT"},
      {"zh_HK.Big5", "CHT"},
      {"zh-Hant", "CHT"},
      {"en_US.UTF-8", "EN"},
      {"C", "EN"},
      {"", "EN"},
  };
  for (const auto& [locale, language] : cases)
    EXPECT_EQ(LanguageOfLocale(locale), language) << locale;
}

}  // namespace
}  // namespace impexp::transfer
