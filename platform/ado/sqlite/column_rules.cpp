#include "platform/ado/sqlite/column_rules.h"

#include <sqlite3.h>

#include <cctype>
#include <memory>
#include <vector>

#include "platform/ado/sqlite/sqlite_check.h"
#include "platform/ado/sqlite/sqlite_database.h"
#include "platform/ado/sqlite/sqlite_query.h"
#include "platform/ado/sqlite/table_definitions.h"
#include "platform/ado/sqlite/tsql_semantics.h"
#include "platform/text/strings.h"

namespace impexp::ado::sqlite {

namespace {

// tsql_check takes at most SQLite's 127 function arguments: the rules and the values.
constexpr size_t kValuesPerCheck = 100;

// "=name" for a rule whose errors name the column: bytes outside [A-Za-z0-9_] as %XX,
// so that the rule stays one word inside a quoted SQL text.
std::string NameSuffix(std::string_view column) {
  // Each byte that is escaped is written as two upper-case hex digits, high half first; "unit
  // price" becomes "=unit%20price".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "=";
  for (char c : column) {
    auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '_') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

// The rule word of a declared type, or "" for a column without a rule
// (tsql_functions.h lists them).
std::string RuleFor(const ColumnType& type, std::string_view column) {
  // A rule word is a kind letter, then any parameters, then the name suffix. A decimal(12,2)
  // column named Amt gives "r2=Amt" without exact_text and "R12,2=Amt" with it. A text length of
  // zero or less gives no rule.
  switch (type.kind) {
    case ColumnKind::kDateTime:
      return "d";
    case ColumnKind::kInteger:
      return "i";
    case ColumnKind::kBigInt:
      return "l";
    case ColumnKind::kBit:
      return "b";
    case ColumnKind::kFloat:
      return "f";
    case ColumnKind::kMoney:
      if (!type.exact_text) return "m" + NameSuffix(column);
      return (type.precision == 10 ? "N" : "M") + NameSuffix(column);
    case ColumnKind::kDecimal:
      if (!type.exact_text) return "r" + std::to_string(type.scale) + NameSuffix(column);
      return "R" + std::to_string(type.precision) + "," + std::to_string(type.scale) +
             NameSuffix(column);
    case ColumnKind::kText:
      return type.length > 0 ? "t" + std::to_string(type.length) : "";
    default:
      return "";
  }
}

struct RuleColumn {
  std::string name;
  std::string rule;
};

// InstallColumnRules and RuleConvertedDateColumns both name the triggers through these two
// functions, so the names always match.
std::string InsertTriggerName(const std::string& table) { return "tsql_rules_ins_" + table; }
std::string UpdateTriggerName(const std::string& table) { return "tsql_rules_upd_" + table; }

// What the trigger sets a converted column to.
std::string ConvertedValue(const std::string& rule, const std::string& column) {
  // For rule "d" and column Start this gives tsql_convert('d', NEW."Start"), which is the exact
  // string that RuleConvertedDateColumns looks for.
  return "tsql_convert('" + rule + "', NEW." + text::QuoteDoubled(column) + ")";
}

// The table's own spelling, "" when there is no such table.
std::string TableName(sqlite3* db, std::string_view table) {
  // COLLATE NOCASE lets any spelling of the name find the table; the stored spelling is what gets
  // returned.
  Query query(db, "SELECT name FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE");
  query.Bind(1, table);
  return query.Step() ? ColumnText(query.get(), 0) : std::string();
}

std::vector<DeclaredColumn> DeclaredColumns(sqlite3* db, const std::string& table) {
  std::vector<DeclaredColumn> columns;
  // pk is a column's position within the primary key, starting at 1, and 0 when the column is not
  // part of the key.
  Query query(db, "SELECT name, type, pk FROM pragma_table_info(?1)");
  query.Bind(1, table);
  while (query.Step())
    columns.push_back({ColumnText(query.get(), 0), ColumnText(query.get(), 1),
                       sqlite3_column_int(query.get(), 2) > 0});
  return columns;
}

}  // namespace

std::vector<std::string> ColumnRuleStatements(std::string_view table,
                                              const std::vector<DeclaredColumn>& declared) {
  std::string name(table);
  std::vector<RuleColumn> columns;
  // The key columns are counted first, because only the sole column of a single-column key can be
  // the rowid alias.
  int primary_key_columns = 0;
  for (const DeclaredColumn& column : declared) primary_key_columns += column.primary_key;
  for (const DeclaredColumn& column : declared) {
    // The type must read exactly INTEGER, ignoring case, so an INT key column keeps its rule; in a
    // composite key every column keeps its rule.
    bool rowid_alias = column.primary_key && text::EqualsIgnoringAsciiCase(column.type, "INTEGER");
    if (rowid_alias && primary_key_columns == 1) continue;  // SQLite checks it itself
    std::string rule = RuleFor(ClassifyDeclaredType(column.type), column.name);
    if (!rule.empty()) columns.push_back({column.name, std::move(rule)});
  }

  std::string insert_trigger = text::QuoteDoubled(InsertTriggerName(name));
  std::string update_trigger = text::QuoteDoubled(UpdateTriggerName(name));
  // The DROP statements are always emitted, so a table whose columns no longer have any rule is
  // left without triggers.
  std::vector<std::string> statements = {"DROP TRIGGER IF EXISTS " + insert_trigger,
                                         "DROP TRIGGER IF EXISTS " + update_trigger};
  if (!columns.empty()) {
    std::string condition, assignments;
    // The rules are split into chunks of kValuesPerCheck; 230 rule columns give the chunks 0-99,
    // 100-199 and 200-229, joined into three tsql_check calls.
    for (size_t begin = 0; begin < columns.size(); begin += kValuesPerCheck) {
      size_t end = std::min(columns.size(), begin + kValuesPerCheck);
      std::string rules, values;
      for (size_t i = begin; i < end; ++i) {
        rules += (i > begin ? " " : "") + columns[i].rule;
        values += ", NEW." + text::QuoteDoubled(columns[i].name);
      }
      // "+", not OR: every chunk must run, so that every value is checked.
      condition += (begin > 0 ? " + " : "") + ("tsql_check('" + rules + "'" + values + ")");
    }
    for (const RuleColumn& c : columns) {
      // A text rule only checks the value and converts nothing, so its column gets no assignment.
      if (c.rule[0] == 't') continue;
      assignments += (assignments.empty() ? "" : ", ") + text::QuoteDoubled(c.name) + " = " +
                     ConvertedValue(c.rule, c.name);
    }
    // When nothing is converted, the body is a statement that changes nothing, so the check in
    // WHEN still runs on each row. WHERE rowid = NEW.rowid limits the rewrite to the row that was
    // just written.
    std::string body = assignments.empty() ? "SELECT NULL;"
                                           : "UPDATE " + text::QuoteDoubled(name) + " SET " +
                                                 assignments + " WHERE rowid = NEW.rowid;";
    for (const auto& [trigger, event] :
         {std::pair{insert_trigger, "INSERT"}, std::pair{update_trigger, "UPDATE"}})
      statements.push_back("CREATE TRIGGER " + trigger + " AFTER " + event + " ON " +
                           text::QuoteDoubled(name) + " WHEN " + condition + " > 0 BEGIN " + body +
                           " END");
  }
  return statements;
}

void InstallColumnRules(sqlite3* db, std::string_view table) {
  // The table's own spelling names the triggers, whatever spelling the caller used.
  std::string name = TableName(db, table);
  // A table that does not exist raises an error here, whereas RuleConvertedDateColumns returns an
  // empty list in the same case.
  if (name.empty()) ThrowError("no such table: " + std::string(table), "", 0, SQLITE_ERROR);
  std::string sql;
  // The two drops come before the two creates, and the four statements run as one script.
  for (const std::string& statement : ColumnRuleStatements(name, DeclaredColumns(db, name)))
    sql += statement + ";\n";
  ExecSqlite(db, sql);
}

std::vector<std::string> RuleConvertedDateColumns(sqlite3* db, std::string_view table,
                                                  bool on_insert) {
  std::vector<std::string> dates;
  std::string name = TableName(db, table);
  if (name.empty()) return dates;
  std::string trigger;
  {
    Query query(db, "SELECT sql FROM sqlite_master WHERE type='trigger' AND name=?1");
    query.Bind(1, on_insert ? InsertTriggerName(name) : UpdateTriggerName(name));
    // A table that has no trigger for this event gives an empty list.
    if (!query.Step()) return dates;
    trigger = ColumnText(query.get(), 0);
  }
  // A column the trigger converts is named in its body as the trigger was made; one
  // added to the table since, without new triggers, is not.
  for (const DeclaredColumn& column : DeclaredColumns(db, name))
    if (ClassifyDeclaredType(column.type).kind == ColumnKind::kDateTime &&
        trigger.find(ConvertedValue("d", column.name)) != std::string::npos)
      dates.push_back(column.name);
  return dates;
}

void InstallAllColumnRules(sqlite3* db) {
  std::vector<std::string> tables;
  {
    // Internal sqlite_ tables are skipped. The inner scope ends this query before any trigger DDL
    // runs on the same connection.
    Query query(db,
                "SELECT name FROM sqlite_master WHERE type='table' AND "
                "substr(name, 1, 7) <> 'sqlite_' ORDER BY name");
    while (query.Step()) tables.push_back(ColumnText(query.get(), 0));
  }
  // InstallColumnRules looks up each name again, and throws if a listed table has disappeared in
  // the meantime.
  for (const std::string& table : tables) InstallColumnRules(db, table);
}

}  // namespace impexp::ado::sqlite
