// The embedded driver: a Session on one SQLite database file that runs T-SQL command
// texts with SQL Server's effect. Every text is parsed, bound against the database's
// tables and compiled into a plan once per shape (batch_plan.h, shape_key.h); a text
// the T-SQL front-end refuses is refused before any of it runs. tsql_functions.h and
// column_rules.h give the behaviour registered on the connection.
//
// Connection string: "Driver=SQLite;Database=<path>" (or "Data Source=<path>"); the
// file must exist (schema::CreatePayrollDatabase makes one). "Parameterization=Off"
// prepares every command text as written instead of lifting its literals out;
// "Links=Refuse" opens no file that is a symbolic link; "Mode=Read" writes nothing to
// the file (a source that is only read) and leaves no file beside it.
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
#include "platform/ado/sqlite/batch_plan.h"
#include "platform/ado/sqlite/column_rules.h"
#include "platform/ado/sqlite/schema_catalog.h"
#include "platform/ado/sqlite/shape_key.h"
#include "platform/ado/sqlite/sqlite_check.h"
#include "platform/ado/sqlite/sqlite_database.h"
#include "platform/ado/sqlite/stored_dates.h"
#include "platform/ado/sqlite/tsql_batch.h"
#include "platform/ado/sqlite/tsql_semantics.h"
#include "platform/ado/tsql/binder.h"
#include "platform/ado/tsql/parser.h"
#include "platform/ado/tsql_lexer.h"
#include "platform/text/strings.h"

namespace impexp::ado {

namespace {

using namespace impexp::ado::sqlite;

constexpr size_t kPlanCacheSize = 256;

// The columns of a result, read after the statement's first step: a statement
// re-prepared after a schema change (a column added) may have more columns than before.
// A column without a declared type is kEmpty: its values decide.
struct Shape {
  std::vector<FieldInfo> fields;
  std::vector<ColumnType> types;
  bool all_declared = true;
};

// A prepared statement of a plan, with what binding it needs to know and the shape of
// its result as last read (valid while SQLite has not re-prepared it).
struct CachedStatement {
  StatementPtr stmt;
  StoredDates dates;
  std::optional<Shape> shape;
  int shape_reprepares = 0;
};

// A batch's plan with its prepared statements (made when first run).
struct CompiledPlan {
  BatchPlan plan;
  std::vector<CachedStatement> slots;
  uint64_t schema_epoch = 0;  // the session's schema epoch when compiled
  std::string text;           // the text compiled, for a value-dependent plan
  tsql::Node tree;            // the parsed batch, for a plan that runs from it
};
using PlanPtr = std::shared_ptr<CompiledPlan>;

// Plans by shape key, least recently used first out. A plan being run is kept alive by
// its runner when a nested text's plan pushes it out.
class PlanCache {
 public:
  explicit PlanCache(size_t capacity) : capacity_(capacity) {}

  const PlanPtr* Find(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, it->second);
    return &it->second->second;
  }

  void Insert(const std::string& key, PlanPtr plan) {
    if (auto it = index_.find(key); it != index_.end()) {
      entries_.erase(it->second);
      index_.erase(it);
    }
    entries_.emplace_front(key, std::move(plan));
    index_[entries_.front().first] = entries_.begin();
    if (entries_.size() > capacity_) {
      index_.erase(entries_.back().first);
      entries_.pop_back();
    }
  }

 private:
  using Entries = std::list<std::pair<std::string, PlanPtr>>;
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
    plans_.reset();
    savepoints_.reset();
  }

  std::shared_ptr<Recordset> Execute(std::string_view command_text) override {
    records_affected_ = 0;
    return RunBatch(command_text, command_text, records_affected_, nullptr);
  }

  std::vector<std::shared_ptr<Recordset>> ExecuteEach(std::string_view command_text) override {
    std::vector<std::shared_ptr<Recordset>> results;
    records_affected_ = 0;
    RunBatch(command_text, command_text, records_affected_, &results);
    return results;
  }

