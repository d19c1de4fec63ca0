/*
 * Looks up SQL Server message templates by number in a fixed table and fills in their place
 * holders. MessageTemplate scans the table for a number and gives an empty view when none matches.
 * FormatMessage copies that template character by character, putting the next argument wherever a
 * place holder starts, so arguments fill the places in the order given, whatever each place
 * holder's kind.
 */
#include "platform/ado/tsql/sql_server_messages.h"

namespace impexp::ado::tsql {

namespace {

struct Entry {
  SqlServerMessage number;
  std::string_view text;
};

// https://learn.microsoft.com/en-us/sql/relational-databases/errors-events/
// database-engine-events-and-errors (the page of each number's thousand).
constexpr Entry kMessages[] = {
    {SqlServerMessage::kIncorrectSyntax, "Incorrect syntax near '%.*ls'."},
    {SqlServerMessage::kUndeclaredVariable, "Must declare the scalar variable \"%.*ls\"."},
    {SqlServerMessage::kNestedTooDeeply,
     "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up "
     "into smaller queries."},
    {SqlServerMessage::kInvalidColumnName, "Invalid column name '%.*ls'."},
    {SqlServerMessage::kInvalidObjectName, "Invalid object name '%.*ls'."},
    {SqlServerMessage::kAmbiguousColumn, "Ambiguous column name '%.*ls'."},
    {SqlServerMessage::kOperandTypeClash, "Operand type clash: %ls is incompatible with %ls"},
    {SqlServerMessage::kTextNotComparable,
     "The text, ntext, and image data types cannot be compared or sorted, except when using IS "
     "NULL or LIKE operator."},
    {SqlServerMessage::kIncompatibleInOperator,
     "The data types %ls and %ls are incompatible in the %ls operator."},
    {SqlServerMessage::kIndexExists,
     "The operation failed because an index or statistics with name '%.*ls' already exists on "
     "%S_MSG '%.*ls'."},
    {SqlServerMessage::kMultiPartNotBound,
     "The multi-part identifier \"%.*ls\" could not be bound."},
    {SqlServerMessage::kDuplicateKeyRow,
     "Cannot insert duplicate key row in object '%.*ls' with unique index '%.*ls'."},
    {SqlServerMessage::kDuplicateKey,
     "Violation of %ls constraint '%.*ls'. Cannot insert duplicate key in object '%.*ls'."},
    {SqlServerMessage::kColumnNamesNotUnique,
     "Column names in each table must be unique. Column name '%.*ls' in table '%.*ls' is "
     "specified more than once."},
    {SqlServerMessage::kObjectExists, "There is already an object named '%.*ls' in the database."},
    {SqlServerMessage::kCannotDropObject,
     "Cannot %S_MSG the %S_MSG '%.*ls', because it does not exist or you do not have "
     "permission."},
    {SqlServerMessage::kInvalidOperand, "Operand data type %ls is invalid for %ls operator."},
};

// The length of the place holder at the start of `rest` ("%ls", "%.*ls", "%d", "%S_MSG"),
// 0 when it starts with none.
size_t PlaceHolder(std::string_view rest) {
  // Only these four forms count; any other '%' sequence, such as a lone '%', is ordinary text and
  // is copied as is.
  for (std::string_view p : {"%.*ls", "%S_MSG", "%ls", "%d"})
    if (rest.starts_with(p)) return p.size();
  return 0;
}

}  // namespace

std::string_view MessageTemplate(SqlServerMessage number) {
  // A linear scan of a short table; the first entry with the number wins.
  for (const Entry& e : kMessages)
    if (e.number == number) return e.text;
  return {};
}

std::string FormatMessage(SqlServerMessage number, std::initializer_list<std::string_view> args) {
  std::string_view text = MessageTemplate(number);
  std::string out;
  const std::string_view* arg = args.begin();
  // Example: kInvalidColumnName with {"Qty"} gives Invalid column name 'Qty'. Once the arguments
  // run out, the remaining place holders are copied as written; arguments beyond the last place
  // holder are dropped; an unknown number gives an empty template and so an empty result.
  for (size_t i = 0; i < text.size();) {
    size_t length = PlaceHolder(text.substr(i));
    if (length == 0 || arg == args.end()) {
      out += text[i++];
      continue;
    }
    // The argument replaces the whole place holder: kCannotDropObject with {"drop", "table", "t"}
    // gives Cannot drop the table 't', because ...
    out += *arg++;
    i += length;
  }
  return out;
}

}  // namespace impexp::ado::tsql
