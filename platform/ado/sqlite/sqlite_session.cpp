// The embedded driver: a Session on one SQLite database file that runs the T-SQL
// command texts of the component with SQL Server's effect (see tsql_rewrite.h for the
// forms it translates, tsql_functions.h and column_rules.h for the behaviour it
// registers on the connection).
//
// Connection string: "Driver=SQLite;Database=<path>" (or "Data Source=<path>"); the
// file must exist (schema::CreatePayrollDatabase makes one). "Parameterization=Off"
// prepares every command text as written instead of lifting its literals out;
// "Links=Refuse" opens no file that is a symbolic link.
// A session is used by one thread at a time.
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <limits>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "impexp/error.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/session.h"
#include "platform/ado/sqlite/column_rules.h"
#include "platform/ado/sqlite/schema_catalog.h"
#include "platform/ado/sqlite/sqlite_check.h"
#include "platform/ado/sqlite/sqlite_database.h"
#include "platform/ado/sqlite/stored_dates.h"
#include "platform/ado/sqlite/tsql_batch.h"
#include "platform/ado/sqlite/tsql_rewrite.h"
#include "platform/ado/sqlite/tsql_semantics.h"
#include "platform/ado/tsql/binder.h"
#include "platform/ado/tsql/parser.h"
#include "platform/ado/tsql/translator.h"
#include "platform/text/strings.h"

namespace impexp::ado {

namespace {

using namespace impexp::ado::sqlite;

constexpr size_t kStatementCacheSize = 256;

// The columns of a result, read after the statement's first step: a statement
// re-prepared after a schema change (a column added) may have more columns than before.
// A column without a declared type is kEmpty: its values decide.
struct Shape {
  std::vector<FieldInfo> fields;
  std::vector<ColumnType> types;
  bool all_declared = true;
};

// A prepared statement kept for its text, with what binding it needs to know and the
// shape of its result as last read (valid while SQLite has not re-prepared it).
struct CachedStatement {
  StatementPtr stmt;
  StoredDates dates;
  std::optional<Shape> shape;
  int shape_reprepares = 0;
};

// Prepared statements by text, least recently used first out. The cache owns them.
class StatementCache {
 public:
  explicit StatementCache(size_t capacity) : capacity_(capacity) {}

  CachedStatement* Find(const std::string& text) {
    auto it = index_.find(text);
    if (it == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, it->second);
    return &it->second->second;
  }

  CachedStatement& Insert(std::string text, StatementPtr stmt) {
    entries_.emplace_front(std::move(text), CachedStatement{std::move(stmt), {}, {}, 0});
    index_[entries_.front().first] = entries_.begin();
    if (entries_.size() > capacity_) {
      index_.erase(entries_.back().first);
      entries_.pop_back();
    }
    return entries_.front().second;
  }

