// The ODBC driver: a Session over unixODBC, for every connection string that is not
// the embedded form (odbc_target.h says which strings and what they become).
//
// The server decides how command texts run (SQL_DBMS_NAME):
// - "Microsoft SQL Server": each command text goes to SQLExecDirect exactly as the
//   component built it, once; every result of the batch is walked and the last result
//   set kept. Savepoints are SAVE TRANSACTION / ROLLBACK TRANSACTION (SQL Server has no
//   release: a savepoint ends with its transaction).
// - "SQLite" (the SQLite3 ODBC driver on a file, with the impexp extension loaded): the
//   same T-SQL emulation as the embedded driver (tsql_batch.h), one SQLite statement
//   per SQLExecDirect.
// - anything else is refused when the connection opens.
// Transactions are the connection's autocommit switch and SQLEndTran. A session is used
// by one thread at a time.
#include <algorithm>
#include <memory>
#include <optional>

#include "impexp/error.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/odbc/odbc_api.h"
#include "platform/ado/odbc/odbc_result.h"
#include "platform/ado/odbc/odbc_statement_hook.h"
#include "platform/ado/odbc/odbc_target.h"
#include "platform/ado/session.h"
#include "platform/ado/sqlite/column_rules.h"
#include "platform/ado/sqlite/schema_catalog.h"
#include "platform/ado/sqlite/tsql_batch.h"
#include "platform/text/strings.h"

