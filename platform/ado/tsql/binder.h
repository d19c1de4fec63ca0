#pragma once
// The binder of the embedded database's front-end: resolves every name of a parsed
// batch against the database's catalog as SQL Server does (names in any letter case,
// `dbo.` accepted, aliases hiding their table's name, correlated sub-queries seeing the
// tables around them) and types every expression by SQL Server's rules (typer.h).
// What SQL Server would refuse is refused with its message and number: "Invalid column
// name 'FNumbr'." (207), "Invalid object name 'x'." (208), and the others listed below.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ado/tsql/catalog.h"
#include "platform/ado/tsql/sql_type.h"
#include "platform/ado/tsql/syntax_tree.h"

namespace impexp::ado::tsql {

// A column a name resolved to: its table as the catalog spells it ("" for a column of a
// derived table), the column as spelt there, and its type.
struct BoundColumn {
  std::string table;
  std::string column;
  SqlType type;
};

// A column of a query's result: its name ("" when it has none) and type.
struct OutputColumn {
  std::string name;
  SqlType type;
};

// What binding learnt, keyed by the nodes of the tree it bound (which must outlive it).
struct Analysis {
  std::unordered_map<const Node*, SqlType> types;               // every expression
  std::unordered_map<const Node*, BoundColumn> columns;         // every kName used as a column
  std::unordered_map<const Node*, const CatalogTable*> tables;  // every kName of a table
  std::unordered_map<const Node*, std::vector<OutputColumn>> outputs;  // kQuery, kSelect, kUnion
  // The tables the batch itself creates or widens, as its later statements see them:
  // `tables` points into them, so they live as long as any copy of the analysis.
  std::shared_ptr<const std::deque<CatalogTable>> created_tables;

  // The type of expression `node`; kNull when it was not typed.
  SqlType TypeOf(const Node& node) const;
};

struct BindError {
  int number = 0;       // SQL Server's message number (207, 208, 209, 4104, ...)
  std::string message;  // SQL Server's message text
  size_t offset = 0;    // where in the bound text
};

struct BindResult {
  Analysis analysis;
  std::optional<BindError> error;
  bool ok() const { return !error.has_value(); }
};

// Binds `tree` (a kBatch, a statement or an expression) against `catalog`. A batch's
// CREATE TABLE and ALTER TABLE ... ADD are seen by the statements after them.
BindResult Bind(const Node& tree, const Catalog& catalog);

}  // namespace impexp::ado::tsql
