#include "schema/schema.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "impexp/error.h"
#include "platform/ado/sqlite/sqlite_database.h"
#include "platform/text/strings.h"

namespace impexp::schema {

void CreatePayrollDatabase(const std::string& path, bool overwrite) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (overwrite && fs::is_regular_file(path, ec)) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix, ec);
    if (fs::exists(path, ec))
      throw com::Error(
          com::kErrDatabase, "impexp.Schema",
          "Cannot create database \"" + path + "\": the existing file cannot be removed");
  }
  ado::sqlite::CreateSqliteDatabase(path, SqliteDdl());
}

std::vector<std::string> SplitGoBatches(std::string_view script) {
  std::vector<std::string> batches;
  std::string batch;
  auto flush = [&] {
    if (!text::TrimWhitespace(batch).empty()) batches.push_back(batch);
    batch.clear();
  };
  size_t pos = 0;
  while (pos < script.size()) {
    size_t end = script.find('\n', pos);
    std::string_view line = script.substr(pos, end == std::string_view::npos ? end : end - pos);
    pos = end == std::string_view::npos ? script.size() : end + 1;
    if (text::EqualsIgnoringAsciiCase(text::TrimWhitespace(line), "GO")) {
      flush();
      continue;
    }
    batch.append(line);
    batch += '\n';
  }
  flush();
  return batches;
}

void ApplySqlServerDdl(ado::Session& session) {
  if (session.ServerName() != "Microsoft SQL Server")
    throw com::Error(com::kErrDatabase, "impexp.Schema",
                     "The SQL Server tables go into a SQL Server database; this server is \"" +
                         session.ServerName() +
                         "\" (a payroll database file is made by impexp init PATH)");
  session.BeginTransaction();
  try {
    for (const std::string& batch : SplitGoBatches(SqlServerDdl())) session.Execute(batch);
    session.Commit();
  } catch (...) {
    if (session.InTransaction()) session.Rollback();
    throw;
  }
}

const std::vector<std::string_view>& PayrollTableNames() {
  static const std::vector<std::string_view> kNames = {
      "t_PA_Item",     "t_PA_ItemClsV",     "t_pa_Department",  "t_pa_BankName",
      "t_pa_Personal", "t_PA_ItemPropDesc", "t_Pa_ItemRefType", "t_PA_ItemRef",
      "t_PAItem",      "t_PANewData",       "t_PAFormula",      "t_PAZeroset",
      "t_pa_TaxPama",  "t_pa_TaxPamaRef",   "t_pa_TaxPaItem",   "t_Pa_TaxPaItemRef",
      "t_pa_Taxinit",
  };
  return kNames;
}

std::vector<std::string> MissingPayrollTables(ado::Session& session) {
  std::vector<std::string> missing;
  for (std::string_view table : PayrollTableNames()) {
    try {
      session.Execute("select * from " + std::string(table) + " where 1=0");
    } catch (const com::Error&) {
      missing.emplace_back(table);
    }
  }
  return missing;
}

bool HasPayrollTables(ado::Session& session) { return MissingPayrollTables(session).empty(); }

std::vector<std::string> PayrollTableColumns(std::string_view table) {
  // Read from the DDL, where each column of a CREATE TABLE stands on a line of its own,
  // its name first, up to the line that closes the table with ");".
  std::vector<std::string> columns;
  bool inside = false;
  std::string_view ddl = SqliteDdl();
  for (size_t pos = 0; pos < ddl.size();) {
    size_t end = std::min(ddl.find('\n', pos), ddl.size());
    std::string_view line = text::TrimWhitespace(ddl.substr(pos, end - pos));
    pos = end + 1;
    std::string_view first = line.substr(0, line.find_first_of(" (,"));
    if (!inside) {
      constexpr std::string_view kCreate = "CREATE TABLE ";
      if (!line.starts_with(kCreate)) continue;
      std::string_view name = line.substr(kCreate.size());
      inside = text::EqualsIgnoringAsciiCase(name.substr(0, name.find_first_of(" (")), table);
    } else if (line.starts_with(")")) {
      break;
    } else if (!first.empty() && !line.starts_with("--") &&
               !text::EqualsIgnoringAsciiCase(first, "PRIMARY") &&
               !text::EqualsIgnoringAsciiCase(first, "UNIQUE") &&
               !text::EqualsIgnoringAsciiCase(first, "CONSTRAINT")) {
      columns.emplace_back(first);
    }
  }
  return columns;
}

}  // namespace impexp::schema