 private:
  using Entries = std::list<std::pair<std::string, CachedStatement>>;
  size_t capacity_;
  Entries entries_;
  std::unordered_map<std::string_view, Entries::iterator> index_;
};

// A prepared statement for one run: a cached one is reset when the run ends, one made
// for this run only (DDL, pragmas) is finalized.
class Lease {
 public:
  explicit Lease(StatementPtr owned) : stmt_(owned.get()), owned_(std::move(owned)) {}
  explicit Lease(CachedStatement& cached) : stmt_(cached.stmt.get()), cached_(&cached) {}
  ~Lease() {
    if (stmt_ && !owned_) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  Lease(Lease&& other) noexcept
      : stmt_(other.stmt_), owned_(std::move(other.owned_)), cached_(other.cached_) {
    other.stmt_ = nullptr;
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Lease& operator=(Lease&&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  // The cache's entry for the statement; nullptr for one made for this run only.
  CachedStatement* cached() const { return cached_; }

 private:
  sqlite3_stmt* stmt_;
  StatementPtr owned_;
  CachedStatement* cached_ = nullptr;
};

// SAVEPOINT / RELEASE / ROLLBACK TO prepared once per nesting depth and kept for the
// connection: the caller's savepoint names map to "impexp_sp_<depth>", so that a
// savepoint per call costs no statement preparation.
class Savepoints {
 public:
  explicit Savepoints(sqlite3* db) : db_(db) {}

  void Open(std::string_view name) {
    // A transaction that ended (COMMIT, ROLLBACK) took every savepoint with it.
    if (sqlite3_get_autocommit(db_)) names_.clear();
    Run(names_.size(), kOpen);
    names_.emplace_back(name);
  }
  void Release(std::string_view name) {
    size_t depth = Depth(name, "RELEASE SAVEPOINT ");
    Run(depth, kRelease);
    names_.resize(depth);
  }
  void RollbackTo(std::string_view name) {
    size_t depth = Depth(name, "ROLLBACK TO SAVEPOINT ");
    Run(depth, kRollbackTo);
    names_.resize(depth + 1);  // ROLLBACK TO keeps the savepoint itself
  }
  void Clear() { names_.clear(); }

 private:
  enum Verb { kOpen, kRelease, kRollbackTo };

  // The depth of the most recent savepoint called `name`.
  size_t Depth(std::string_view name, std::string_view verb) const {
    if (sqlite3_get_autocommit(db_) == 0)
      for (size_t i = names_.size(); i-- > 0;)
        if (names_[i] == name) return i;
    ThrowError("no such savepoint: " + std::string(name),
               std::string(verb) + text::QuoteDoubled(name), 0, SQLITE_ERROR);
  }

  void Run(size_t depth, Verb verb) {
    while (statements_.size() <= depth) {
      std::string sp = "impexp_sp_" + std::to_string(statements_.size());
      statements_.push_back({Prepare("SAVEPOINT " + sp), Prepare("RELEASE SAVEPOINT " + sp),
                             Prepare("ROLLBACK TO SAVEPOINT " + sp)});
    }
    sqlite3_stmt* stmt = statements_[depth][verb].get();
    if (sqlite3_step(stmt) != SQLITE_DONE) {
      std::string message = sqlite3_errmsg(db_);  // before the reset clears it
      int code = sqlite3_extended_errcode(db_);
      sqlite3_reset(stmt);
      ThrowError(message, sqlite3_sql(stmt), 0, code);
    }
    sqlite3_reset(stmt);
  }

  StatementPtr Prepare(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, nullptr) != SQLITE_OK)
      ThrowSqliteError(db_, sql);
    return StatementPtr(stmt);
  }

  sqlite3* db_;
  std::vector<std::string> names_;  // the caller's names, outermost first
  std::vector<std::array<StatementPtr, 3>> statements_;
};

DataType DataTypeOf(const ColumnType& type) {
  switch (type.kind) {
    case ColumnKind::kInteger:
      return DataType::kInteger;
    case ColumnKind::kBigInt:
      return DataType::kBigInt;
    case ColumnKind::kBit:
      return DataType::kBoolean;
    case ColumnKind::kFloat:
      return DataType::kDouble;
    case ColumnKind::kMoney:
      return DataType::kCurrency;
    case ColumnKind::kDecimal:
      return DataType::kNumeric;
    case ColumnKind::kDateTime:
      return DataType::kDBTimeStamp;
    case ColumnKind::kText:
      return DataType::kVarWChar;
    default:
      return DataType::kEmpty;  // decided by the values
  }
}

Shape ReadShape(sqlite3_stmt* stmt, int count) {
  Shape shape;
  shape.fields.resize(static_cast<size_t>(count));
  shape.types.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    const char* declared = sqlite3_column_decltype(stmt, i);
    shape.fields[i].name = name ? name : "";
    shape.types[i] = ClassifyDeclaredType(declared ? declared : "");
    shape.fields[i].type = DataTypeOf(shape.types[i]);
    shape.all_declared = shape.all_declared && shape.fields[i].type != DataType::kEmpty;
  }
  return shape;
}

// The shape of the result `lease` steps through, read again only when the statement is
// new or SQLite has re-prepared it since; `scratch` holds that of a statement not cached.
const Shape& ShapeOf(const Lease& lease, int count, Shape& scratch) {
  CachedStatement* cached = lease.cached();
  if (!cached) return scratch = ReadShape(lease.get(), count);
  int reprepares = sqlite3_stmt_status(lease.get(), SQLITE_STMTSTATUS_REPREPARE, 0);
  if (!cached->shape || cached->shape_reprepares != reprepares ||
      cached->shape->fields.size() != static_cast<size_t>(count)) {
    cached->shape = ReadShape(lease.get(), count);
    cached->shape_reprepares = reprepares;
  }
  return *cached->shape;
}

std::string_view ColumnText(sqlite3_stmt* stmt, int column) {
  const unsigned char* text = sqlite3_column_text(stmt, column);
  return {reinterpret_cast<const char*>(text),
          static_cast<size_t>(sqlite3_column_bytes(stmt, column))};
}

// A decimal with exactly `scale` places, from what a money or decimal column stores:
// exact decimal text, or in files made before, an integer or a double (rounded to
// `scale` from the shortest text that reads back as it). nullopt for anything else.
std::optional<com::Decimal> ScaledDecimal(sqlite3_stmt* stmt, int column, int scale) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return com::Decimal(sqlite3_column_int64(stmt, column), 0).Rescaled(scale);
    case SQLITE_FLOAT:
      return com::Decimal::FromDouble(sqlite3_column_double(stmt, column), scale);
    case SQLITE_TEXT:
      if (auto parsed = com::Decimal::ParseNumber(ColumnText(stmt, column)))
        return parsed->Rescaled(scale);
      break;
  }
  return std::nullopt;
}

