// impexp sql DB STATEMENT: runs one statement text (or a batch) through the driver, as
// the component would send it, and prints the recordset of each statement that gives one.
#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <memory>

#include "cli/cli_support.h"
#include "cli/json_values.h"
#include "cli/verbs.h"
#include "platform/ado/connection.h"
#include "platform/text/strings.h"
#include "platform/text/utf8.h"

namespace impexp::cli {

namespace {

struct SqlOptions {
  std::string db;
  std::string statement;
  bool json = false;
  bool trace = false;
};

std::string Cell(const com::Variant& v) {
  if (v.IsNull()) return "NULL";
  // A bit column shows as SQL Server's own tools show it, not as the variant's True (-1).
  if (v.type() == com::VarType::kBool) return v.AsBool() ? "1" : "0";
  return v.type() == com::VarType::kDate ? v.AsDate().ToDisplayText() : v.TextForm();
}

void PrintTable(const ado::Recordset& rs) {
  const auto& fields = rs.Fields();
  std::vector<size_t> widths;
  for (const auto& f : fields) widths.push_back(text::DisplayWidth(f.name));
  for (int64_t r = 0; r < rs.RecordCount(); ++r)
    for (size_t c = 0; c < fields.size(); ++c)
      widths[c] = std::max(widths[c], text::DisplayWidth(Cell(rs.Value(r, c))));
  auto line = [&](auto cell_of) {
    std::string out;
    for (size_t c = 0; c < fields.size(); ++c) {
      std::string text = cell_of(c);
      out += text + std::string(widths[c] - text::DisplayWidth(text), ' ');
      out += c + 1 < fields.size() ? " | " : "";
    }
    std::cout << text::TrimTrailingSpaces(out) << '\n';
  };
  line([&](size_t c) { return fields[c].name; });
  line([&](size_t c) { return std::string(widths[c], '-'); });
  for (int64_t r = 0; r < rs.RecordCount(); ++r)
    line([&](size_t c) { return Cell(rs.Value(r, c)); });
  fmt::print("({} row{})\n", rs.RecordCount(), rs.RecordCount() == 1 ? "" : "s");
}

// The member name of each column: its name, "(No column name)" for an expression
// without an alias (as SQL Server's tools show it), and a name that came before gets
// " (2)", " (3)", ...: a result may hold several columns of one name, an object not.
std::vector<std::string> MemberNames(const ado::Recordset& rs) {
  std::vector<std::string> names;
  for (const auto& field : rs.Fields()) {
    std::string base = field.name.empty() ? "(No column name)" : field.name;
    std::string name = base;
    for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n)
      name = base + " (" + std::to_string(n) + ")";
    names.push_back(std::move(name));
  }
  return names;
}

// One object per row, its members in the statement's column order.
nlohmann::ordered_json RowsToJson(const ado::Recordset& rs) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  std::vector<std::string> names = MemberNames(rs);
  for (int64_t r = 0; r < rs.RecordCount(); ++r) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    for (size_t c = 0; c < names.size(); ++c) row[names[c]] = ScalarToJson(rs.Value(r, c));
    rows.push_back(std::move(row));
  }
  return rows;
}

int RunSql(const SqlOptions& o) {
  Database db = ResolveDatabase(o.db);
  std::unique_ptr<StderrTrace> trace;
  if (o.trace) trace = std::make_unique<StderrTrace>();
  auto connection = ado::Connection::Open(db.connect_string);
  auto results = connection->ExecuteEach(o.statement);
  if (results.empty()) {
    int64_t n = connection->RecordsAffected();
    std::cout << (n >= 0 ? fmt::format("({} row{} affected)\n", n, n == 1 ? "" : "s") : "done\n");
    return kExitOk;
  }
  if (o.json) {
    // One result set is its array of rows; several are an array of such arrays.
    if (results.size() == 1) {
      std::cout << RowsToJson(*results.front()).dump(2) << '\n';
    } else {
      nlohmann::ordered_json sets = nlohmann::ordered_json::array();
      for (const auto& rs : results) sets.push_back(RowsToJson(*rs));
      std::cout << sets.dump(2) << '\n';
    }
    return kExitOk;
  }
  for (size_t i = 0; i < results.size(); ++i) {
    if (i > 0) std::cout << '\n';
    PrintTable(*results[i]);
  }
  return kExitOk;
}

}  // namespace

VerbSpec SqlVerb() {
  auto o = std::make_shared<SqlOptions>();
  VerbSpec verb{"sql",
                "Run one statement text through the driver exactly as the component sends it",
                "impexp sql source.db \"select FNumber, FName from t_PA_Item where "
                "FItemClassID=2\" --json",
                kDatabaseNote};
  verb.Add("DB", &o->db, "Database file, or a property/connection string (contains '=')")
      .Required();
  verb.Add("STATEMENT", &o->statement, "Statement text (T-SQL as the component writes it)")
      .Required();
  verb.Add("--json", &o->json,
           "Print the rows as JSON, columns in the statement's order (a batch with several "
           "result sets: an array of them)");
  verb.Add("--trace", &o->trace, "Print every statement sent to stderr");
  verb.run = [o] { return RunSql(*o); };
  return verb;
}

}  // namespace impexp::cli
