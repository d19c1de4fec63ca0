// ALTER TABLE ... ADD and CREATE TABLE with SQL Server types, as the SQLite statements that
// add the same columns or make the same table.
#include "platform/ado/sqlite/table_definitions.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "impexp/error.h"
#include "platform/ado/sqlite/tsql_functions.h"
#include "platform/ado/tsql/syntax_tree.h"
#include "platform/text/strings.h"

namespace impexp::ado::sqlite {

namespace {

constexpr char kSource[] = "impexp.SQLite";

// `number` is SQL Server's message number for the refusal, 0 where its words are the
// driver's own.
[[noreturn]] void Reject(int number, std::string message) {
  com::DatabaseCode code;
  code.origin = com::DatabaseOrigin::kSqlite;
  code.sql_server_number = number;
  throw com::Error(com::kErrDatabase, kSource, std::move(message), std::move(code));
}

// The SQLite column type for a SQL Server type: `name` is the type's word, `args` the
// numbers (or "max") inside its parentheses.
std::string TranslateType(std::string_view column, std::string_view name,
                          const std::vector<std::string>& args, bool has_parens) {
  std::string type = text::AsciiLower(name);
  auto text_type = [&](int max_size) {
    std::string size = args.empty() ? (has_parens ? "" : "1") : text::AsciiLower(args[0]);
    if (size == "max") return text::AsciiUpper(type) + "(MAX) COLLATE " + kTextCollation;
    int n = -1;
    auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), n);
    if (ec != std::errc() || end != size.data() + size.size() || args.size() > 1)
      Reject(0, "Incorrect syntax near the type of column '" + std::string(column) + "'.");
    if (n == 0) Reject(0, "Column length 0 is invalid: a text column needs a length of 1 or more.");
    if (n > max_size)
      Reject(131, "The size (" + size + ") given to the column '" + std::string(column) +
                      "' exceeds the maximum allowed for any data type (" +
                      std::to_string(max_size) + ").");
    return text::AsciiUpper(type) + "(" + size + ") COLLATE " + kTextCollation;
  };
  if (type == "nvarchar" || type == "nchar") return text_type(4000);
  if (type == "varchar" || type == "char") return text_type(8000);
  // The word LOB tells the front-end that the column is text or ntext, which SQL Server
  // neither compares nor sorts; the payroll tables' own NTEXT column is nvarchar(max) on
  // SQL Server and is declared without it.
  if (type == "text" || type == "ntext")
    return text::AsciiUpper(type) + " LOB COLLATE " + kTextCollation;
  if (type == "datetime" || type == "smalldatetime" || type == "date" || type == "datetime2")
    return std::string("DATETIME TEXT COLLATE ") + kDateCollation;
  if (type == "bit" || type == "int" || type == "integer" || type == "smallint" ||
      type == "tinyint" || type == "bigint")
    return text::AsciiUpper(type == "integer" ? "int" : type);
  // Money and decimals are kept as exact decimal text (see schema/payroll.sql).
  if (type == "money" || type == "smallmoney")
    return text::AsciiUpper(type) + " TEXT COLLATE " + kNumberCollation;
  if (type == "float" || type == "real") return "FLOAT";
  if (type == "decimal" || type == "numeric") {
    std::string precision = args.size() > 0 ? args[0] : "18";
    std::string scale = args.size() > 1 ? args[1] : "0";
    if (precision == "0")
      Reject(0, "Column length 0 is invalid: a text column needs a length of 1 or more.");
    int p = 0, s = 0;
    std::from_chars(precision.data(), precision.data() + precision.size(), p);
    std::from_chars(scale.data(), scale.data() + scale.size(), s);
    if (p > 38)
      Reject(2750, "Column or parameter #1: Specified column precision " + precision +
                       " is greater than the maximum precision of 38.");
    if (s > p)
      Reject(183, "The scale (" + scale + ") for column '" + std::string(column) +
                      "' must be within the range 0 to " + precision + ".");
    // SQLite wants the parentheses after every word of a type name.
    return "DECIMAL TEXT(" + precision + "," + scale + ") COLLATE " + kNumberCollation;
  }
  Reject(2715,
         "Column, parameter, or variable #1: Cannot find data type " + std::string(name) + ".");
}

// A column's DEFAULT as SQLite text: a constant (a number, a string, NULL, a signed
// number, any of them in parentheses).
std::string DefaultConstant(const tsql::Node& value) {
  using tsql::NodeKind;
  switch (value.kind) {
    case NodeKind::kNumber:
      return value.text;
    case NodeKind::kString:
      return text::QuoteDoubled(value.text, '\'');
    case NodeKind::kNull:
      return "NULL";
    case NodeKind::kUnary:
      if ((value.text == "-" || value.text == "+") && value.children[0].kind == NodeKind::kNumber)
        return value.text + value.children[0].text;
      break;
    case NodeKind::kParens:
      return "(" + DefaultConstant(value.children[0]) + ")";
    default:
      break;
  }
  Reject(0, "not supported by the embedded database: a DEFAULT other than a constant");
}

// The SQLite type of a column definition (kColumnDefinition) for its SQL Server type.
std::string ColumnType(const tsql::Node& column) {
  const tsql::Node& type = column.children[0];
  std::vector<std::string> args;
  for (const tsql::Node& arg : type.children) args.push_back(arg.text);
  return TranslateType(column.text, type.text, args, !args.empty());
}

// " NOT NULL", " DEFAULT 0" for a column's nullability or default; nullopt for another
// constraint.
std::optional<std::string> ValueConstraint(const tsql::Node& constraint) {
  if (constraint.kind == tsql::NodeKind::kNullability) return " " + constraint.text;
  if (constraint.kind == tsql::NodeKind::kDefaultValue)
    return " DEFAULT " + DefaultConstant(constraint.children[0]);
  return std::nullopt;
}

}  // namespace