com::Variant ByStorage(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return com::Variant(static_cast<int64_t>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
      return com::Variant(sqlite3_column_double(stmt, column));
    case SQLITE_NULL:
      return com::Variant::Null();
    case SQLITE_BLOB: {
      const char* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
      return com::Variant(
          std::string(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(stmt, column))));
    }
    default:
      return com::Variant(ColumnText(stmt, column));
  }
}

com::Variant ReadValue(sqlite3_stmt* stmt, int column, const ColumnType& type) {
  int storage = sqlite3_column_type(stmt, column);
  if (storage == SQLITE_NULL) return com::Variant::Null();
  bool number = storage == SQLITE_INTEGER || storage == SQLITE_FLOAT;
  switch (type.kind) {
    case ColumnKind::kBit:
      if (number) return com::Variant(sqlite3_column_double(stmt, column) != 0);
      break;
    case ColumnKind::kFloat:
      if (number) return com::Variant(sqlite3_column_double(stmt, column));
      break;
    case ColumnKind::kMoney:
    case ColumnKind::kDecimal:
      if (auto decimal = ScaledDecimal(stmt, column, type.scale)) return com::Variant(*decimal);
      break;
    case ColumnKind::kDateTime:
      if (storage == SQLITE_TEXT)
        if (auto date = com::DateTime::Parse(ColumnText(stmt, column))) return com::Variant(*date);
      break;
    case ColumnKind::kText:
      return com::Variant(ColumnText(stmt, column));
    default:
      break;
  }
  return ByStorage(stmt, column);
}

class SqliteSession final : public Session, private SqliteStatements {
 public:
  SqliteSession(DatabasePtr db, bool parameterize)
      : db_(std::move(db)), parameterize_(parameterize) {
    savepoints_.emplace(db_.get());
  }

  ~SqliteSession() override {
    // The statements go before the connection; closing rolls back an open transaction.
    cache_.reset();
    savepoints_.reset();
  }

  // Prepare looks at every statement of a caller that it has not prepared before.
  bool RefusesSqliteOnlyItself() const override { return true; }

  std::shared_ptr<Recordset> Execute(std::string_view command_text) override {
    return ExecuteTsqlBatch(*this, command_text, records_affected_);
  }

