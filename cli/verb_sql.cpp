// impexp sql DB STATEMENT: runs one statement text (or a batch, or a file of batches)
// through the driver, as the component would send it, and prints the recordset of each
// statement that gives one: as a table, JSON or CSV.
#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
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
  std::string file;  // the batch's file; "-" for standard input
  bool json = false, csv = false;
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

// A CSV field: quoted, its quotes doubled, when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text) {
  return text.find_first_of(",\"\r\n") == std::string::npos ? text : text::QuoteDoubled(text);
}

// A header row of the column names, then a record per row; NULL is an empty field;
// records end in CR LF.
void PrintCsv(const ado::Recordset& rs) {
  auto record = [&](auto cell_of) {
    std::string out;
    for (size_t c = 0; c < rs.Fields().size(); ++c)
      out += (c > 0 ? "," : "") + CsvField(cell_of(c));
    std::cout << out << "\r\n";
  };
  record([&](size_t c) { return rs.Fields()[c].name; });
  for (int64_t r = 0; r < rs.RecordCount(); ++r)
    record(
        [&](size_t c) { return rs.Value(r, c).IsNull() ? std::string() : Cell(rs.Value(r, c)); });
}

// The script of -f FILE or of the argument -: the file's text, standard input's for
// "-", without a byte-order mark an editor may have put in front.
std::string ScriptText(const std::string& source) {
  std::string text;
  if (source == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::ifstream in(source, std::ios::binary);
    if (!in) throw UsageError("cannot read the statement file " + source);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

// The batches of a script: the parts between lines that hold only GO, as SQL Server's
// tools split a script; each part keeps its text as written.
std::vector<std::string> Batches(const std::string& text) {
  std::vector<std::string> batches;
  size_t batch = 0;
  for (size_t line = 0; line <= text.size();) {
    size_t end = std::min(text.find('\n', line), text.size());
    bool go = text::AsciiUpper(
                  text::TrimWhitespace(std::string_view(text).substr(line, end - line))) == "GO";
    if (go || end == text.size()) {
      std::string part = text.substr(batch, (go ? line : end) - batch);
      if (!text::TrimWhitespace(part).empty()) batches.push_back(std::move(part));
      batch = end + 1;
    }
    line = end + 1;
  }
  return batches;
}

int RunSql(const SqlOptions& o) {
  if (o.statement.empty() == o.file.empty())
    throw UsageError("sql wants one statement text: STATEMENT, - (standard input) or -f FILE");
  Database db = ResolveDatabase(o.db);
  // A statement given as such is one batch, whatever lines it holds.
  std::vector<std::string> batches = o.file.empty() && o.statement != "-"
                                         ? std::vector{o.statement}
                                         : Batches(ScriptText(o.file.empty() ? "-" : o.file));
  std::unique_ptr<StderrTrace> trace;
  if (o.trace) trace = std::make_unique<StderrTrace>();
  auto connection = ado::Connection::Open(db.connect_string);
  std::vector<std::shared_ptr<ado::Recordset>> results;
  for (const std::string& batch : batches)
    for (auto& rs : connection->ExecuteEach(batch)) results.push_back(std::move(rs));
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
    if (i > 0) std::cout << (o.csv ? "\r\n" : "\n");
    o.csv ? PrintCsv(*results[i]) : PrintTable(*results[i]);
  }
  return kExitOk;
}

}  // namespace

VerbSpec SqlVerb() {
  auto o = std::make_shared<SqlOptions>();
  VerbSpec verb{"sql",
                "Run a statement text or a file of statements through the driver exactly as the "
                "component sends it",
                "impexp sql source.db \"select FNumber, FName from t_PA_Item where "
                "FItemClassID=2\" --json",
                std::string(kDatabaseNote) +
                    "\nThe tables and their columns are listed as SQL Server lists them: "
                    "select * from INFORMATION_SCHEMA.TABLES (or INFORMATION_SCHEMA.COLUMNS, "
                    "sys.tables, sys.columns)."};
  verb.Add("DB", &o->db, "Database file, or a property/connection string (contains '=')")
      .Required();
  verb.Add("STATEMENT", &o->statement,
           "Statement text (T-SQL as the component writes it); - reads it from standard input");
  verb.Add("-f,--file", &o->file,
           "Read the statements from FILE (- for standard input); lines of GO split batches")
      .Value("FILE")
      .Excludes("STATEMENT");
  verb.Add("--json", &o->json,
           "Print the rows as JSON, columns in the statement's order (a batch with several "
           "result sets: an array of them)");
  verb.Add("--csv", &o->csv,
           "Print the rows as CSV: a header row, then a record per row, NULL as an empty "
           "field (several result sets: separated by an empty line)")
      .Excludes("--json");
  verb.Add("--trace", &o->trace, "Print every statement sent to stderr");
  verb.run = [o] { return RunSql(*o); };
  return verb;
}

}  // namespace impexp::cli
