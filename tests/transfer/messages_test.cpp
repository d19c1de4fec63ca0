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
  for (const char* prefix : {"kind.", "column.", "outcome.", "page."})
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
    for (const std::string& name : ArgumentsOf(texts["EN"].get<std::string>()))
      message.args[name] = name == "kind" ? "tax rate table" : "v" + std::to_string(++n);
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
      // A text the catalog does not hold stays as it is.
      {"disk I/O error", "CHS", "disk I/O error"},
      {"parent 01 is not in the target, really", "CHS", "parent 01 is not in the target, really"},
  };
  for (const Case& c : cases) EXPECT_EQ(Localised(c.english, c.language), c.shown) << c.english;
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
