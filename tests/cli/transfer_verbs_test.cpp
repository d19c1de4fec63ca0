// The transfer verbs through the built command: a round trip through a transfer file,
// the summary and the reports, verify by sections. (Interrupted transfers:
// interruption_test.cpp.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"

namespace impexp::cli {
namespace {

namespace fs = std::filesystem;
using impexp::testing::RunImpexp;
using impexp::testing::RunImpexpOnATerminal;
using ::testing::HasSubstr;

class TransferVerbsTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = folder_.path(); }
  // Joins the bare name onto the test's folder, so Path("report.csv") gives "<folder>/report.csv"
  // as a string the command line can take.
  std::string Path(const char* name) { return (dir_ / name).string(); }
  // `head` (the verb and its first options), from source.db to target.db for
  // `payroll_class`, then `tail`.
  std::vector<std::string> Between(std::vector<std::string> head, const char* payroll_class,
                                   const std::vector<std::string>& tail) {
    // Adds the six arguments for source, target and class after `head`. The class goes in as the
    // text given, so Between({"verify"}, "2", {"--dep"}) yields: verify --from <folder>/source.db
    // --to <folder>/target.db --class 2 --dep.
    for (const std::string& arg :
         {std::string("--from"), Path("source.db"), std::string("--to"), Path("target.db"),
          std::string("--class"), std::string(payroll_class)})
      head.push_back(arg);
    // The tail goes last, so section flags and filters that follow the class keep their order.
    head.insert(head.end(), tail.begin(), tail.end());
    // `head` was taken by value, so the caller's vector is untouched and the extended copy is
    // returned.
    return head;
  }
  // Each test gets a new fixture and so a new `folder_`; files named by one test are not seen by
  // the next.
  impexp::testing::TempFolder folder_;
  fs::path dir_;
};

