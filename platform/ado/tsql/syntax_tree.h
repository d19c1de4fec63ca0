#pragma once
// The syntax tree of a T-SQL batch: one node type whose kind says what it is and how its
// children are laid out (listed at each kind). Every node keeps the byte offset where it
// begins in the text, so a later stage can name the place of what it refuses.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace impexp::ado::tsql {

enum class NodeKind {
  // Names and leaves.
  kIdentifier,  // text: the name as meant (quotes removed, doubled quotes single)
  kName,        // children: 1 to 4 kIdentifier parts (server.db.schema.object or t.c)
  kStar,        // `*` or `t.*`; children: the qualifier's kIdentifier parts
  kVariable,    // text: @name or @@name as written
  kParameter,   // `?`, a value the caller binds
  kString,      // text: the value; `flag`: written N'...'
  kNumber,      // text: the digits as written (12, 1.5, .5, 1e3)
  kMoney,       // text: the number after `$` as written
  kBinary,      // text: the 0x literal as written
  kNull,        // NULL
  kDefault,     // DEFAULT as a value of INSERT ... VALUES or SET col = DEFAULT

  // Expressions.
  kUnary,        // text: "-", "+", "~" or "NOT"; children: the operand
  kOperator,     // text: * / % + - & | ^ = <> != < > <= >= !< !> AND OR; children: left, right
  kParens,       // children: the expression inside ( )
  kBetween,      // `flag`: NOT BETWEEN; children: value, low, high
  kLike,         // `flag`: NOT LIKE; children: value, pattern[, escape]
  kIsNull,       // `flag`: IS NOT NULL; children: value
  kInList,       // `flag`: NOT IN; children: value, then the listed expressions
  kInQuery,      // `flag`: NOT IN; children: value, kQuery
  kExists,       // children: kQuery
  kSubquery,     // a query in parentheses used as a value; children: kQuery
  kCase,         // children: [kCaseOperand], kWhen..., [kElse]
  kCaseOperand,  // children: the value a simple CASE compares
  kWhen,         // children: condition (or compared value), result
  kElse,         // children: result
  kCast,         // children: value, kDataType
  kConvert,      // children: kDataType, value[, style]
  kFunction,     // text: the function's name; `flag`: DISTINCT before the arguments;
                 // children: the arguments (kStar for COUNT(*))
  kNextValue,    // NEXT VALUE FOR a sequence; children: kName
  kDataType,     // text: the type's name in lower case; children: kNumber arguments, or
                 // one kIdentifier "max"

  // Queries.
  kQuery,         // children: kSelect or kUnion, then [kOrderBy]
  kUnion,         // `flag`: UNION ALL; children: left and right (kSelect, kUnion or kQuery)
  kSelect,        // `flag`: DISTINCT; children: [kTop], kSelectList, [kFrom], [kWhere],
                  // [kGroupBy], [kHaving]
  kTop,           // `flag`: PERCENT; children: the count
  kSelectList,    // children: kSelectItem...
  kSelectItem,    // text: the alias or ""; children: expression (or kStar)
  kFrom,          // children: table sources (kTable, kDerivedTable, kJoin)
  kTable,         // text: the alias or ""; children: kName
  kDerivedTable,  // text: the alias; children: kQuery
  kJoin,          // text: INNER, LEFT, RIGHT, FULL or CROSS; children: left, right[, ON condition]
  kWhere,         // children: condition
  kGroupBy,       // children: expressions
  kHaving,        // children: condition
  kOrderBy,       // children: kOrderItem...
  kOrderItem,     // text: "ASC", "DESC" or ""; children: expression

  // Statements.
  kBatch,                // children: statements, in order
  kInsert,               // children: kName, [kColumnList], then kValues or kQuery
  kColumnList,           // children: kIdentifier...
  kValues,               // children: kRow...
  kRow,                  // children: expressions
  kUpdate,               // children: [kTop], kName, kSetList, [kFrom], [kWhere]
  kSetList,              // children: kAssignment...
  kAssignment,           // children: kName (the column), expression
  kDelete,               // children: [kTop], kName, [kFrom], [kWhere]
  kIf,                   // children: condition, statement[, ELSE statement]
  kBlock,                // BEGIN ... END; children: statements
  kDeclare,              // children: kVariableDeclaration...
  kVariableDeclaration,  // text: @name; children: kDataType[, initial value]
  kSetVariable,          // text: @name; children: expression
  kSetNoCount,           // text: "ON" or "OFF"
  kSetIdentityInsert,    // text: "ON" or "OFF"; children: kName
  kSetIsolation,         // text: the level (READ COMMITTED, SERIALIZABLE, ...)
  kBeginTransaction,     // text: the transaction's name or ""
  kCommit,               // text: the transaction's name or ""
  kRollback,             // text: the transaction's or savepoint's name or ""
  kSaveTransaction,      // text: the savepoint's name
  kCreateTable,          // children: kName, then kColumnDefinition... and kPrimaryKey
  kCreateIndex,          // text: the index's name; `flag`: UNIQUE; children: kName, kColumnList
  kCreateSequence,       // children: kName, [kDataType], kSequenceOption...
  kDropTable,            // `flag`: IF EXISTS; children: the kName
  kSequenceOption,       // text: "START WITH" or "INCREMENT BY"; children: the number
  kAlterTableAdd,        // children: kName, then kColumnDefinition...
  kColumnDefinition,     // text: the column's name; children: kDataType, then constraints
  kIdentity,             // children: [seed, increment] (kNumber, maybe under a kUnary "-")
  kNullability,          // text: "NULL" or "NOT NULL"
  kPrimaryKey,           // text: the constraint's name or ""; on a column no children, on
                         // the table a kColumnList
  kDefaultValue,         // text: the constraint's name or ""; children: the default
};

// A node of the tree; what `text`, `flag` and `children` hold depends on `kind`.
struct Node {
  NodeKind kind;
  size_t offset = 0;  // where the node begins in the parsed text
  std::string text;
  bool flag = false;
  std::vector<Node> children;

  // The first child of `kind`, or nullptr.
  const Node* Find(NodeKind child_kind) const;
};

// A place in a text for people: line and column, both from 1; the column counts
// characters (UTF-8 sequences), not bytes.
struct Position {
  int line = 1;
  int column = 1;
};
Position PositionOf(std::string_view text, size_t offset);
// "line:column".
std::string ToString(Position position);

}  // namespace impexp::ado::tsql
