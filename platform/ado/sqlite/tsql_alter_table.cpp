// ALTER TABLE ... ADD with SQL Server types, as the SQLite statements that add the same
// columns.
#include <charconv>

#include "impexp/error.h"
#include "platform/ado/sqlite/tsql_functions.h"
#include "platform/ado/sqlite/tsql_rewrite.h"
#include "platform/ado/tsql/syntax_tree.h"
#include "platform/text/strings.h"

namespace impexp::ado::sqlite {

namespace {

constexpr char kSource[] = "impexp.SQLite";

// The name a word or quoted-name token stands for, read as SQLite reads it: "..." and
// `...` with their closing quote doubled inside, [...] to the first ']'.
std::string NameOf(const Token& t) {
  // A plain word is its own name; only quoted names are unwrapped.
  if (t.kind != TokenKind::kQuotedName) return std::string(t.text);
  char open = t.text.front();
  char close = open == '[' ? ']' : open;
  std::string name;
  std::string_view inner = t.text.substr(1);
  // The closing quote is dropped only when the token has one; an unterminated name keeps
  // everything after its opening quote.
  if (t.closed && !inner.empty()) inner.remove_suffix(1);
  for (size_t i = 0; i < inner.size(); ++i) {
    name += inner[i];
    // A doubled closing quote stands for one, so "a""b" gives a"b; inside [...] every character is
    // kept as it is.
    if (open != '[' && inner[i] == close && i + 1 < inner.size() && inner[i + 1] == close) ++i;
  }
  return name;
}

bool IsName(const Token& t) {
  return t.kind == TokenKind::kWord || t.kind == TokenKind::kQuotedName;
}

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
    // A bare type such as nvarchar has length 1. Empty parentheses give an empty size, which fails
    // the parse below.
    std::string size = args.empty() ? (has_parens ? "" : "1") : text::AsciiLower(args[0]);
    if (size == "max") return text::AsciiUpper(type) + "(MAX) COLLATE " + kTextCollation;
    int n = -1;
    auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), n);
    // The size must be a single argument made only of digits: "10x" or (10,2) on a text type is a
    // syntax error.
    if (ec != std::errc() || end != size.data() + size.size() || args.size() > 1)
      Reject(0, "Incorrect syntax near the type of column '" + std::string(column) + "'.");
    if (n == 0) Reject(0, "Column length 0 is invalid: a text column needs a length of 1 or more.");
    // nvarchar(5000) exceeds 4000 and gets message 131, while varchar(5000) is within 8000.
    if (n > max_size)
      Reject(131, "The size (" + size + ") given to the column '" + std::string(column) +
                      "' exceeds the maximum allowed for any data type (" +
                      std::to_string(max_size) + ").");
    // The size keeps its written digits, so nvarchar(80) becomes NVARCHAR(80) followed by the text
    // collation.
    return text::AsciiUpper(type) + "(" + size + ") COLLATE " + kTextCollation;
  };
  if (type == "nvarchar" || type == "nchar") return text_type(4000);
  if (type == "varchar" || type == "char") return text_type(8000);
  // text and ntext take no size and are not checked for one.
  if (type == "text" || type == "ntext")
    return text::AsciiUpper(type) + " COLLATE " + kTextCollation;
  // All four date types share one stored form and collation.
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
    // Missing arguments follow SQL Server's defaults, so decimal gives DECIMAL TEXT(18,0) and
    // decimal(10) gives DECIMAL TEXT(10,0).
    std::string scale = args.size() > 1 ? args[1] : "0";
    if (precision == "0")
      Reject(0, "Column length 0 is invalid: a text column needs a length of 1 or more.");
    int p = 0, s = 0;
    std::from_chars(precision.data(), precision.data() + precision.size(), p);
    std::from_chars(scale.data(), scale.data() + scale.size(), s);
    // decimal(40,2) is refused with 2750, and decimal(5,7) with 183 because its scale exceeds its
    // precision.
    if (p > 38)
      Reject(2750, "Column or parameter #1: Specified column precision " + precision +
                       " is greater than the maximum precision of 38.");
    if (s > p)
      Reject(183, "The scale (" + scale + ") for column '" + std::string(column) +
                      "' must be within the range 0 to " + precision + ".");
    // SQLite wants the parentheses after every word of a type name.
    return "DECIMAL TEXT(" + precision + "," + scale + ") COLLATE " + kNumberCollation;
  }
  // Every type name not matched above ends here, with message 2715.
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
      // Single quotes inside the string are doubled, so O'Neil becomes 'O''Neil'.
      return text::QuoteDoubled(value.text, '\'');
    case NodeKind::kNull:
      return "NULL";
    case NodeKind::kUnary:
      // Only a sign directly before a number counts as a constant; -x or a sign before a
      // parenthesis is refused.
      if ((value.text == "-" || value.text == "+") && value.children[0].kind == NodeKind::kNumber)
        return value.text + value.children[0].text;
      break;
    case NodeKind::kParens:
      // Parentheses nest by recursion: ((-1)) comes out as ((-1)).
      return "(" + DefaultConstant(value.children[0]) + ")";
    default:
      break;
  }
  Reject(0, "not supported by the embedded database: a DEFAULT other than a constant");
}

}  // namespace