// Reads in binary mode, so bytes such as the UTF-8 names in reports come back unchanged. A file
// that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Round trip: export class 2 to a file, import it once as a dry run and once for real under class
// 7, then have verify compare source class 2 with target class 7.
TEST_F(TransferVerbsTest, ExportThenImportVerifiesAndADryRunChangesNothing) {
  ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "50", "-q"}).status, 0);
  ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
  ASSERT_EQ(
      RunImpexp({"export", "--from", Path("source.db"), "--class", "2", "-o", Path("class2.json")})
          .status,
      0);
  // The dry run must succeed and say so, while the count query below shows that no item row
  // reached the freshly initialised target.
  auto dry =
      RunImpexp({"import", Path("class2.json"), "--to", Path("target.db"), "--dry-run", "-q"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_THAT(dry.out, HasSubstr("dry run"));
  auto count = RunImpexp({"sql", Path("target.db"), "select count(*) n from t_PA_Item", "--json"});
  EXPECT_THAT(count.out, HasSubstr("\"n\": 0"));

  // --to-class 7 lands the rows in a class other than the exported one, so the verify below is
  // given both class numbers.
  auto real = RunImpexp({"import", Path("class2.json"), "--to", Path("target.db"), "--to-class",
                         "7", "-q", "--report", Path("report.csv")});
  EXPECT_EQ(real.status, 0) << real.err;
  // Only the report's existence is checked here; its columns are checked in the summary test.
  EXPECT_TRUE(fs::exists(Path("report.csv")));
  auto verified = RunImpexp({"verify", "--from", Path("source.db"), "--to", Path("target.db"),
                             "--class", "2", "--to-class", "7"});
  // verify exits 0 only when it finds nothing; stdout is printed on failure because that is where
  // its findings go.
  EXPECT_EQ(verified.status, 0) << verified.out;
}

// A column of a transfer file that no table has (a renamed one here) is not written: each
// row that carries it is warned about in the report, naming the column; a file as
// exported gets no such warning.
TEST_F(TransferVerbsTest, AnUnknownColumnOfATransferFileIsAWarningOnItsRows) {
  // Two empty targets: target.db receives the edited file and target2.db the unedited export, so
  // neither import sees the other's rows.
  ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "20", "-q"}).status, 0);
  ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
  ASSERT_EQ(RunImpexp({"init", Path("target2.db")}).status, 0);
  ASSERT_EQ(
      RunImpexp({"export", "--from", Path("source.db"), "--class", "1", "-o", Path("class1.json")})
          .status,
      0);
  // Without FHireDate in the export, the rename below would change nothing and the test would pass
  // for no reason.
  std::string text = Slurp(Path("class1.json"));
  ASSERT_NE(text.find("\"FHireDate\""), std::string::npos);
  // Replaces the quoted key until find returns npos. The loop ends because "FHireDay" no longer
  // contains the pattern.
  for (size_t at; (at = text.find("\"FHireDate\"")) != std::string::npos;)
    text.replace(at, std::strlen("\"FHireDate\""), "\"FHireDay\"");
  // The temporary stream is flushed and closed at the end of this statement, before any import
  // reads the file.
  std::ofstream(Path("renamed.json"), std::ios::binary) << text;

  const std::string warning =
      "the file's column \"FHireDay\" of \"Emp\" is not one this program knows: its value was "
      "not written";
  // Per kind of row: rows, and rows warned about the column.
  auto warned = [&](const char* file, const char* target) {
    // Every call writes report.json again, so the counts are read straight after the import that
    // wrote it.
    auto run = RunImpexp(
        {"import", Path(file), "--to", Path(target), "-q", "--report", Path("report.json")});
    EXPECT_EQ(run.status, 0) << run.err;
    // Keyed by the row's kind, e.g. "employee" or "department". `first` counts rows; `second`
    // counts matches of this exact warning, so a row holding it twice would count twice.
    std::map<std::string, std::pair<int, int>> counts;
    const auto report = nlohmann::json::parse(Slurp(Path("report.json")));
    for (const auto& row : report["rows"]) {
      auto& [rows, with] = counts[row["kind"].get<std::string>()];
      ++rows;
      // Rows without warnings have no "warnings" key at all, hence the check before the loop.
      if (row.contains("warnings"))
        for (const auto& w : row["warnings"]) with += w.get<std::string>() == warning;
    }
    return counts;
  };
  auto renamed = warned("renamed.json", "target.db");
  // Every employee row must carry the warning and no department row, since only the employee data
  // holds the renamed column.
  ASSERT_GT(renamed["employee"].first, 0);
  EXPECT_EQ(renamed["employee"].second, renamed["employee"].first);
  EXPECT_GT(renamed["department"].first, 0);
  EXPECT_EQ(renamed["department"].second, 0);
  // The unedited export must bring the warning on no row of any kind.
  for (const auto& [kind, counts] : warned("class1.json", "target2.db"))
    EXPECT_EQ(counts.second, 0) << kind;
  // What the warning says: the renamed column's values are not in the target.
  auto dates = RunImpexp({"sql", Path("target.db"),
                          "select count(*) n from t_pa_Personal where FHireDate is not null",
                          "--json"});
  // No non-null hire date in t_pa_Personal shows the value was dropped, not written under the old
  // column.
  EXPECT_THAT(dates.out, HasSubstr("\"n\": 0"));
}

