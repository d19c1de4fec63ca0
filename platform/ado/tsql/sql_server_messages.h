#pragma once
// SQL Server's messages that the embedded database gives in SQL Server's own words: one
// table of number -> text template, each template as SQL Server's list of Database
// Engine events and errors gives it (its %ls, %.*ls, %d and %S_MSG are the places the
// arguments go, in order). The front-end, the driver and its SQL functions format their
// refusals from here, so that a number and its words cannot drift apart.
#include <initializer_list>
#include <string>
#include <string_view>

namespace impexp::ado::tsql {

// The numbers, named for the code that raises them.
enum class SqlServerMessage : int {
  kIncorrectSyntax = 102,         // Incorrect syntax near '%.*ls'.
  kUndeclaredVariable = 137,      // Must declare the scalar variable "%.*ls".
  kNestedTooDeeply = 191,         // Some part of your SQL statement is nested too deeply. ...
  kOperandTypeClash = 206,        // Operand type clash: %ls is incompatible with %ls
  kInvalidColumnName = 207,       // Invalid column name '%.*ls'.
  kInvalidObjectName = 208,       // Invalid object name '%.*ls'.
  kAmbiguousColumn = 209,         // Ambiguous column name '%.*ls'.
  kTextNotComparable = 306,       // The text, ntext, and image data types cannot be ...
  kIncompatibleInOperator = 402,  // The data types %ls and %ls are incompatible in the ...
  kIndexExists = 1913,            // The operation failed because an index or statistics ...
  kDuplicateKeyRow = 2601,        // Cannot insert duplicate key row in object ...
  kDuplicateKey = 2627,           // Violation of %ls constraint '%.*ls'. Cannot insert ...
  kColumnNamesNotUnique = 2705,   // Column names in each table must be unique. ...
  kObjectExists = 2714,           // There is already an object named '%.*ls' in the ...
  kCannotDropObject = 3701,       // Cannot %S_MSG the %S_MSG '%.*ls', because it does ...
  kMultiPartNotBound = 4104,      // The multi-part identifier "%.*ls" could not be bound.
  kInvalidOperand = 8117,         // Operand data type %ls is invalid for %ls operator.
};

// The template of message `number`; "" for a number the table does not hold.
std::string_view MessageTemplate(SqlServerMessage number);

// Message `number` with `args` in its places, in order.
std::string FormatMessage(SqlServerMessage number, std::initializer_list<std::string_view> args);

inline constexpr int NumberOf(SqlServerMessage number) { return static_cast<int>(number); }

}  // namespace impexp::ado::tsql