  std::vector<std::shared_ptr<Recordset>> ExecuteEach(std::string_view command_text) override {
    std::vector<std::shared_ptr<Recordset>> results;
    ExecuteTsqlBatch(*this, command_text, records_affected_, &results);
    return results;
  }

  // A single SELECT steps straight into the sink; anything else (batches, guards) runs
  // as Execute would and is handed over whole.
  void Stream(std::string_view command_text, RowSink& sink) override {
    auto statements = SplitBatch(command_text);
    if (statements.size() != 1 ||
        !text::EqualsIgnoringAsciiCase(FirstWord(statements[0]), "SELECT")) {
      Session::Stream(command_text, sink);
      return;
    }
    records_affected_ = 0;
    Parameterized parameterized = Parameterize(statements[0], parameterize_);
    Lease lease = Prepare(statements[0], parameterized, command_text);
    Step(lease, command_text, sink);
  }

  void BeginTransaction() override { Exec("BEGIN IMMEDIATE"); }
  void Commit() override {
    Exec("COMMIT");
    savepoints_->Clear();
  }
  void Rollback() override {
    Exec("ROLLBACK");
    savepoints_->Clear();
  }
  void Savepoint(std::string_view name) override { savepoints_->Open(name); }
  void ReleaseSavepoint(std::string_view name) override { savepoints_->Release(name); }
  void RollbackToSavepoint(std::string_view name) override { savepoints_->RollbackTo(name); }
  bool InTransaction() const override { return sqlite3_get_autocommit(db_.get()) == 0; }
  std::string ServerName() const override { return "SQLite"; }
  int64_t RecordsAffected() const override { return records_affected_; }

 private:
  // SqliteStatements: the primitives of the T-SQL emulation (tsql_batch.h).
  std::shared_ptr<Recordset> Run(std::string_view statement, std::string_view shown,
                                 int64_t& changed) override {
    Parameterized parameterized = Parameterize(statement, parameterize_);
    Lease lease = Prepare(statement, parameterized, shown);
    auto recordset = Fetch(lease, shown);
    // Rows the statement itself changed (not those its column-rule triggers touched).
    if (!sqlite3_stmt_readonly(lease.get())) changed += sqlite3_changes(db_.get());
    return recordset;
  }

  bool HasRow(std::string_view query, std::string_view shown) override {
    Parameterized parameterized = Parameterize(query, parameterize_);
    Lease lease = Prepare(query, parameterized, shown);
    int rc = sqlite3_step(lease.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) ThrowSqliteError(db_.get(), shown);
    return rc == SQLITE_ROW;
  }

  bool HasColumn(const std::string& table, const std::string& column,
                 std::string_view shown) override {
    Parameterized probe{
        "SELECT 1 FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE", {table, column}, false};
    Lease lease = Prepare(probe.text, probe, shown, /*from_caller=*/false);
    return CheckSqlite(db_.get(), sqlite3_step(lease.get()), shown, {SQLITE_ROW, SQLITE_DONE}) ==
           SQLITE_ROW;
  }

