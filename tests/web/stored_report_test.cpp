// A finished job's report goes to a file and comes back whole: every field of every row,
// the run, and the names the page shows; a file that is short or not one is refused.
#include "web/stored_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/host/folder_file.h"

namespace impexp::web {
namespace {

using transfer::RowKind;
using transfer::RowResult;

transfer::TransferReport Sample() {
  transfer::TransferReport report;
  report.dry_run = true;
  report.interrupted = true;
  report.seconds = 12.345678;
  report.started = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  report.finished = report.started + std::chrono::milliseconds(12'346);
  report.run = {"import", "张三.json", "target.db", -5, 2147483647, {"Dep", "Emp"}};
  report.rows.push_back({RowKind::kDepartment,
                         7,
                         "01.02",
                         0,
                         RowResult::kSkipped,
                         "the parent \"01\" is missing",
                         {},
                         {},
                         {},
                         "财务部",
                         true});
  report.rows.push_back({RowKind::kEmployee,
                         -9'007'199'254'740'993,
                         "Zoë 𠀋\t\"'",
                         42,
                         RowResult::kDifferent,
                         "",
                         {{"FName", "'新'", "NULL"}, {"Fbasic", "", std::string("a\0b", 3)}},
                         {"bank \"ICBC\" is missing", ""},
                         {},
                         "",
                         false});
  report.rows.push_back(
      {RowKind::kTaxItemMember, 0, "", 0, RowResult::kFailed, "", {}, {}, {}, "", false});
  report.rows.push_back({RowKind::kBank,
                         3,
                         "ICBC",
                         0,
                         RowResult::kFailed,
                         "UNIQUE constraint failed",
                         {},
                         {},
                         {com::DatabaseOrigin::kSqlite, 2067, 0, "", 0},
                         "工商银行",
                         false});
  report.rows.push_back({RowKind::kEmployee,
                         4,
                         "007",
                         0,
                         RowResult::kFailed,
                         "Divide by zero error encountered.",
                         {},
                         {},
                         {com::DatabaseOrigin::kOdbc, 0, 8134, "HY000", 1},
                         "",
                         false});
  report.run.with_parents = true;
  return report;
}

TEST(StoredReportTest, EverythingComesBackAsItWas) {
  host::PrivateFolder folder;
  const auto path = folder.path() / "job1.report";
  const transfer::TransferReport report = Sample();
  const RowNames names = {{{static_cast<int>(RowKind::kEmployee), "Zoë 𠀋\t\"'"}, "王五"},
                          {{static_cast<int>(RowKind::kDepartment), ""}, ""}};
  StoreReport(path, report, names);
  StoredReport back = LoadReport(path);

  EXPECT_EQ(back.names, names);
  const auto& r = back.report;
  EXPECT_EQ(r.dry_run, report.dry_run);
  EXPECT_EQ(r.per_call, report.per_call);
  EXPECT_EQ(r.interrupted, report.interrupted);
  EXPECT_DOUBLE_EQ(r.seconds, report.seconds);
  EXPECT_EQ(r.started, report.started);
  EXPECT_EQ(r.finished, report.finished);
  EXPECT_EQ(r.run.verb, report.run.verb);
  EXPECT_EQ(r.run.source, report.run.source);
  EXPECT_EQ(r.run.target, report.run.target);
  EXPECT_EQ(r.run.source_class, report.run.source_class);
  EXPECT_EQ(r.run.target_class, report.run.target_class);
  EXPECT_EQ(r.run.sections, report.run.sections);
  EXPECT_EQ(r.run.with_parents, report.run.with_parents);
  ASSERT_EQ(r.rows.size(), report.rows.size());
  for (size_t i = 0; i < r.rows.size(); ++i) {
    SCOPED_TRACE(i);
    const auto &a = r.rows[i], &b = report.rows[i];
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.source_id, b.source_id);
    EXPECT_EQ(a.key, b.key);
    EXPECT_EQ(a.target_id, b.target_id);
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(a.reason, b.reason);
    ASSERT_EQ(a.differences.size(), b.differences.size());
    for (size_t d = 0; d < a.differences.size(); ++d) {
      EXPECT_EQ(a.differences[d].column, b.differences[d].column);
      EXPECT_EQ(a.differences[d].source, b.differences[d].source);
      EXPECT_EQ(a.differences[d].target, b.differences[d].target);
    }
    EXPECT_EQ(a.warnings, b.warnings);
    EXPECT_EQ(a.database_code, b.database_code);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.parent_brought_along, b.parent_brought_along);
  }
  // The JSON report made from what came back is the one made from the original.
  EXPECT_EQ(transfer::ReportJson(r), transfer::ReportJson(report));
}

// A file written before the rows' database codes were kept (it ends after the names)
// reads with every row, no codes, no row names and no parents brought along.
TEST(StoredReportTest, AFileWithoutCodesReadsWithNone) {
  host::PrivateFolder folder;
  const auto path = folder.path() / "job.report";
  transfer::TransferReport report = Sample();
  for (auto& row : report.rows) {
    row.database_code = {};
    row.name.clear();
    row.parent_brought_along = false;
  }
  report.run.with_parents = false;
  StoreReport(path, report, {});
  // Without coded rows the codes are one count of 0, and the additions after them a flag
  // and, per row, an empty name and a flag: the older form is the file without them.
  std::filesystem::resize_file(path,
                               std::filesystem::file_size(path) - 8 - 8 - 16 * report.rows.size());
  StoredReport back = LoadReport(path);
  ASSERT_EQ(back.report.rows.size(), report.rows.size());
  EXPECT_EQ(transfer::ReportJson(back.report), transfer::ReportJson(report));
  for (const auto& row : back.report.rows)
    EXPECT_EQ(row.database_code.origin, com::DatabaseOrigin::kNone);
}

TEST(StoredReportTest, AShortOrForeignFileIsRefused) {
  host::PrivateFolder folder;
  const auto path = folder.path() / "job.report";
  StoreReport(path, Sample(), {});
  const auto whole = std::filesystem::file_size(path);
  for (auto size : {whole - 1, whole / 2, decltype(whole){0}}) {
    SCOPED_TRACE(size);
    StoreReport(path, Sample(), {});
    std::filesystem::resize_file(path, size);
    EXPECT_THROW(LoadReport(path), std::runtime_error);
  }
  std::ofstream(path, std::ios::binary) << "{\"rows\": []}";
  EXPECT_THROW(LoadReport(path), std::runtime_error);
  EXPECT_THROW(LoadReport(folder.path() / "missing.report"), std::runtime_error);
}

}  // namespace
}  // namespace impexp::web
