#pragma once
// A caller's batch compiled once from its syntax tree into the steps the embedded driver
// runs, so that every text of the same shape (the same key, shape_key.h) runs them with
// its own values bound. A query or data change is its SQLite text from the translator,
// each lifted literal printed as a parameter ?N that the key's value binds (PlanStep::values);
// IF [NOT] EXISTS (query) statement is a test and a statement run as one unit; ALTER
// TABLE ... ADD adds its columns and their rules; SET NOCOUNT and SET TRANSACTION
// ISOLATION LEVEL run nothing; CREATE TABLE / INDEX / SEQUENCE run as written. A batch
// with transaction statements, BEGIN ... END, IF ... ELSE or variables runs from its tree
// statement by statement (tsql_batch.h). Internal to the SQLite driver.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ado/sqlite/shape_key.h"
#include "platform/ado/sqlite/table_definitions.h"
#include "platform/ado/tsql/binder.h"
#include "platform/ado/tsql/syntax_tree.h"

namespace impexp::ado::sqlite {

// The parameters that an INSERT's VALUES or an UPDATE's SET hands to a column as they
// are (the value is the lifted literal alone), so that a date can be bound in the form
// its column stores (stored_dates.h).
struct AssignedParameters {
  std::string table;  // as the catalog spells it
  bool insert = false;
  std::vector<std::pair<int, std::string>> columns;  // the key's value number (from 1), column
};

struct PlanStep {
  enum class Kind {
    kStatement,   // `sql`, a query or data change
    kGuard,       // `sql` the test query; `guarded` the statement run when it holds
    kAddColumns,  // `columns`: ALTER TABLE ... ADD, CREATE TABLE
    kDefinition,  // `sql` as written: CREATE INDEX, CREATE SEQUENCE; DROP TABLE
    kNothing,     // SET NOCOUNT, SET TRANSACTION ISOLATION LEVEL, SET IDENTITY_INSERT
  };
  Kind kind = Kind::kNothing;
  std::string sql;
  size_t slot = 0;                // kStatement, kGuard: the prepared statement's index
  // kStatement, kGuard: the key's values the statement binds, its ?N binding
  // values[N - 1] (numbered for the statement alone, so that a statement of a long batch
  // holds room for its own values only).
  std::vector<size_t> values;
  bool negated = false;           // kGuard: IF NOT EXISTS
  std::vector<PlanStep> guarded;  // kGuard: one kStatement step
  AssignedParameters assigned;    // kStatement
  AlterTableAdd columns;          // kAddColumns
};

struct BatchPlan {
  std::vector<PlanStep> steps;
  size_t slots = 0;  // prepared statements the steps use
  // Runs from its tree instead (tsql_batch.h: RunTreeBatch).
  bool from_tree = false;
  // Serves only the very text it was compiled from: a lifted literal's value (not only
  // its kind) went into the SQLite text, or the batch runs from its tree.
  bool value_dependent = false;
  bool single_query = false;  // one kStatement step that is a query
};

// Compiles `batch`, parsed from `text` and bound (`analysis`), for the values `key`
// lifted out of `text`. Throws com::Error (kErrDatabase, the text quoted) for a
// statement the driver does not run: "not supported by the embedded database: X at l:c".
BatchPlan CompileBatch(std::string_view text, const tsql::Node& batch,
                       const tsql::Analysis& analysis, const ShapeKey& key, bool value_functions);

}  // namespace impexp::ado::sqlite
