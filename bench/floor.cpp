#include "bench/floor.h"

#include <chrono>
#include <utility>
#include <vector>

#include "platform/ado/session.h"
#include "schema/schema.h"

namespace impexp::bench {

namespace {

using Columns = std::vector<std::pair<std::string, std::string>>;  // name, declared type

Columns ColumnsOf(ado::Session& session, const std::string& schema_name, std::string_view table) {
  auto rs = session.Execute("select name, type from " + schema_name + ".pragma_table_info('" +
                            std::string(table) + "')");
  Columns columns;
  for (int64_t r = 0; r < rs->RecordCount(); ++r)
    columns.emplace_back(rs->Value(r, 0).ToText(), rs->Value(r, 1).ToText());
  return columns;
}

int64_t Count(ado::Session& session, const std::string& table) {
  return session.Execute("select count(*) from " + table)->Value(0, 0).AsInt();
}

std::unique_ptr<ado::Session> Open(const std::string& path) {
  return ado::OpenSession("Driver=SQLite;Database=" + path);
}

}  // namespace

FloorRun MeasureFloor(const std::string& transferred, const std::string& scratch) {
  schema::CreatePayrollDatabase(scratch, /*overwrite=*/true);
  auto session = Open(scratch);
  session->Execute("ATTACH DATABASE '" + transferred + "' AS src");
  std::vector<std::string> copies;
  for (std::string_view name : schema::PayrollTableNames()) {
    const std::string table(name);
    Columns present = ColumnsOf(*session, "main", table);
    std::string list;
    for (const auto& [column, type] : ColumnsOf(*session, "src", table)) {
      bool known = false;
      for (const auto& p : present) known = known || p.first == column;
      if (!known) session->Execute("alter table " + table + " add " + column + " " + type);
      list += (list.empty() ? "" : ",") + column;
    }
    // Rows an empty database holds already are not the transfer's.
    std::string only_new = Count(*session, "main." + table) == 0
                               ? ""
                               : " where rowid not in (select rowid from main." + table + ")";
    copies.push_back("insert into main." + table + " (" + list + ") select " + list + " from src." +
                     table + only_new);
  }
  int64_t before = 0;
  for (std::string_view table : schema::PayrollTableNames())
    before += Count(*session, "main." + std::string(table));

  auto started = std::chrono::steady_clock::now();
  session->BeginTransaction();
  for (const auto& copy : copies) session->Execute(copy);
  session->Commit();
  FloorRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  for (std::string_view table : schema::PayrollTableNames())
    run.rows += Count(*session, "main." + std::string(table));
  run.rows -= before;
  return run;
}

}  // namespace impexp::bench