// Checks the summary's first and last lines, the CSV report's columns, one recorded difference,
// and a dry run's JSON report whose result counts must add up to its rows.
TEST_F(TransferVerbsTest, SummaryAndReportsDescribeTheRunAndEveryDifference) {
  ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "40", "-q"}).status, 0);
  ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
  // The target already holds department 01.01 under another name, with no note.
  ASSERT_EQ(RunImpexp({"transfer", "--from", Path("source.db"), "--to", Path("target.db"),
                       "--class", "1", "--dep", "-q"})
                .status,
            0);
  // Gives the target's 01.01 another name, so the next transfer finds it different rather than
  // present.
  ASSERT_EQ(RunImpexp({"sql", Path("target.db"),
                       "update t_PA_Item set FName='Finance' where FItemClassID=2 and "
                       "FNumber='01.01'"})
                .status,
            0);

  // --per-call shows in the summary's first line, which must end in ", per call".
  auto run =
      RunImpexp({"transfer", "--from", Path("source.db"), "--to", Path("target.db"), "--class", "1",
                 "--to-class", "1", "--per-call", "-q", "--report", Path("report.csv")});
  ASSERT_EQ(run.status, 0) << run.err;
  // Only the first and last stdout lines are checked; `last` is overwritten until getline fails.
  std::istringstream summary(run.out);
  std::string first, last;
  std::getline(summary, first);
  for (std::string line; std::getline(summary, line);) last = line;
  EXPECT_EQ(first, "transfer class 1 from " + Path("source.db") + " to " + Path("target.db") +
                       ", per call");
  // The closing line reports throughput, for instance "240 rows in 1.5 s, 160 rows/s".
  EXPECT_THAT(last, ::testing::MatchesRegex("[0-9]+ rows in [0-9.]+ s, [0-9]+ rows/s"));

  std::string csv = Slurp(Path("report.csv"));
  // The exact header fixes the column order that the regexes below depend on.
  EXPECT_THAT(csv, HasSubstr("kind,source_id,key,target_id,result,reason,differences,warnings,code,"
                             "name,parent_brought_along\n"));
  // The differing department has an empty reason. Its difference is quoted because it contains a
  // comma. Warnings and code are empty, the name is the source's, and parent_brought_along is
  // empty.
  EXPECT_THAT(csv, ::testing::ContainsRegex(
                       "department,[0-9]+,01.01,[0-9]+,different,,\"FName: source '财务部', "
                       "target 'Finance'\",,,财务部,\n"));
  // A property already present has no target id to give: the field is empty, not 0.
  EXPECT_THAT(csv, ::testing::ContainsRegex("\nproperty,[0-9]+,[^,]+,,present,"));
  // An id of 0 could pass for a real one, so ",0,present" may not appear anywhere.
  EXPECT_THAT(csv, ::testing::Not(HasSubstr(",0,present")));

  // A dry run still writes a complete JSON report; its version must match what the same binary's
  // version verb prints.
  auto dry =
      RunImpexp({"transfer", "--from", Path("source.db"), "--to", Path("target.db"), "--class", "1",
                 "--to-class", "1", "--dry-run", "-q", "--report", Path("report.json")});
  ASSERT_EQ(dry.status, 0) << dry.err;
  auto json = nlohmann::json::parse(Slurp(Path("report.json")));
  EXPECT_EQ("impexp " + json["impexp_version"].get<std::string>() + "\n",
            RunImpexp({"version"}).out);
  EXPECT_EQ(json["verb"], "transfer");
  EXPECT_EQ(json["source"], Path("source.db"));
  EXPECT_EQ(json["target"], Path("target.db"));
  EXPECT_EQ(json["source_class"], 1);
  EXPECT_EQ(json["mode"], "dry run");
  EXPECT_EQ(json["sections"].size(), 8u);
  // Both times are UTC strings ending in Z, and they are compared as strings, which orders them in
  // time when they share one format.
  EXPECT_THAT(json["started_at"].get<std::string>(),
              ::testing::MatchesRegex("20[0-9-]+T[0-9:.]+Z"));
  EXPECT_LE(json["started_at"].get<std::string>(), json["finished_at"].get<std::string>());
  // Rows and differences are tallied from the rows themselves, so the report's own counts can be
  // checked against them.
  int64_t rows = 0, different = 0;
  for (const auto& row : json["rows"]) {
    ++rows;
    if (row["result"] == "different") {
      ++different;
      // Only 01.01 is known to differ, and only in FName; other differences are counted but not
      // inspected.
      if (row["key"] == "01.01") {
        EXPECT_EQ(row["differences"][0]["column"], "FName");
        EXPECT_EQ(row["differences"][0]["source"], "'财务部'");
        EXPECT_EQ(row["differences"][0]["target"], "'Finance'");
      }
    }
    if (row["kind"] == "property") {
      EXPECT_TRUE(row["target_id"].is_null());
    }
  }
  // Each row has exactly one of the five results, so their sum must equal the number of rows.
  const auto& total = json["counts"]["total"];
  EXPECT_EQ(total["created"].get<int64_t>() + total["present"].get<int64_t>() +
                total["different"].get<int64_t>() + total["skipped"].get<int64_t>() +
                total["failed"].get<int64_t>(),
            rows);
  EXPECT_EQ(total["different"].get<int64_t>(), different);
  EXPECT_EQ(json["counts"]["department"]["different"], 1);
}

