// The statements a transfer sends, compared byte for byte with a recorded trace: work on
// speed (streaming, the driver, the host) must not change what any import call sends.
//
// After a change that alters the trace on purpose, record it again with
//   IMPEXP_UPDATE_GOLDEN=1 build/bin/impexp_tests --gtest_filter='GoldenTrace*'
// and say in the commit why the statements changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "impexp/class_export.h"
#include "impexp/host_runtime.h"
#include "impexp/import_plan.h"
#include "impexp/transfer_engine.h"
#include "platform/ado/connection.h"
#include "platform/ado/trace.h"
#include "sample/sample_database.h"
#include "schema/schema.h"
#include "tests/support/temp_folder.h"

namespace impexp::transfer {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldenFile =
    fs::path(IMPEXP_SOURCE_DIR) / "tests/transfer/golden/transfer_30_seed7.trace";

// One statement per entry: a numbered header line, then the text as sent.
std::string TraceText(const std::vector<std::string>& statements) {
  std::string text;
  for (size_t i = 0; i < statements.size(); ++i)
    text += "-- #" + std::to_string(i + 1) + "\n" + statements[i] + "\n";
  return text;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The first line where the two texts part, for a readable failure.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream a(expected), b(actual);
  std::string la, lb;
  for (int line = 1;; ++line) {
    bool more_a = static_cast<bool>(std::getline(a, la));
    bool more_b = static_cast<bool>(std::getline(b, lb));
    if (!more_a && !more_b) return "the texts differ only in their line ends";
    if (!more_a || !more_b || la != lb)
      return "line " + std::to_string(line) + ":\n  recorded: " + (more_a ? la : "<end>") +
             "\n  now:      " + (more_b ? lb : "<end>");
  }
}

TEST(GoldenTrace, TransferOfASmallSampleSendsTheRecordedStatements) {
  impexp::testing::TempFolder folder;
  const fs::path& dir = folder.path();
  sample::SampleOptions options;
  options.employees = 30;
  options.seed = 7;
  sample::CreateSampleDatabase((dir / "source.db").string(), options);
  schema::CreatePayrollDatabase((dir / "target.db").string(), false);
  auto dsn = [&](const char* name) {
    return "ConnectString={Driver=SQLite;Database=" + (dir / name).string() + "};Language=CHS";
  };

  ImportPlan plan = [&] {
    host::Runtime runtime;
    ClassExport exported = ExportClass(runtime, dsn("source.db"), 1, Sections::All());
    return BuildImportPlan(*exported.list, exported.references, 1);
  }();
  std::string trace;
  {
    ado::StatementRecorder recorder;
    TransferReport report = RunImport(plan, dsn("target.db"), {});
    EXPECT_EQ(report.Failed(), 0);
    trace = TraceText(recorder.statements());
  }
  ASSERT_NE(trace.find("t_pa_Personal"), std::string::npos) << "the trace holds no employee";

  if (const char* update = std::getenv("IMPEXP_UPDATE_GOLDEN"); update && *update == '1') {
    fs::create_directories(kGoldenFile.parent_path());
    std::ofstream(kGoldenFile, std::ios::binary) << trace;
    GTEST_SKIP() << "recorded " << kGoldenFile;
  }
  ASSERT_TRUE(fs::exists(kGoldenFile)) << kGoldenFile << " is missing";
  std::string recorded = ReadWhole(kGoldenFile);
  EXPECT_TRUE(recorded == trace) << "the transfer sends other statements than recorded, at "
                                 << FirstDifference(recorded, trace);
}

}  // namespace
}  // namespace impexp::transfer
