// impexp sql DB STATEMENT: runs one statement text through the driver, as the
// component would send it, and prints its recordset.
#include <fmt/format.h>

#include <iostream>
#include <memory>

#include "cli/cli_support.h"
#include "cli/json_values.h"
#include "cli/verbs.h"
#include "platform/ado/connection.h"

namespace impexp::cli {

namespace {

struct SqlOptions {
  std::string db;
  std::string statement;
  bool json = false;
  bool trace = false;
};

// Display width of UTF-8 text: East Asian wide characters take two columns.
size_t DisplayWidth(const std::string& s) {
  size_t width = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    width += len >= 3 ? 2 : 1;
    i += len;
  }
  return width;
}

std::string Cell(const com::Variant& v) {
  if (v.IsNull()) return "NULL";
  return v.type() == com::VarType::kDate ? v.AsDate().ToDisplayText() : v.TextForm();
}

void PrintTable(const ado::Recordset& rs) {
  const auto& fields = rs.Fields();
  std::vector<size_t> widths;
  for (const auto& f : fields) widths.push_back(DisplayWidth(f.name));
  for (int64_t r = 0; r < rs.RecordCount(); ++r)
    for (size_t c = 0; c < fields.size(); ++c)
      widths[c] = std::max(widths[c], DisplayWidth(Cell(rs.Value(r, c))));
  auto line = [&](auto cell_of) {
    std::string out;
    for (size_t c = 0; c < fields.size(); ++c) {
      std::string text = cell_of(c);
      out += text + std::string(widths[c] - DisplayWidth(text), ' ');
      out += c + 1 < fields.size() ? " | " : "";
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    std::cout << out << '\n';
  };
  line([&](size_t c) { return fields[c].name; });
  line([&](size_t c) { return std::string(widths[c], '-'); });
  for (int64_t r = 0; r < rs.RecordCount(); ++r)
    line([&](size_t c) { return Cell(rs.Value(r, c)); });
  std::cout << fmt::format("({} row{})\n", rs.RecordCount(), rs.RecordCount() == 1 ? "" : "s");
}

void PrintJson(const ado::Recordset& rs) {
  nlohmann::json rows = nlohmann::json::array();
  for (int64_t r = 0; r < rs.RecordCount(); ++r) {
    nlohmann::json row = nlohmann::json::object();
    for (size_t c = 0; c < rs.Fields().size(); ++c)
      row[rs.Fields()[c].name] = ScalarToJson(rs.Value(r, c));
    rows.push_back(std::move(row));
  }
  std::cout << rows.dump(2) << '\n';
}

int RunSql(const SqlOptions& o) {
  Database db = ResolveDatabase(o.db);
  std::unique_ptr<StderrTrace> trace;
  if (o.trace) trace = std::make_unique<StderrTrace>();
  auto connection = ado::Connection::Open(db.connect_string);
  auto rs = connection->Execute(o.statement);
  if (!rs->IsOpen()) {
    int64_t n = connection->RecordsAffected();
    std::cout << (n >= 0 ? fmt::format("({} row{} affected)\n", n, n == 1 ? "" : "s") : "done\n");
    return kExitOk;
  }
  if (o.json)
    PrintJson(*rs);
  else
    PrintTable(*rs);
  return kExitOk;
}

}  // namespace

void AddSqlVerb(CLI::App& app, VerbRun& run) {
  auto o = std::make_shared<SqlOptions>();
  CLI::App* sub = app.add_subcommand(
      "sql", "Run one statement text through the driver exactly as the component sends it");
  sub->add_option("DB", o->db, "Database file, or a property/connection string (contains '=')")
      ->required();
  sub->add_option("STATEMENT", o->statement, "Statement text (T-SQL as the component writes it)")
      ->required();
  sub->add_flag("--json", o->json, "Print the rows as JSON");
  sub->add_flag("--trace", o->trace, "Print every statement sent to stderr");
  sub->callback([o, &run] { run = [o] { return RunSql(*o); }; });
}

}  // namespace impexp::cli