// A row the target's database refuses carries the database's code into the command's
// failure lines and both report forms; stderr shows the first few failed rows of a cause
// without their statements, the report every one. (The target's extra unique index lets
// one department in each level of the tree in.)
TEST_F(TransferVerbsTest, AFailedRowCarriesTheDatabasesCodeIntoEveryReport) {
  ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "20", "-q"}).status, 0);
  // Runs the departments' transfer into a fresh target with the extra index.
  auto transfer = [&](const char* target, const char* report, bool verbose = false) {
    // Each call initialises its own target, so all three runs start from the same empty database
    // with the same index.
    EXPECT_EQ(RunImpexp({"init", Path(target)}).status, 0);
    auto index = RunImpexp({"sql", Path(target),
                            "create unique index ix_one_per_level on t_PA_Item (FItemClassID, "
                            "FLevel)"});
    // Checked so that a failed index creation shows its own error instead of an unexpected
    // transfer result.
    EXPECT_EQ(index.status, 0) << index.err;
    std::vector<std::string> args{"transfer", "--from", Path("source.db"), "--to", Path(target),
                                  "--class", "1", "--dep", "-q", "--report", Path(report)};
    if (verbose) args.push_back("--verbose");
    auto run = RunImpexp(args);
    // Exit 1 because some rows fail; the result is returned so the caller can inspect stderr and
    // stdout.
    EXPECT_EQ(run.status, 1) << run.err;
    return run;
  };
  auto json_run = transfer("target.db", "report.json");
  std::istringstream lines(json_run.err);
  int failed_lines = 0;
  std::string more;
  // Looks for two kinds of stderr line: a "failed: department" line per shown row, and one line
  // counting the failures not shown.
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("failed: ") &&
        line.find(" more like these; the rest are in ") != std::string::npos)
      more = line;
    if (!line.starts_with("failed: department ")) continue;
    ++failed_lines;
    EXPECT_TRUE(line.ends_with(" [SQLite 2067, SQL Server 2601]")) << line;
    EXPECT_EQ(line.find("(statement: "), std::string::npos) << line;
  }
  // Three rows of this cause are shown; the rest go only to the report.
  EXPECT_EQ(failed_lines, 3) << json_run.err;
  EXPECT_THAT(json_run.out, ::testing::ContainsRegex(
                                "\n[0-9]+ departments failed: Cannot insert duplicate key row "
                                "[^\n]*\\[SQLite 2067, SQL Server 2601\\] — the report lists "
                                "every row\n"));
  auto json = nlohmann::json::parse(Slurp(Path("report.json")));
  int failed_rows = 0;
  // Only failed rows may carry "code"; on any other row the key must be absent.
  for (const auto& row : json["rows"]) {
    if (row["result"] != "failed") {
      EXPECT_FALSE(row.contains("code")) << row.dump();
      continue;
    }
    ++failed_rows;
    EXPECT_EQ(row["code"], "SQLite 2067, SQL Server 2601") << row.dump();
  }
  // More rows failed than were shown, and the "more like these" line gives the difference: 7
  // failed rows with 3 shown reads "failed: 4 more like these".
  EXPECT_GT(failed_rows, failed_lines);
  EXPECT_THAT(more, HasSubstr("failed: " + std::to_string(failed_rows - failed_lines) +
                              " more like these"));

  // A second fresh target with the same index, so the CSV report should list the same failures as
  // the JSON one.
  transfer("target2.db", "report.csv");
  std::istringstream csv(Slurp(Path("report.csv")));
  int failed_csv = 0;
  for (std::string line; std::getline(csv, line);) {
    // Failed rows are found by the ",failed," field. The code is quoted in CSV because it contains
    // a comma.
    if (line.find(",failed,") == std::string::npos) continue;
    ++failed_csv;
    EXPECT_THAT(line, HasSubstr(",\"SQLite 2067, SQL Server 2601\",")) << line;
  }
  EXPECT_EQ(failed_csv, failed_rows);

  // --verbose adds the statement of each failed row shown.
  auto verbose_run = transfer("target3.db", "report3.csv", true);
  EXPECT_THAT(verbose_run.err, HasSubstr("(statement: ")) << verbose_run.err;
}