namespace impexp::ado {

namespace {

using namespace impexp::ado::odbc;

constexpr char kSqlServerName[] = "Microsoft SQL Server";
constexpr char kSqliteName[] = "SQLite";
constexpr int kAdoDefaultCommandTimeout = 30;
// SQL Server's longest savepoint name.
constexpr size_t kMaxSqlServerSavepointName = 32;

// Savepoint names are written bare into SQL Server's statements: only plain words.
void CheckSavepointName(std::string_view name, size_t max_length) {
  bool plain = !name.empty() && name.size() <= max_length && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name)
    plain &= (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  if (!plain) Fail("Invalid savepoint name \"" + std::string(name) + "\"");
}

class OdbcSession final : public Session, private sqlite::SqliteStatements {
 public:
  OdbcSession(const OdbcTarget& target, std::shared_ptr<const StatementHook> hook)
      : hook_(std::move(hook)), api_(!target.sqlite_file), environment_(SQL_NULL_HANDLE) {
    api_.Check(SQLSetEnvAttr(environment_.get(), SQL_ATTR_ODBC_VERSION,
                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
               environment_, "Cannot set up ODBC");
    connection_ = DbcHandle(environment_.get());
    api_.Check(api_.DriverConnect(connection_.get(), target.connection_string), connection_,
               "Cannot connect to " + target.description + " (connection string: " +
                   RedactConnectionString(target.connection_string) + ")");
    link_.dbc = connection_.get();

    server_name_ = hook_ && !hook_->server_name.empty()
                       ? hook_->server_name
                       : api_.InfoText(connection_.get(), SQL_DBMS_NAME);
    if (server_name_ == kSqlServerName) {
      dialect_ = ResultDialect::kSqlServer;
    } else if (server_name_ == kSqliteName) {
      dialect_ = ResultDialect::kSqlite;
      api_ = TextApi(false);  // the SQLite3 ODBC driver has no W functions
      CheckSqliteDatabase(target);
    } else {
      odbc::Fail("Cannot use " + target.description + ": its server is \"" + server_name_ +
                 "\"; impexp works with Microsoft SQL Server and with SQLite database files");
    }
  }

  // An open transaction goes back; a driver refuses to disconnect inside one.
  ~OdbcSession() override { RollbackOwnTransaction(); }

  std::shared_ptr<Recordset> Execute(std::string_view command_text) override {
    if (dialect_ == ResultDialect::kSqlServer) {
      records_affected_ = 0;
      return RunDirect(command_text, command_text, records_affected_);
    }
    return sqlite::ExecuteTsqlBatch(*this, command_text, records_affected_);
  }

  // SQL Server's batches give their results through Execute alone (its last one).
  std::vector<std::shared_ptr<Recordset>> ExecuteEach(std::string_view command_text) override {
    if (dialect_ == ResultDialect::kSqlServer) return Session::ExecuteEach(command_text);
    std::vector<std::shared_ptr<Recordset>> results;
    sqlite::ExecuteTsqlBatch(*this, command_text, records_affected_, &results);
    return results;
  }

  void BeginTransaction() override {
    if (in_transaction_)
      odbc::Fail("Cannot begin a transaction: one is open already on this connection");
    SetAutocommit(false);
    in_transaction_ = true;
  }
  void Commit() override { EndTransaction(SQL_COMMIT); }
  void Rollback() override { EndTransaction(SQL_ROLLBACK); }

  void Savepoint(std::string_view name) override {
    if (dialect_ == ResultDialect::kSqlServer) {
      CheckSavepointName(name, kMaxSqlServerSavepointName);
      // SAVE TRANSACTION needs an open transaction. A driver that turns autocommit off
      // with SET IMPLICIT_TRANSACTIONS ON has none before the first statement, and there
      // BEGIN TRANSACTION opens two levels: the COMMIT takes the second one back.
      ExecuteText(
          "IF @@TRANCOUNT = 0 BEGIN BEGIN TRANSACTION IF @@TRANCOUNT > 1 COMMIT "
          "TRANSACTION END SAVE TRANSACTION " +
          std::string(name));
    } else {
      ExecuteText("SAVEPOINT " + text::QuoteDoubled(name));
    }
  }
  void ReleaseSavepoint(std::string_view name) override {
    if (dialect_ == ResultDialect::kSqlServer) {
      CheckSavepointName(name, kMaxSqlServerSavepointName);  // kept until the transaction ends
    } else {
      ExecuteText("RELEASE SAVEPOINT " + text::QuoteDoubled(name));
    }
  }
  void RollbackToSavepoint(std::string_view name) override {
    if (dialect_ == ResultDialect::kSqlServer) {
      CheckSavepointName(name, kMaxSqlServerSavepointName);
      ExecuteText("ROLLBACK TRANSACTION " + std::string(name));
    } else {
      ExecuteText("ROLLBACK TO SAVEPOINT " + text::QuoteDoubled(name));
    }
  }

  bool InTransaction() const override { return in_transaction_; }
  int64_t RecordsAffected() const override { return records_affected_; }
  std::string ServerName() const override { return server_name_; }
  void SetCommandTimeout(int seconds) override { command_timeout_ = seconds; }

 private:
  // A file that is no database, or a connection without the extension (every text
  // column would fail with "no such collation sequence"), is found when the connection
  // opens and said in words.
  void CheckSqliteDatabase(const OdbcTarget& target) {
    int64_t changed = 0;
    try {
      RunDirect("SELECT count(*) FROM sqlite_master", {}, changed);
    } catch (const com::Error& e) {
      throw e.Rephrased("Cannot open " + target.description + ": " + e.description());
    }
    try {
      RunDirect("SELECT tsql_convert('i', '1')", {}, changed);
    } catch (const com::Error& e) {
      throw e.Rephrased("Cannot use " + target.description +
                        ": the SQLite connection lacks the impexp extension (add LoadExt=" +
                        SqliteExtensionPath() + " to the connection string): " + e.description());
    }
  }

  void SetAutocommit(bool on) {
    api_.Check(
        SQLSetConnectAttr(connection_.get(), SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                          SQL_IS_UINTEGER),
        connection_, on ? "Cannot end the transaction" : "Cannot begin a transaction");
  }

  void EndTransaction(SQLSMALLINT completion) {
    const char* verb = completion == SQL_COMMIT ? "commit" : "roll back";
    if (!in_transaction_) odbc::Fail(std::string("Cannot ") + verb + ": no transaction is active");
    api_.Check(SQLEndTran(SQL_HANDLE_DBC, connection_.get(), completion), connection_,
               std::string("Cannot ") + verb + " the transaction");
    in_transaction_ = false;
    SetAutocommit(true);
  }

  void ExecuteText(const std::string& text) {
    int64_t changed = 0;
    RunDirect(text, text, changed);
  }

  // One SQLExecDirect of `text` and every result it gives: the last result set is
  // returned, the rows changed by the others are added to `changed`.
  std::shared_ptr<Recordset> RunDirect(std::string_view text, std::string_view shown,
                                       int64_t& changed) {
    auto result = std::make_shared<Recordset>();
    if (hook_ && hook_->exec && hook_->exec(text)) return result;
    std::string translated;
    if (hook_ && hook_->translate) text = translated = hook_->translate(text);
    StmtHandle statement(connection_.get());
    api_.Check(
        SQLSetStmtAttr(statement.get(), SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(command_timeout_)), 0),
        statement, "Cannot set the command time-out", shown);
    SQLRETURN rc = api_.Check(api_.ExecDirect(statement.get(), text), statement, "", shown);
    for (;;) {
      // SQL_NO_DATA: a searched change that found no row.
      if (rc != SQL_NO_DATA) {
        SQLSMALLINT columns = 0;
        api_.Check(SQLNumResultCols(statement.get(), &columns), statement,
                   "Cannot read the statement's result", shown);
        if (columns > 0) {
          result = FetchResult(api_, statement.get(), columns, dialect_, shown);
        } else {
          SQLLEN rows = -1;
          api_.Check(SQLRowCount(statement.get(), &rows), statement,
                     "Cannot read the statement's row count", shown);
          if (rows > 0) changed += rows;
        }
      }
      rc = api_.Check(SQLMoreResults(statement.get()), statement, "", shown);
      if (rc == SQL_NO_DATA) break;
    }
    return result;
  }

  // sqlite::SqliteStatements: the primitives of the T-SQL emulation on an SQLite file.
  // A statement of a tree-run batch goes through the front-end as a batch of its own.
  std::shared_ptr<Recordset> Run(std::string_view statement, std::string_view shown,
                                 int64_t& changed) override {
    return sqlite::ExecuteTsqlText(*this, statement, shown, changed, nullptr);
  }