AlterTableAdd AlterTableAddOf(const tsql::Node& alter) {
  using tsql::NodeKind;
  AlterTableAdd out;
  // The name node's last part is the table, so dbo.t gives t.
  out.table = alter.children[0].children.back().text;
  // Children after the first are column definitions, each with its type as child 0 and its
  // constraints after that; every column yields one ALTER TABLE statement.
  for (size_t i = 1; i < alter.children.size(); ++i) {
    const tsql::Node& column = alter.children[i];
    const tsql::Node& type = column.children[0];
    std::vector<std::string> args;
    for (const tsql::Node& arg : type.children) args.push_back(arg.text);
    std::string definition = TranslateType(column.text, type.text, args, !args.empty());
    for (size_t c = 1; c < column.children.size(); ++c) {
      const tsql::Node& constraint = column.children[c];
      switch (constraint.kind) {
        case NodeKind::kNullability:
          definition += " " + constraint.text;
          break;
        case NodeKind::kDefaultValue:
          definition += " DEFAULT " + DefaultConstant(constraint.children[0]);
          break;
        case NodeKind::kPrimaryKey:
          definition += " PRIMARY KEY";
          break;
        default:
          // Any constraint kind not listed above, not only IDENTITY, reaches this refusal.
          Reject(0, "not supported by the embedded database: IDENTITY in ALTER TABLE ... ADD");
      }
    }
    out.statements.push_back("ALTER TABLE " + text::QuoteDoubled(out.table) + " ADD COLUMN " +
                             text::QuoteDoubled(column.text) + " " + definition);
    out.columns.push_back(column.text);
  }
  return out;
}

// Works on tokens, not on the syntax tree, and returns nullopt wherever the text does not have the
// shape ALTER TABLE name ADD [COLUMN] definitions.
std::optional<AlterTableAdd> ParseAlterTableAdd(std::string_view statement) {
  std::vector<Token> t = SignificantTokens(statement);
  if (t.size() < 5 || !IsWord(t[0], "ALTER") || !IsWord(t[1], "TABLE")) return std::nullopt;
  size_t i = 2;
  if (!IsName(t[i])) return std::nullopt;
  AlterTableAdd alter;
  alter.table = NameOf(t[i++]);
  // Only the last part of a dotted name is kept: db.dbo.t gives t.
  while (i + 1 < t.size() && IsPunct(t[i], '.') && IsName(t[i + 1])) {  // dbo.table
    alter.table = NameOf(t[i + 1]);
    i += 2;
  }
  if (i >= t.size() || !IsWord(t[i], "ADD")) return std::nullopt;
  ++i;
  if (i < t.size() && IsWord(t[i], "COLUMN")) ++i;

  // Column definitions, separated by commas outside parentheses.
  while (i < t.size()) {
    // Each definition must start with a name followed by a type word.
    if (!IsName(t[i]) || i + 1 >= t.size() || t[i + 1].kind != TokenKind::kWord)
      return std::nullopt;
    std::string column = NameOf(t[i++]);
    std::string_view type_name = t[i++].text;
    std::vector<std::string> args;
    bool has_parens = false;
    if (i < t.size() && IsPunct(t[i], '(')) {
      has_parens = true;
      // Tokens between the parentheses become arguments without their commas, so (10, 2) gives
      // "10" and "2".
      for (++i; i < t.size() && !IsPunct(t[i], ')'); ++i)
        if (!IsPunct(t[i], ',')) args.emplace_back(t[i].text);
      // Without a closing parenthesis the statement is not taken.
      if (i >= t.size()) return std::nullopt;
      ++i;
    }
    // The rest of the definition (NULL, NOT NULL, DEFAULT ...) goes through unchanged.
    size_t rest_begin = i;
    int depth = 0;
    for (; i < t.size(); ++i) {
      if (IsPunct(t[i], '(')) ++depth;
      if (IsPunct(t[i], ')')) --depth;
      // The depth count keeps a comma inside, for example, DEFAULT (CONVERT(int, 1)) from ending
      // the column.
      if (depth == 0 && IsPunct(t[i], ',')) break;
    }
    std::string rest;
    if (rest_begin < i) {
      const char* first = t[rest_begin].text.data();
      const char* last = t[i - 1].text.data() + t[i - 1].text.size();
      // Token texts point into `statement`, so this span copies the original text from the first
      // rest token to the end of the last one, including whatever lies between them.
      rest = " " + std::string(first, static_cast<size_t>(last - first));
    }
    alter.statements.push_back("ALTER TABLE " + text::QuoteDoubled(alter.table) + " ADD COLUMN " +
                               text::QuoteDoubled(column) + " " +
                               TranslateType(column, type_name, args, has_parens) + rest);
    alter.columns.push_back(std::move(column));
    if (i < t.size()) ++i;  // the comma
  }
  // "ALTER TABLE t ADD COLUMN" has no definition after it and is not taken.
  if (alter.columns.empty()) return std::nullopt;
  return alter;
}

}  // namespace impexp::ado::sqlite