// The transfer carries only departments and banks of class 2. verify with the same sections
// agrees, while verify without section flags also compares employees, which were never carried.
TEST_F(TransferVerbsTest, VerifyComparesTheSectionsTheTransferCarried) {
  ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "40", "-q"}).status, 0);
  ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
  auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
    // Binds class "2", so each call names only the verb and the trailing options.
    return Between(std::move(head), "2", tail);
  };
  ASSERT_EQ(RunImpexp(with({"transfer"}, {"--dep", "--bank", "-q"})).status, 0);
  auto same = RunImpexp(with({"verify"}, {"--dep", "--bank"}));
  EXPECT_EQ(same.status, 0) << same.out;
  EXPECT_THAT(same.out, HasSubstr(", 0 differences"));
  auto all = RunImpexp(with({"verify"}, {}));
  EXPECT_EQ(all.status, 1);
  EXPECT_THAT(all.out, HasSubstr("employee "));
}

// Verify takes the transfer's filters and compares exactly the rows it carried; without
// them the employees left out are missing. Every finding is in the report and the JSON,
// counted as the lines show them.
TEST_F(TransferVerbsTest, VerifyFollowsAFilteredTransferAndReportsEveryFinding) {
  // 120 employees, so that the filter keeps some and leaves others out.
  ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "120", "-q"}).status, 0);
  ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
  auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
    return Between(std::move(head), "1", tail);
  };
  // An SQL condition on alias `a`, passed through as text. Numbers like "000099" compare below
  // "000100" as strings.
  const std::vector<std::string> filter{"--emp-filter", "a.FNumber < '000100'"};
  auto moved = RunImpexp(with({"transfer", "-q"}, filter));
  ASSERT_EQ(moved.status, 0) << moved.err;

  auto same = RunImpexp(with({"verify", "-q"}, filter));
  EXPECT_EQ(same.status, 0) << same.out;
  EXPECT_THAT(same.out, HasSubstr(", 0 differences, 0 missing"));
  auto same_json = RunImpexp(with({"verify", "-q", "--json"}, filter));
  EXPECT_EQ(same_json.status, 0) << same_json.err;
  // The JSON output repeats the filter word for word under "emp_filter".
  nlohmann::json agreed = nlohmann::json::parse(same_json.out);
  EXPECT_EQ(agreed["verb"], "verify");
  EXPECT_EQ(agreed["agrees"], true);
  EXPECT_EQ(agreed["emp_filter"], "a.FNumber < '000100'");
  EXPECT_EQ(agreed["counts"]["total"]["missing"], 0);

  // Without the filter: the employees the transfer left out are missing, one line each
  // (stdout is no terminal here, so none is held back), one report row each.
  auto all = RunImpexp(with({"verify", "-q", "--report", Path("verify.csv")}, {}));
  EXPECT_EQ(all.status, 1);
  size_t missing_lines = 0;
  std::istringstream lines(all.out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("employee ") && line.ends_with(": missing in the target")) ++missing_lines;
  EXPECT_GT(missing_lines, 0u);
  std::istringstream csv(Slurp(Path("verify.csv")));
  std::string header;
  std::getline(csv, header);
  // verify's CSV has fewer columns than a transfer report: no ids, warnings or codes.
  EXPECT_EQ(header, "kind,key,result,reason,differences");
  size_t missing_rows = 0;
  for (std::string line; std::getline(csv, line);)
    if (line.starts_with("employee,") && line.find(",missing,") != std::string::npos)
      ++missing_rows;
  EXPECT_EQ(missing_rows, missing_lines);

  // With both --json and --report, the document on stdout and the file must be equal as parsed
  // JSON.
  auto json = RunImpexp(with({"verify", "-q", "--json", "--report", Path("verify.json")}, {}));
  EXPECT_EQ(json.status, 1);
  nlohmann::json document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document, nlohmann::json::parse(Slurp(Path("verify.json"))));
  EXPECT_EQ(document["agrees"], false);
  EXPECT_EQ(document["counts"]["employee"]["missing"], missing_lines);
  // No filter was given, so the key is absent rather than null or empty.
  EXPECT_FALSE(document.contains("emp_filter"));
  size_t missing_json = 0;
  for (const auto& row : document["rows"])
    missing_json += row["kind"] == "employee" && row["result"] == "missing";
  EXPECT_EQ(missing_json, missing_lines);

  // A filter needs its section, as in the transfer.
  auto refused = RunImpexp(with({"verify", "--dep"}, filter));
  EXPECT_EQ(refused.status, 2);
  EXPECT_THAT(refused.err, HasSubstr("--emp-filter needs --emp"));
}

