// Transfer speed against the floor: the same rows copied by INSERT ... SELECT between
// the two attached SQLite files. Each case transfers payroll class 1 of a sample
// database with the given number of employees into an empty target and reports the
// transfer's time, the floor's time and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/ado/session.h"
#include "platform/host/runtime.h"
#include "sample/sample_database.h"
#include "schema/schema.h"
#include "transfer/class_export.h"
#include "transfer/import_plan.h"
#include "transfer/transfer_engine.h"

namespace {

namespace fs = std::filesystem;
using namespace impexp;

fs::path BenchDir() {
  fs::path dir = fs::temp_directory_path() / "impexp_bench";
  fs::create_directories(dir);
  return dir;
}

std::string ConnectString(const fs::path& path) {
  return "Driver=SQLite;Database=" + path.string();
}
std::string Dsn(const fs::path& path) {
  return "ConnectString={" + ConnectString(path) + "};Language=CHS";
}

// A sample source with `employees` employees, made afresh for each run.
fs::path Source(int employees) {
  fs::path path = BenchDir() / ("source_" + std::to_string(employees) + ".db");
  sample::SampleOptions options;
  options.employees = employees;
  options.overwrite = true;
  sample::CreateSampleDatabase(path.string(), options);
  return path;
}

fs::path EmptyTarget(const std::string& name) {
  fs::path path = BenchDir() / name;
  schema::CreatePayrollDatabase(path.string(), /*overwrite=*/true);
  return path;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Copies every payroll table's rows from `source` with INSERT ... SELECT (the property
// columns are added first, outside the timing).
double Floor(const fs::path& source) {
  fs::path target = EmptyTarget("floor.db");
  auto session = ado::OpenSession(ConnectString(target));
  session->Execute("ATTACH DATABASE '" + source.string() + "' AS src");
  auto columns_of = [&](const std::string& schema_name, std::string_view table) {
    auto rs = session->Execute("select name, type from " + schema_name + ".pragma_table_info('" +
                               std::string(table) + "')");
    std::vector<std::pair<std::string, std::string>> cols;
    for (int64_t r = 0; r < rs->RecordCount(); ++r)
      cols.emplace_back(rs->Value(r, 0).ToText(), rs->Value(r, 1).ToText());
    return cols;
  };
  std::vector<std::pair<std::string, std::string>> copies;
  for (std::string_view table : schema::PayrollTableNames()) {
    auto target_cols = columns_of("main", table);
    std::string list;
    for (const auto& [name, type] : columns_of("src", table)) {
      bool present = false;
      for (const auto& t : target_cols) present = present || t.first == name;
      if (!present)
        session->Execute("alter table " + std::string(table) + " add " + name + " " + type);
      list += (list.empty() ? "" : ",") + name;
    }
    copies.emplace_back(std::string(table), list);
  }
  auto started = std::chrono::steady_clock::now();
  session->BeginTransaction();
  for (const auto& [table, list] : copies)
    session->Execute("insert into main." + table + " (" + list + ") select " + list + " from src." +
                     table);
  session->Commit();
  return Seconds(started);
}

double Transfer(const fs::path& source) {
  fs::path target = EmptyTarget("target.db");
  auto started = std::chrono::steady_clock::now();
  host::Runtime runtime;
  transfer::ClassExport exported =
      transfer::ExportClass(runtime, Dsn(source), 1, transfer::Sections::All());
  transfer::ImportPlan plan = transfer::BuildImportPlan(*exported.list, exported.references, 1);
  transfer::TransferReport report = transfer::RunImport(plan, Dsn(target), {});
  if (report.Failed() > 0) throw std::runtime_error("rows failed in the benchmark transfer");
  return Seconds(started);
}

void BM_Transfer(benchmark::State& state) {
  fs::path source = Source(static_cast<int>(state.range(0)));
  double transfer_seconds = 0, floor_seconds = 0;
  for (auto _ : state) {
    transfer_seconds = Transfer(source);
    floor_seconds = Floor(source);
    state.SetIterationTime(transfer_seconds);
  }
  state.counters["floor_s"] = floor_seconds;
  state.counters["transfer_s"] = transfer_seconds;
  state.counters["ratio"] = transfer_seconds / floor_seconds;
  state.counters["employees/s"] = static_cast<double>(state.range(0)) / transfer_seconds;
}

BENCHMARK(BM_Transfer)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