  void Exec(const std::string& sql, std::string_view shown) override {
    CheckSqlite(db_.get(), sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr),
                shown.empty() ? std::string_view(sql) : shown);
  }
  void Exec(const std::string& sql) { Exec(sql, {}); }

  void ExecQuietly(const std::string& sql) noexcept override {
    sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr);
  }

  bool BeginOwnTransaction() override {
    if (sqlite3_get_autocommit(db_.get()) == 0) return false;
    Exec("BEGIN IMMEDIATE");
    return true;
  }
  void CommitOwnTransaction() override { Exec("COMMIT"); }
  void RollbackOwnTransaction() noexcept override {
    if (sqlite3_get_autocommit(db_.get()) == 0) ExecQuietly("ROLLBACK");
  }

  void InstallColumnRules(const std::string& table) override {
    ++schema_epoch_;
    sqlite::InstallColumnRules(db_.get(), table);
  }

  [[noreturn]] void Fail(std::string_view message, std::string_view shown,
                         int sql_server_number) override {
    ThrowError(message, shown, sql_server_number);
  }

  // The prepared statement for `p`, from the cache when it is a query or data change;
  // a text that fails to prepare once its literals are lifted is prepared as written,
  // so that the result (or the error) is the one the text itself gives. A caller's
  // statement that is not in the cache is first looked at for what only SQLite knows
  // and by the T-SQL front-end (a cached one passed both looks: its shape differs from
  // it only in the values of its literals, not in their kinds). A statement that the
  // front-end translates runs as translated and is not cached.
  Lease Prepare(std::string_view original, Parameterized& p, std::string_view shown,
                bool from_caller = true) {
    if (!p.cacheable) {
      if (from_caller) {
        RefuseSqliteOnly(*this, shown, {original});
        if (auto translated = FrontEnd(original, shown))
          return Lease(PrepareNew(*translated, 0, shown));
      }
      ++schema_epoch_;  // DDL and pragmas may change what a column is
      Lease lease(PrepareNew(p.text, 0, shown));
      if (lease.get()) Bind(lease.get(), p);
      return lease;
    }
    const std::string& key = ShapeKey(p);
    if (CachedStatement* cached = cache_->Find(key)) return BindCached(*cached, p);
    RefuseSqliteOnly(*this, shown, {original});
    if (auto translated = FrontEnd(original, shown))
      return Lease(PrepareNew(*translated, 0, shown));
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db_.get(), p.text.data(), static_cast<int>(p.text.size()),
                                SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK && !p.values.empty()) {
      p = Parameterize(original, false);
      key_ = p.text;
      if (CachedStatement* cached = cache_->Find(key)) return Lease(*cached);
      rc = sqlite3_prepare_v3(db_.get(), p.text.data(), static_cast<int>(p.text.size()),
                              SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    }
    if (rc != SQLITE_OK) ThrowSqliteError(db_.get(), shown);
    RefuseRemainder(stmt, p.text, tail, shown);
    if (!stmt) return Lease(StatementPtr());  // nothing but comments
    return BindCached(cache_->Insert(key, StatementPtr(stmt)), p);
  }

  // The cache's key of a statement's shape: its text with the literals lifted, and the
  // kind of each lifted literal (whether '1' = ? needs converting depends on it). Built
  // in one buffer kept for the session, so that a lookup allocates nothing.
  const std::string& ShapeKey(const Parameterized& p) {
    key_.assign(p.text);
    if (p.values.empty()) return key_;
    key_ += '\x1f';
    for (const Literal& value : p.values)
      key_ += std::holds_alternative<int64_t>(value)  ? 'i'
              : std::holds_alternative<double>(value) ? 'f'
                                                      : 's';
    return key_;
  }

  // The front-end's look at a caller's statement of a shape not prepared before. Every
  // name in it must resolve against the database's tables as SQL Server resolves it, or
  // the statement fails with SQL Server's message ("Invalid column name 'FNumbr'.").
  // A statement whose plain SQLite reading means something else (tsql/translator.h)
  // comes back as the SQLite text to run instead; nullopt runs it as written. A text the
  // T-SQL grammar does not read, and the binder's other refusals (types, functions), are
  // left to SQLite for now: the statement still runs as SQLite reads it.
  std::optional<std::string> FrontEnd(std::string_view statement, std::string_view shown) {
    tsql::ParseResult parsed = tsql::ParseBatch(statement);
    if (!parsed.ok()) return std::nullopt;
    tsql::BindResult bound = tsql::Bind(parsed.tree, Catalog());
    if (!bound.ok()) {
      if (RefusedBeforeRunning(bound.error->number))
        Fail(bound.error->message, shown, bound.error->number);
      return std::nullopt;
    }
    if (parsed.tree.children.size() != 1) return std::nullopt;
    const tsql::Node& only = parsed.tree.children[0];
    if (!tsql::NeedsTranslation(only, bound.analysis, HasValueFunctions())) return std::nullopt;
    return tsql::TranslateStatement(only, bound.analysis, HasValueFunctions());
  }

  // True when the connection has the driver's tsql_* value functions (CAST, dates,
  // strings with SQL Server's results), which the translator may then call.
  bool HasValueFunctions() {
    if (!value_functions_) {
      sqlite3_stmt* stmt = nullptr;
      value_functions_ = sqlite3_prepare_v2(db_.get(), "SELECT tsql_cast(NULL, 'int', 'int')", -1,
                                            &stmt, nullptr) == SQLITE_OK;
      sqlite3_finalize(stmt);
    }
    return *value_functions_;
  }

  // SQL Server's errors about names, shapes and types that the front-end raises before
  // the statement runs: unknown, ambiguous or hidden columns and tables, ORDER BY
  // positions, undeclared variables, tables or columns declared twice, value and column
  // counts that do not match, operands an operator does not take, conversions SQL Server
  // does not make, functions given the wrong number of arguments or an unknown datepart.
  // (An unknown function, 195, still goes to SQLite: its own functions run for now.)
  static bool RefusedBeforeRunning(int number) {
    static constexpr int kRefusals[] = {107,  108,  109,  110,  116,  121,  130,  134,  137, 155,
                                        174,  189,  205,  206,  207,  208,  209,  263,  402, 529,
                                        1013, 1060, 2705, 2714, 2715, 4104, 8116, 8117, 8155};
    return std::find(std::begin(kRefusals), std::end(kRefusals), number) != std::end(kRefusals);
  }

  // The database's tables as the front-end binds names against them, read again only
  // when the schema has changed since.
  const tsql::Catalog& Catalog() {
    int version = SchemaVersion(db_.get());
    if (!catalog_ || version != catalog_version_) {
      catalog_ = ReadCatalog(db_.get());
      catalog_version_ = version;
    }
    return *catalog_;
  }

  Lease BindCached(CachedStatement& cached, Parameterized& p) {
    cached.dates.Apply(db_.get(), cached.stmt.get(), schema_epoch_, p);
    Bind(cached.stmt.get(), p);
    return Lease(cached);
  }

  StatementPtr PrepareNew(const std::string& text, unsigned flags, std::string_view shown) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(db_.get(), text.data(), static_cast<int>(text.size()), flags, &stmt,
                           &tail) != SQLITE_OK)
      ThrowSqliteError(db_.get(), shown);
    RefuseRemainder(stmt, text, tail, shown);
    return StatementPtr(stmt);
  }

  // SQLite prepares the first statement of a text and leaves the rest unread; a text
  // that holds more than blanks and comments after it is refused rather than cut, so that
  // nothing the caller sent is silently dropped (the batch splitter has split at every
  // ';' it saw already). Finalizes `stmt` before throwing.
  void RefuseRemainder(sqlite3_stmt* stmt, const std::string& text, const char* tail,
                       std::string_view shown) {
    if (!tail) return;
    std::string_view rest(tail, static_cast<size_t>(text.data() + text.size() - tail));
    if (SkipBlanksAndComments(rest) == std::string_view::npos) return;
    sqlite3_finalize(stmt);
    size_t offset = text.size() - rest.size() + SkipBlanksAndComments(rest);
    ThrowError("The command text holds a second statement after the first one (at byte " +
                   std::to_string(offset + 1) + "); only one statement is run per text",
               shown);
  }

  void Bind(sqlite3_stmt* stmt, const Parameterized& p) {
    for (size_t i = 0; i < p.values.size(); ++i) {
      int index = static_cast<int>(i) + 1;
      const Literal& v = p.values[i];
      int rc;
      if (auto* integer = std::get_if<int64_t>(&v)) {
        rc = sqlite3_bind_int64(stmt, index, *integer);
      } else if (auto* real = std::get_if<double>(&v)) {
        rc = sqlite3_bind_double(stmt, index, *real);
      } else {
        const std::string& text = std::get<std::string>(v);
        rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                               SQLITE_STATIC);
      }
      CheckSqlite(db_.get(), rc, p.text);
    }
  }

  // Steps a statement that yields no result set to its end.
  void Finish(sqlite3_stmt* stmt, int rc, std::string_view shown) {
    while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) ThrowSqliteError(db_.get(), shown);
  }

  std::shared_ptr<Recordset> Fetch(const Lease& lease, std::string_view shown) {
    sqlite3_stmt* stmt = lease.get();
    if (!stmt) return std::make_shared<Recordset>();
    int rc = sqlite3_step(stmt);
    int count = sqlite3_column_count(stmt);
    if (count == 0) {
      Finish(stmt, rc, shown);
      return std::make_shared<Recordset>();
    }
    Shape scratch;
    const Shape& shape = ShapeOf(lease, count, scratch);
    auto recordset = std::make_shared<Recordset>(shape.fields);
    std::vector<com::Variant> row(shape.types.size());
    while (rc == SQLITE_ROW) {
      for (int i = 0; i < count; ++i) row[i] = ReadValue(stmt, i, shape.types[i]);
      recordset->AppendRow(row.data());
      rc = sqlite3_step(stmt);
    }
    if (rc != SQLITE_DONE) ThrowSqliteError(db_.get(), shown);
    for (size_t i = 0; i < shape.fields.size(); ++i)
      if (shape.fields[i].type == DataType::kEmpty)
        recordset->SetFieldType(i, DataTypeOfColumn(*recordset, i));
    return recordset;
  }

  // Steps `stmt` to its end, handing its rows to `sink` one at a time. A result with a
  // column whose type its values decide is fetched whole first, as Execute fetches it.
  void Step(const Lease& lease, std::string_view shown, RowSink& sink) {
    sqlite3_stmt* stmt = lease.get();
    if (!stmt) return SendRows(Recordset(), sink);
    int rc = sqlite3_step(stmt);
    int count = sqlite3_column_count(stmt);
    if (count == 0) {
      Finish(stmt, rc, shown);
      return SendRows(Recordset(), sink);
    }
    Shape scratch;
    const Shape& shape = ShapeOf(lease, count, scratch);
    if (!shape.all_declared) {
      sqlite3_reset(stmt);
      return SendRows(*Fetch(lease, shown), sink);
    }
    sink.Begin(shape.fields);
    std::vector<com::Variant> row(shape.types.size());
    while (rc == SQLITE_ROW) {
      for (int i = 0; i < count; ++i) row[i] = ReadValue(stmt, i, shape.types[i]);
      sink.Row(row.data());
      rc = sqlite3_step(stmt);
    }
    if (rc != SQLITE_DONE) ThrowSqliteError(db_.get(), shown);
    sink.End();
  }

  DatabasePtr db_;
  bool parameterize_;
  int64_t records_affected_ = 0;  // by the last Execute
  uint64_t schema_epoch_ = 0;     // moves whenever this session may have changed the schema
  std::unique_ptr<StatementCache> cache_ = std::make_unique<StatementCache>(kStatementCacheSize);
  std::optional<Savepoints> savepoints_;
  std::optional<tsql::Catalog> catalog_;
  std::optional<bool> value_functions_;  // HasValueFunctions, asked once
  std::string key_;                      // ShapeKey's buffer
  int catalog_version_ = 0;
};

}  // namespace

std::unique_ptr<Session> OpenSqliteSession(std::string_view connection_string) {
  auto pairs = ParseConnectionString(connection_string);
  auto path = FindConnectionValue(pairs, "Database");
  if (!path) path = FindConnectionValue(pairs, "Data Source");
  // Parameterization=Off prepares every text as written (for comparison and tests).
  auto parameterization = FindConnectionValue(pairs, "Parameterization");
  bool parameterize = !parameterization || !text::EqualsIgnoringAsciiCase(*parameterization, "off");
  // Links=Refuse opens no file through a symbolic link (the page's data folder).
  auto links = FindConnectionValue(pairs, "Links");
  bool refuse_links = links && text::EqualsIgnoringAsciiCase(*links, "refuse");
  return std::make_unique<SqliteSession>(OpenDatabase(path.value_or(""), refuse_links),
                                         parameterize);
}

}  // namespace impexp::ado