// On a terminal at most 20 lines of each kind of row and finding are shown; the rest are
// counted, saying where they are. Elsewhere (a pipe, a file) every line is written.
TEST_F(TransferVerbsTest, VerifyOnATerminalShowsTwentyLinesOfEachKind) {
  // 80 employees and nothing transferred, so more than 20 employees are missing.
  ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "80", "-q"}).status, 0);
  ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
  auto employees_missing = [](const std::string& out) {
    size_t lines = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      lines += line.starts_with("employee ") && line.ends_with(": missing in the target");
    return lines;
  };
  // RunImpexp's stdout is no terminal, so every line is written and no " more" line appears.
  auto piped = RunImpexp(Between({"verify", "-q"}, "1", {}));
  EXPECT_EQ(piped.status, 1);
  const size_t all = employees_missing(piped.out);
  // More than 20 lines are needed, or the terminal cases below would have nothing to hold back.
  ASSERT_GT(all, 20u);
  EXPECT_THAT(piped.out, ::testing::Not(HasSubstr(" more")));

  // The two cases differ only in the count line. Without a report it points to --report FILE; with
  // one it says the rest are in the report. For 75 missing employees, both say "75 - 20 = 55
  // more".
  struct Case {
    std::vector<std::string> options;
    std::string more;
  } cases[] = {
      {{}, "employee, missing: " + std::to_string(all - 20) + " more: use --report FILE\n"},
      {{"--report", Path("verify.csv")},
       "employee, missing: " + std::to_string(all - 20) + " more in the report\n"},
  };
  for (const Case& c : cases) {
    // Runs with a terminal as stdout, so exactly 20 employee lines must be shown.
    auto shown = RunImpexpOnATerminal(Between({"verify", "-q"}, "1", c.options));
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(employees_missing(shown.out), 20u) << shown.out;
    EXPECT_THAT(shown.out, HasSubstr(c.more));
    // The closing "verify: " line still follows the held-back count.
    EXPECT_THAT(shown.out, HasSubstr("\nverify: "));
  }
}

}  // namespace
}  // namespace impexp::cli