AlterTableAdd AlterTableAddOf(const tsql::Node& alter) {
  using tsql::NodeKind;
  AlterTableAdd out;
  out.table = alter.children[0].children.back().text;
  for (size_t i = 1; i < alter.children.size(); ++i) {
    const tsql::Node& column = alter.children[i];
    std::string definition = ColumnType(column);
    for (size_t c = 1; c < column.children.size(); ++c) {
      const tsql::Node& constraint = column.children[c];
      if (auto value = ValueConstraint(constraint)) {
        definition += *value;
        continue;
      }
      switch (constraint.kind) {
        case NodeKind::kPrimaryKey:
          definition += " PRIMARY KEY";
          break;
        default:
          Reject(0, "not supported by the embedded database: IDENTITY in ALTER TABLE ... ADD");
      }
    }
    out.statements.push_back("ALTER TABLE " + text::QuoteDoubled(out.table) + " ADD COLUMN " +
                             text::QuoteDoubled(column.text) + " " + definition);
    out.columns.push_back(column.text);
  }
  return out;
}

namespace {

// The value of an IDENTITY's seed or increment (a number, maybe signed).
int64_t IdentityNumber(const tsql::Node& number) {
  bool negative = number.kind == tsql::NodeKind::kUnary && number.text == "-";
  const tsql::Node& digits = number.kind == tsql::NodeKind::kUnary ? number.children[0] : number;
  int64_t value = 0;
  auto [end, ec] =
      std::from_chars(digits.text.data(), digits.text.data() + digits.text.size(), value);
  if (ec != std::errc() || end != digits.text.data() + digits.text.size())
    Reject(0, "not supported by the embedded database: an IDENTITY seed that is no whole number");
  return negative ? -value : value;
}

// The types SQL Server numbers an identity column in (message 2749 for any other).
bool TakesIdentity(const tsql::Node& type) {
  std::string name = text::AsciiLower(type.text);
  if (name == "int" || name == "integer" || name == "bigint" || name == "smallint" ||
      name == "tinyint")
    return true;
  return (name == "decimal" || name == "numeric") &&
         (type.children.size() < 2 || type.children[1].text == "0");
}

}  // namespace

AlterTableAdd CreateTableOf(const tsql::Node& create) {
  using tsql::NodeKind;
  AlterTableAdd out;
  out.table = create.children[0].children.back().text;
  std::vector<std::string> elements;
  std::optional<int64_t> seed;
  std::string identity_column;    // quoted
  std::vector<std::string> keys;  // columns declared PRIMARY KEY, on the column or the table
  for (size_t i = 1; i < create.children.size(); ++i) {
    const tsql::Node& element = create.children[i];
    if (element.kind == NodeKind::kPrimaryKey) {
      for (const tsql::Node& column : element.children[0].children)
        keys.push_back(text::QuoteDoubled(column.text));
      continue;
    }
    const tsql::Node& type = element.children[0];
    std::string definition = ColumnType(element);
    std::string constraints;
    bool identity = false;
    for (size_t c = 1; c < element.children.size(); ++c) {
      const tsql::Node& constraint = element.children[c];
      if (auto value = ValueConstraint(constraint)) {
        constraints += *value;
        continue;
      }
      switch (constraint.kind) {
        case NodeKind::kPrimaryKey:
          keys.push_back(text::QuoteDoubled(element.text));
          break;
        case NodeKind::kIdentity:
          identity = true;
          if (seed)
            Reject(2744, "Multiple identity columns specified for table '" + out.table +
                             "'. Only one identity column per table is allowed.");
          if (!TakesIdentity(type))
            Reject(2749, "Identity column '" + element.text +
                             "' must be of data type int, bigint, smallint, tinyint, or decimal "
                             "or numeric with a scale of 0, and constrained to be nonnullable.");
          seed = constraint.children.empty() ? 1 : IdentityNumber(constraint.children[0]);
          if (!constraint.children.empty() && IdentityNumber(constraint.children[1]) != 1)
            Reject(0, "not supported by the embedded database: an IDENTITY increment other than 1");
          break;
        default:
          Reject(0, "not supported by the embedded database: this column constraint");
      }
    }
    // SQLite numbers only its row id, and never reuses a number only with AUTOINCREMENT:
    // the identity column becomes the row id.
    if (identity) {
      definition = "INTEGER PRIMARY KEY AUTOINCREMENT";
      identity_column = text::QuoteDoubled(element.text);
    }
    elements.push_back(text::QuoteDoubled(element.text) + " " + definition + constraints);
  }
  // The declared key of a table whose row id is its identity column stays unique.
  if (!keys.empty()) {
    std::string list;
    for (const std::string& key : keys) list += (list.empty() ? "" : ", ") + key;
    bool identity_is_key = keys.size() == 1 && keys[0] == identity_column;
    if (!identity_is_key) elements.push_back((seed ? "UNIQUE (" : "PRIMARY KEY (") + list + ")");
  }
  std::string statement = "CREATE TABLE " + text::QuoteDoubled(out.table) + " (";
  for (size_t i = 0; i < elements.size(); ++i) statement += (i ? ", " : "") + elements[i];
  out.statements.push_back(statement + ")");
  // AUTOINCREMENT gives the next number after the sequence's: the first row gets the seed.
  if (seed && *seed != 1)
    out.statements.push_back("INSERT INTO sqlite_sequence (name, seq) VALUES (" +
                             text::QuoteDoubled(out.table, '\'') + ", " +
                             std::to_string(*seed - 1) + ")");
  return out;
}

}  // namespace impexp::ado::sqlite
