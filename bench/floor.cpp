#include "bench/floor.h"

#include <sqlite3.h>

#include <chrono>
#include <utility>
#include <vector>

#include "platform/ado/sqlite/sqlite_check.h"
#include "platform/ado/sqlite/sqlite_database.h"
#include "platform/ado/sqlite/sqlite_query.h"
#include "schema/schema.h"

namespace impexp::bench {

namespace {

// The floor copies with plain SQLite statements (ATTACH, pragma_table_info) that the
// driver refuses from callers: it runs them on a connection of its own, opened as the
// driver opens one (collations, functions, settings).
using ado::sqlite::ExecSqlite;
using ado::sqlite::Query;
using Columns = std::vector<std::pair<std::string, std::string>>;  // name, declared type

Columns ColumnsOf(sqlite3* db, const std::string& schema_name, std::string_view table) {
  Query query(db, "select name, type from " + schema_name + ".pragma_table_info('" +
                      std::string(table) + "')");
  Columns columns;
  while (query.Step())
    columns.emplace_back(ado::sqlite::ColumnText(query.get(), 0),
                         ado::sqlite::ColumnText(query.get(), 1));
  return columns;
}

int64_t Count(sqlite3* db, const std::string& table) {
  Query query(db, "select count(*) from " + table);
  query.Step();
  return sqlite3_column_int64(query.get(), 0);
}

}  // namespace

FloorRun MeasureFloor(const std::string& transferred, const std::string& scratch) {
  schema::CreatePayrollDatabase(scratch, /*overwrite=*/true);
  ado::sqlite::DatabasePtr connection = ado::sqlite::OpenDatabase(scratch);
  sqlite3* db = connection.get();
  ExecSqlite(db, "ATTACH DATABASE '" + transferred + "' AS src");
  std::vector<std::string> copies;
  for (std::string_view name : schema::PayrollTableNames()) {
    const std::string table(name);
    Columns present = ColumnsOf(db, "main", table);
    std::string list;
    for (const auto& [column, type] : ColumnsOf(db, "src", table)) {
      bool known = false;
      for (const auto& p : present) known = known || p.first == column;
      if (!known) ExecSqlite(db, "alter table " + table + " add " + column + " " + type);
      list += (list.empty() ? "" : ",") + column;
    }
    // Rows an empty database holds already are not the transfer's.
    std::string only_new = Count(db, "main." + table) == 0
                               ? ""
                               : " where rowid not in (select rowid from main." + table + ")";
    copies.push_back("insert into main." + table + " (" + list + ") select " + list + " from src." +
                     table + only_new);
  }
  int64_t before = 0;
  for (std::string_view table : schema::PayrollTableNames())
    before += Count(db, "main." + std::string(table));

  auto started = std::chrono::steady_clock::now();
  ExecSqlite(db, "BEGIN IMMEDIATE");
  for (const auto& copy : copies) ExecSqlite(db, copy);
  ExecSqlite(db, "COMMIT");
  FloorRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  for (std::string_view table : schema::PayrollTableNames())
    run.rows += Count(db, "main." + std::string(table));
  run.rows -= before;
  return run;
}

}  // namespace impexp::bench
