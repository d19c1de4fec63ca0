// Every statement text the component sends parses under the T-SQL grammar and prints
// back to a text that parses to the same tree: the statements of a recorded transfer
// (the golden trace) and the batches that create the payroll tables on SQL Server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ado/tsql/parser.h"
#include "platform/ado/tsql/printer.h"
#include "schema/schema.h"

namespace impexp::ado::tsql {
namespace {

namespace fs = std::filesystem;

// The statements of a trace file: each follows a header line "-- #<n>".
std::vector<std::string> TraceStatements(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> statements;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("-- #", 0) == 0) {
      statements.emplace_back();
      continue;
    }
    if (statements.empty()) continue;
    if (!statements.back().empty()) statements.back() += '\n';
    statements.back() += line;
  }
  return statements;
}

// Parses each distinct text and checks that its printed form is canonical; returns how
// many distinct texts there were.
size_t ExpectAllParseAndRoundTrip(const std::vector<std::string>& texts) {
  std::set<std::string> distinct(texts.begin(), texts.end());
  for (const std::string& text : distinct) {
    ParseResult first = ParseBatch(text);
    EXPECT_TRUE(first.ok()) << text << "\n" << first.error->message;
    if (!first.ok()) continue;
    std::string printed = Print(first.tree);
    ParseResult second = ParseBatch(printed);
    if (!second.ok()) {
      ADD_FAILURE() << "the printed form does not parse: " << printed;
      continue;
    }
    EXPECT_EQ(Print(second.tree), printed) << text;
  }
  return distinct.size();
}

TEST(TsqlComponentTexts, TheRecordedTransferStatementsParse) {
  std::vector<std::string> statements = TraceStatements(
      fs::path(IMPEXP_SOURCE_DIR) / "tests/transfer/golden/transfer_30_seed7.trace");
  ASSERT_GT(statements.size(), 800u);
  EXPECT_GT(ExpectAllParseAndRoundTrip(statements), 400u);
}

TEST(TsqlComponentTexts, TheSqlServerSchemaBatchesParse) {
  std::vector<std::string> batches = schema::SplitGoBatches(schema::SqlServerDdl());
  ASSERT_FALSE(batches.empty());
  EXPECT_EQ(ExpectAllParseAndRoundTrip(batches), batches.size());
}

}  // namespace
}  // namespace impexp::ado::tsql