  // A single query steps straight into the sink; anything else (batches, guards) runs
  // as Execute would and is handed over whole.
  void Stream(std::string_view command_text, RowSink& sink) override {
    PlanPtr plan = PlanFor(command_text, command_text);
    if (!plan->plan.single_query) {
      Session::Stream(command_text, sink);
      return;
    }
    records_affected_ = 0;
    Step(Bound(*plan, plan->plan.steps[0], command_text), command_text, sink);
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
  void SetLockWait(int milliseconds) override { sqlite3_busy_timeout(db_.get(), milliseconds); }
  bool ReadOnly() const override {
    if (sqlite3_db_readonly(db_.get(), "main") == 1) return true;
    // A connection told to write nothing (Mode=Read) refuses writes through query_only.
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), "PRAGMA query_only", -1, &raw, nullptr) != SQLITE_OK)
      return false;
    StatementPtr query(raw);
    return sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_int(raw, 0) != 0;
  }
  int64_t RecordsAffected() const override { return records_affected_; }

 private:
  // SqliteStatements: the primitives the tree-run batches use (tsql_batch.h). Their
  // texts are T-SQL, compiled as any caller's text is.
  std::shared_ptr<Recordset> Run(std::string_view statement, std::string_view shown,
                                 int64_t& changed) override {
    return RunBatch(statement, shown, changed, nullptr);
  }

  bool HasRow(std::string_view query, std::string_view shown) override {
    PlanPtr plan = PlanFor(query, shown);
    if (!plan->plan.single_query) {
      int64_t changed = 0;
      return RunBatch(query, shown, changed, nullptr)->RecordCount() > 0;
    }
    return Test(*plan, plan->plan.steps[0], shown);
  }

  std::shared_ptr<Recordset> RunSqlite(const std::string& sql, std::string_view shown,
                                       int64_t& changed) override {
    Lease lease(PrepareNew(sql, 0, shown));
    auto recordset = Fetch(lease, shown);
    if (lease.get() && !sqlite3_stmt_readonly(lease.get())) changed += sqlite3_changes(db_.get());
    return recordset;
  }

  bool HasColumn(const std::string& table, const std::string& column,
                 std::string_view shown) override {
    StatementPtr probe =
        PrepareNew("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE", 0, shown);
    sqlite3_bind_text(probe.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
    sqlite3_bind_text(probe.get(), 2, column.data(), static_cast<int>(column.size()),
                      SQLITE_STATIC);
    return CheckSqlite(db_.get(), sqlite3_step(probe.get()), shown, {SQLITE_ROW, SQLITE_DONE}) ==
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

  // --- plans ----------------------------------------------------------------------

  // The plan of `text`: the one compiled for its shape, or compiled now. A text the
  // T-SQL grammar does not read, a name that does not resolve, a type SQL Server does
  // not convert, a construct the driver does not run: each is refused with the
  // front-end's message before any of the text runs.
  PlanPtr PlanFor(std::string_view text, std::string_view shown) {
    MakeShapeKey(text, parameterize_, key_);
    if (const PlanPtr* found = plans_->Find(key_.key)) {
      const CompiledPlan& plan = **found;
      if (plan.schema_epoch == schema_epoch_ && (!plan.plan.value_dependent || plan.text == text))
        return *found;
    }
    tsql::ParseResult parsed = tsql::ParseBatch(text);
    if (!parsed.ok()) Fail(parsed.error->message, shown, parsed.error->number);
    tsql::BindResult bound = tsql::Bind(parsed.tree, Catalog());
    if (!bound.ok()) Fail(bound.error->message, shown, bound.error->number);
    auto compiled = std::make_shared<CompiledPlan>();
    compiled->plan = CompileBatch(text, parsed.tree, bound.analysis, key_, HasValueFunctions());
    compiled->slots.resize(compiled->plan.slots);
    compiled->schema_epoch = schema_epoch_;
    if (compiled->plan.value_dependent) compiled->text = text;
    if (compiled->plan.from_tree) compiled->tree = std::move(parsed.tree);
    plans_->Insert(key_.key, compiled);
    return compiled;
  }

  // Runs `text`'s plan: its results (each, into `results` when given; the last one
  // returned) and the rows its statements changed (added to `changed`).
  std::shared_ptr<Recordset> RunBatch(std::string_view text, std::string_view shown,
                                      int64_t& changed,
                                      std::vector<std::shared_ptr<Recordset>>* results) {
    PlanPtr plan = PlanFor(text, shown);  // kept alive while it runs
    if (plan->plan.from_tree) return RunTreeBatch(*this, plan->tree, plan->text, changed, results);
    auto last = std::make_shared<Recordset>();
    for (const PlanStep& step : plan->plan.steps) {
      auto recordset = RunStep(*plan, step, shown, changed);
      if (!recordset->IsOpen()) continue;
      if (results) results->push_back(recordset);
      last = std::move(recordset);
    }
    return last;
  }

  std::shared_ptr<Recordset> RunStep(CompiledPlan& plan, const PlanStep& step,
                                     std::string_view shown, int64_t& changed) {
    switch (step.kind) {
      case PlanStep::Kind::kStatement: {
        Lease lease = Bound(plan, step, shown);
        auto recordset = Fetch(lease, shown);
        // Rows the statement itself changed (not those its column-rule triggers touched).
        if (!sqlite3_stmt_readonly(lease.get())) changed += sqlite3_changes(db_.get());
        return recordset;
      }
      case PlanStep::Kind::kGuard:
        return RunGuarded(plan, step, shown, changed);
      case PlanStep::Kind::kAddColumns:
        AddColumns(*this, step.columns, shown);
        return std::make_shared<Recordset>();
      case PlanStep::Kind::kDefinition: {
        ++schema_epoch_;  // a definition may change what a name is
        Lease lease(PrepareNew(step.sql, 0, shown));
        return Fetch(lease, shown);
      }
      case PlanStep::Kind::kNothing:
        break;
    }
    return std::make_shared<Recordset>();
  }

  // IF [NOT] EXISTS (query) statement: the test and the statement as one unit.
  std::shared_ptr<Recordset> RunGuarded(CompiledPlan& plan, const PlanStep& guard,
                                        std::string_view shown, int64_t& changed) {
    return AsOneUnit(*this, [&] {
      return Test(plan, guard, shown) != guard.negated
                 ? RunStep(plan, guard.guarded[0], shown, changed)
                 : std::make_shared<Recordset>();
    });
  }

  // True when the query of `step` gives at least one row.
  bool Test(CompiledPlan& plan, const PlanStep& step, std::string_view shown) {
    Lease lease = Bound(plan, step, shown);
    return CheckSqlite(db_.get(), sqlite3_step(lease.get()), shown, {SQLITE_ROW, SQLITE_DONE}) ==
           SQLITE_ROW;
  }

  // The prepared statement of `step` (prepared when first run) with the values of the
  // text being run bound: each lifted literal to its numbered parameter, a date going
  // into a datetime column in the form the column stores.
  Lease Bound(CompiledPlan& plan, const PlanStep& step, std::string_view shown) {
    CachedStatement& cached = plan.slots[step.slot];
    if (!cached.stmt) cached.stmt = PrepareNew(step.sql, SQLITE_PREPARE_PERSISTENT, shown);
    sqlite3_stmt* stmt = cached.stmt.get();
    cached.dates.Apply(db_.get(), stmt, schema_epoch_, step.assigned, key_.values);
    int count = sqlite3_bind_parameter_count(stmt);
    for (size_t i = 0; i < step.values.size() && static_cast<int>(i) < count; ++i)
      BindValue(stmt, static_cast<int>(i) + 1, key_.values[step.values[i]], shown);
    return Lease(cached);
  }

  void BindValue(sqlite3_stmt* stmt, int index, const Literal& value, std::string_view shown) {
    int rc;
    if (auto* integer = std::get_if<int64_t>(&value)) {
      rc = sqlite3_bind_int64(stmt, index, *integer);
    } else if (auto* real = std::get_if<double>(&value)) {
      rc = sqlite3_bind_double(stmt, index, *real);
    } else {
      const std::string& text = std::get<std::string>(value);
      rc =
          sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    CheckSqlite(db_.get(), rc, shown);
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

  // The database's tables as the front-end binds names against them, read again only
  // when the schema has changed since.
  const tsql::Catalog& Catalog() override {
    int version = SchemaVersion(db_.get());
    if (!catalog_ || version != catalog_version_) {
      catalog_ = ReadCatalog(db_.get());
      catalog_version_ = version;
    }
    return *catalog_;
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
  // nothing the caller sent is silently dropped. Finalizes `stmt` before throwing.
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
  std::unique_ptr<PlanCache> plans_ = std::make_unique<PlanCache>(kPlanCacheSize);
  std::optional<Savepoints> savepoints_;
  std::optional<tsql::Catalog> catalog_;
  std::optional<bool> value_functions_;  // HasValueFunctions, asked once
  ShapeKey key_;  // the key of the text being run, its buffers kept for the session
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
  // Mode=Read opens a database that is only read (a transfer's source).
  auto mode = FindConnectionValue(pairs, "Mode");
  bool read_only = mode && text::EqualsIgnoringAsciiCase(*mode, "read");
  return std::make_unique<SqliteSession>(
      OpenDatabase(path.value_or(""), refuse_links, read_only), parameterize);
}

}  // namespace impexp::ado