  bool HasRow(std::string_view query, std::string_view shown) override {
    int64_t changed = 0;
    return Run(query, shown, changed)->RecordCount() > 0;
  }

  std::shared_ptr<Recordset> RunSqlite(const std::string& sql, std::string_view shown,
                                       int64_t& changed) override {
    return RunDirect(sql, shown, changed);
  }

  // Read again only when SQLite's schema version has moved since.
  const tsql::Catalog& Catalog() override {
    int64_t changed = 0;
    int version = RunDirect(sqlite::kSchemaVersionQuery, {}, changed)->Value(0, 0).ToInt32();
    if (!catalog_ || version != catalog_version_) {
      auto rows = RunDirect(sqlite::kCatalogQuery, {}, changed);
      tsql::Catalog catalog;
      for (int64_t r = 0; r < rows->RecordCount(); ++r)
        sqlite::AddCatalogRow(catalog, rows->Value(r, 0).ToText(), rows->Value(r, 1).ToText(),
                              rows->Value(r, 2).ToText(), rows->Value(r, 3).ToInt32() == 1,
                              rows->Value(r, 4).ToInt32() != 0);
      catalog_ = std::move(catalog);
      catalog_version_ = version;
    }
    return *catalog_;
  }

  bool HasColumn(const std::string& table, const std::string& column,
                 std::string_view shown) override {
    int64_t changed = 0;
    return RunDirect("SELECT 1 FROM pragma_table_info(" + text::QuoteDoubled(table, '\'') +
                         ") WHERE name = " + text::QuoteDoubled(column, '\'') + " COLLATE NOCASE",
                     shown, changed)
               ->RecordCount() > 0;
  }

  void Exec(const std::string& sql, std::string_view shown) override {
    int64_t changed = 0;
    RunDirect(sql, shown.empty() ? std::string_view(sql) : shown, changed);
  }

  void ExecQuietly(const std::string& sql) noexcept override {
    try {
      Exec(sql, {});
    } catch (...) {
    }
  }

  bool BeginOwnTransaction() override {
    if (in_transaction_) return false;
    BeginTransaction();
    return true;
  }
  void CommitOwnTransaction() override { Commit(); }
  // Where no error may escape (an earlier failure is on its way, or the session goes):
  // the rollback is checked like every call, and its own failure is dropped.
  void RollbackOwnTransaction() noexcept override {
    if (!in_transaction_) return;
    try {
      EndTransaction(SQL_ROLLBACK);
    } catch (const std::exception&) {
      in_transaction_ = false;
    }
  }

  void InstallColumnRules(const std::string& table) override {
    int64_t changed = 0;
    // The table's own spelling names the triggers, whatever spelling the caller used.
    auto tables = RunDirect("SELECT name FROM sqlite_master WHERE type='table' AND name=" +
                                text::QuoteDoubled(table, '\'') + " COLLATE NOCASE",
                            {}, changed);
    if (tables->RecordCount() == 0) odbc::Fail("no such table: " + table);
    std::string name = tables->Value(0, 0).ToText();
    auto info = RunDirect(
        "SELECT name, type, pk FROM pragma_table_info(" + text::QuoteDoubled(name, '\'') + ")", {},
        changed);
    std::vector<sqlite::DeclaredColumn> columns;
    for (int64_t r = 0; r < info->RecordCount(); ++r)
      columns.push_back({info->Value(r, 0).ToText(), info->Value(r, 1).ToText(),
                         info->Value(r, 2).ToInt32() > 0});
    for (const std::string& statement : sqlite::ColumnRuleStatements(name, columns))
      Exec(statement, {});
  }

  [[noreturn]] void Fail(std::string_view message, std::string_view shown,
                         int sql_server_number) override {
    com::DatabaseCode code;
    code.sql_server_number = sql_server_number;
    odbc::Fail(message, shown, std::move(code));
  }

  // Disconnects an open connection before its handle is freed.
  struct Link {
    SQLHDBC dbc = SQL_NULL_HANDLE;
    Link() = default;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link() {
      if (dbc) SQLDisconnect(dbc);
    }
  };

  std::shared_ptr<const StatementHook> hook_;
  TextApi api_;
  EnvHandle environment_;
  DbcHandle connection_;
  Link link_;  // after connection_: goes first
  std::string server_name_;
  std::optional<tsql::Catalog> catalog_;  // Catalog(), read at catalog_version_
  int catalog_version_ = 0;
  ResultDialect dialect_ = ResultDialect::kSqlServer;
  bool in_transaction_ = false;
  int command_timeout_ = kAdoDefaultCommandTimeout;
  int64_t records_affected_ = 0;  // by the last Execute
};

}  // namespace

std::unique_ptr<Session> OpenOdbcSession(std::string_view connection_string) {
  return std::make_unique<OdbcSession>(PrepareOdbcTarget(connection_string),
                                       CurrentStatementHook());
}

}  // namespace impexp::ado
