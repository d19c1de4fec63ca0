#pragma once
// T-SQL command texts on an SQLite database reached through the SQLite ODBC driver
// (ExecuteTsqlBatch: parsed, bound and compiled from the syntax tree as the embedded
// driver compiles them, batch_plan.h, each time: that path keeps no plans), and the
// tree-run batches of both drivers (RunTreeBatch): T-SQL's transaction statements (BEGIN
// TRAN, SAVE TRAN, COMMIT, ROLLBACK), BEGIN ... END, IF ... ELSE and DECLARE run
// statement by statement, each variable replaced by its value (converted to its
// declared type), every other statement through the driver's front-end. Needs no
// SQLite header.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "impexp/recordset.h"
#include "platform/ado/sqlite/table_definitions.h"
#include "platform/ado/tsql/catalog.h"
#include "platform/ado/tsql/syntax_tree.h"

namespace impexp::ado::sqlite {

// What a driver does on its SQLite connection. `shown` is the command text that error
// messages quote.
class SqliteStatements {
 public:
  virtual ~SqliteStatements() = default;

  // Runs one T-SQL statement text through the driver's front-end, fetches its result
  // whole (a closed recordset when it gives none) and adds the rows the statement itself
  // changed to `changed`.
  virtual std::shared_ptr<Recordset> Run(std::string_view statement, std::string_view shown,
                                         int64_t& changed) = 0;
  // True when the T-SQL `query` gives at least one row.
  virtual bool HasRow(std::string_view query, std::string_view shown) = 0;
  // Runs one SQLite statement as written (what a plan's step holds); result and count
  // as Run gives them.
  virtual std::shared_ptr<Recordset> RunSqlite(const std::string& sql, std::string_view shown,
                                               int64_t& changed) = 0;
  // The database's tables as the front-end binds names against them, as they stand now.
  virtual const tsql::Catalog& Catalog() = 0;
  // True when `table` has a column named `column`, without regard to letter case.
  virtual bool HasColumn(const std::string& table, const std::string& column,
                         std::string_view shown) = 0;
  // Runs one SQLite statement that the emulation made itself; throws on failure,
  // quoting `shown`, or `sql` itself when `shown` is empty.
  virtual void Exec(const std::string& sql, std::string_view shown) = 0;
  // Runs one such statement to clean up after a failure; never throws.
  virtual void ExecQuietly(const std::string& sql) noexcept = 0;
  // Starts a transaction when none is open and returns true; false when one is open.
  virtual bool BeginOwnTransaction() = 0;
  virtual void CommitOwnTransaction() = 0;
  // Rolls back the transaction that BeginOwnTransaction started, if it is still open.
  virtual void RollbackOwnTransaction() noexcept = 0;
  // Creates the column-rule triggers of `table` anew (column_rules.h).
  virtual void InstallColumnRules(const std::string& table) = 0;
  // Throws the driver's database error: `message` about the command text `shown`, with
  // the SQL Server message number of the refusal (0 when the words are the driver's own).
  [[noreturn]] virtual void Fail(std::string_view message, std::string_view shown,
                                 int sql_server_number = 0) = 0;
};

// Runs `run` (a callable giving a result) inside a transaction of `db`'s own when none is
// open, so that what it does stands or falls as one unit (an IF EXISTS guard's test and
// statement): committed when it returns, rolled back when it throws.
template <typename Run>
auto AsOneUnit(SqliteStatements& db, Run&& run) {
  bool own_transaction = db.BeginOwnTransaction();
  try {
    auto result = run();
    if (own_transaction) db.CommitOwnTransaction();
    return result;
  } catch (...) {
    if (own_transaction) db.RollbackOwnTransaction();
    throw;
  }
}

// Runs `command_text` on `db` and returns the result of its last statement that gave
// one, or a closed recordset; `results`, when given, receives every result in order.
// `records_affected` is set to 0 first and then counts the rows that the statements
// changed (a guarded statement whose test failed changes none). The whole text is read
// as T-SQL, its names bound and its statements translated before any of it runs: a text
// the parser does not read, a name that does not resolve, a construct the driver does not
// run is refused (through db.Fail) with the front-end's message ("Invalid column name
// 'FNumbr'.", "not supported by the embedded database: PRAGMA at 1:1"). Throws
// com::Error (from `db`) when a statement fails; the statements before it stay.
std::shared_ptr<Recordset> ExecuteTsqlBatch(
    SqliteStatements& db, std::string_view command_text, int64_t& records_affected,
    std::vector<std::shared_ptr<Recordset>>* results = nullptr);

// The same for a text inside a caller's (a tree-run batch's statement): errors quote
// `shown`, the rows changed are added to `changed`.
std::shared_ptr<Recordset> ExecuteTsqlText(SqliteStatements& db, std::string_view command_text,
                                           std::string_view shown, int64_t& changed,
                                           std::vector<std::shared_ptr<Recordset>>* results);

// Runs `batch` (parsed from `command_text`) statement by statement from its tree: IF ...
// ELSE, BEGIN ... END, the transaction statements, DECLARE and SET of variables; every
// other statement runs through db.Run as its T-SQL text, variables replaced by their
// values. Results and counts as ExecuteTsqlBatch gives them.
std::shared_ptr<Recordset> RunTreeBatch(SqliteStatements& db, const tsql::Node& batch,
                                        std::string_view command_text, int64_t& records_affected,
                                        std::vector<std::shared_ptr<Recordset>>* results);

// ALTER TABLE ... ADD: the columns and the table's new column rules, all or nothing.
// Fails (db.Fail) when the table has a column of such a name already.
void AddColumns(SqliteStatements& db, const AlterTableAdd& alter, std::string_view shown);

}  // namespace impexp::ado::sqlite
