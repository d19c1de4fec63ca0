#include "platform/ado/sqlite/tsql_batch.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "impexp/error.h"
#include "platform/ado/sqlite/batch_plan.h"
#include "platform/ado/sqlite/shape_key.h"
#include "platform/ado/tsql/binder.h"
#include "platform/ado/tsql/parser.h"
#include "platform/ado/tsql/printer.h"
#include "platform/text/strings.h"

namespace impexp::ado::sqlite {

namespace {

constexpr char kAlterSavepoint[] = "impexp_alter_table";

}  // namespace

void AddColumns(SqliteStatements& db, const AlterTableAdd& alter, std::string_view shown) {
  for (const std::string& column : alter.columns)
    if (db.HasColumn(alter.table, column, shown))
      db.Fail("Column names in each table must be unique. Column name '" + column + "' in table '" +
                  alter.table + "' is specified more than once.",
              shown, 2705);
  db.Exec(std::string("SAVEPOINT ") + kAlterSavepoint, {});
  try {
    for (const std::string& sql : alter.statements) db.Exec(sql, shown);
    db.InstallColumnRules(alter.table);
    db.Exec(std::string("RELEASE SAVEPOINT ") + kAlterSavepoint, {});
  } catch (...) {
    db.ExecQuietly(std::string("ROLLBACK TO SAVEPOINT ") + kAlterSavepoint);
    db.ExecQuietly(std::string("RELEASE SAVEPOINT ") + kAlterSavepoint);
    throw;
  }
}

namespace {

// A batch run statement by statement from its syntax tree: IF ... ELSE tests any
// condition, BEGIN ... END groups, and the transaction statements nest as SQL Server's
// do (BEGIN TRAN counts, the outermost COMMIT commits, ROLLBACK undoes all or back to a
// SAVE TRAN). DECLARE and SET keep each variable's value, converted to its declared
// type as CAST converts it; every other statement runs as its printed T-SQL
// with the variables' values in their places, through the driver.
class TreeBatch {
 public:
  TreeBatch(SqliteStatements& db, std::string_view text, int64_t& changed,
            std::vector<std::shared_ptr<Recordset>>* results)
      : db_(db), text_(text), changed_(changed), results_(results) {}

  std::shared_ptr<Recordset> Run(const tsql::Node& batch) {
    for (const tsql::Node& statement : batch.children) Statement(statement);
    return last_;
  }

 private:
  void Statement(const tsql::Node& node) {
    using tsql::NodeKind;
    switch (node.kind) {
      case NodeKind::kBlock:
        for (const tsql::Node& statement : node.children) Statement(statement);
        return;
      case NodeKind::kIf:
        if (db_.HasRow("SELECT 1 WHERE " + tsql::Print(Substituted(node.children[0])), text_))
          Statement(node.children[1]);
        else if (node.children.size() > 2)
          Statement(node.children[2]);
        return;
      case NodeKind::kBeginTransaction:
        if (depth_++ == 0) own_ = db_.BeginOwnTransaction();
        return;
      case NodeKind::kCommit:
        if (depth_ == 0)
          db_.Fail("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.", text_,
                   3902);
        if (--depth_ == 0 && own_) db_.CommitOwnTransaction();
        return;
      case NodeKind::kSaveTransaction:
        if (depth_ == 0)
          db_.Fail("Cannot issue SAVE TRANSACTION when there is no active transaction.", text_,
                   628);
        db_.Exec("SAVEPOINT " + text::QuoteDoubled(node.text), text_);
        saved_.insert(text::AsciiLower(node.text));
        return;
      case NodeKind::kRollback:
        if (depth_ == 0)
          db_.Fail("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.",
                   text_, 3903);
        if (saved_.count(text::AsciiLower(node.text))) {
          db_.Exec("ROLLBACK TO SAVEPOINT " + text::QuoteDoubled(node.text), text_);
          return;
        }
        if (own_) db_.RollbackOwnTransaction();
        depth_ = 0;
        saved_.clear();
        return;
      case NodeKind::kDeclare:
        for (const tsql::Node& variable : node.children) {
          std::string name = text::AsciiLower(variable.text);
          types_[name] = variable.children[0];
          variables_[name] =
              variable.children.size() > 1 ? Evaluate(variable.children[1], &types_[name]) : Null();
        }
        return;
      case NodeKind::kSetVariable: {
        auto it = variables_.find(text::AsciiLower(node.text));
        if (it == variables_.end())
          db_.Fail("Must declare the scalar variable \"" + node.text + "\".", text_, 137);
        it->second = Evaluate(node.children[0], &types_[it->first]);
        return;
      }
      default: {
        auto recordset = db_.Run(tsql::Print(Substituted(node)), text_, changed_);
        if (!recordset->IsOpen()) return;
        if (results_) results_->push_back(recordset);
        last_ = std::move(recordset);
      }
    }
  }

  // The value of `expression` (variables in it replaced by their values) as a literal.
  // With `type`, the value converted to it as an assignment converts it (DECLARE @n int
  // = 2.7 holds 2).
  tsql::Node Evaluate(const tsql::Node& expression, const tsql::Node* type = nullptr) {
    int64_t changed = 0;
    tsql::Node given = Substituted(expression);
    if (type) {
      tsql::Node cast{tsql::NodeKind::kCast, expression.offset, "", false, {}};
      cast.children.push_back(std::move(given));
      cast.children.push_back(*type);
      given = std::move(cast);
    }
    auto result = db_.Run("SELECT " + tsql::Print(given), text_, changed);
    if (result->RecordCount() == 0) return Null();
    com::Variant value = result->Value(0, 0);
    if (value.IsNull() || value.IsEmpty()) return Null();
    if (value.IsBareNumber())
      return tsql::Node{tsql::NodeKind::kNumber, 0, value.TextForm(), false, {}};
    return tsql::Node{tsql::NodeKind::kString, 0, value.TextForm(), true, {}};
  }

  static tsql::Node Null() { return tsql::Node{tsql::NodeKind::kNull, 0, "", false, {}}; }

  // `node` with every declared variable in it replaced by its value; an undeclared one
  // stays, for the driver to refuse.
  tsql::Node Substituted(const tsql::Node& node) const {
    if (node.kind == tsql::NodeKind::kVariable) {
      auto it = variables_.find(text::AsciiLower(node.text));
      if (it != variables_.end()) return it->second;
    }
    tsql::Node copy{node.kind, node.offset, node.text, node.flag, {}};
    copy.children.reserve(node.children.size());
    for (const tsql::Node& child : node.children) copy.children.push_back(Substituted(child));
    return copy;
  }

  SqliteStatements& db_;
  std::string_view text_;
  int64_t& changed_;
  std::map<std::string, tsql::Node> variables_;  // DECLAREd, by name in lower case
  std::map<std::string, tsql::Node> types_;      // their declared types (kDataType)
  std::vector<std::shared_ptr<Recordset>>* results_;
  std::shared_ptr<Recordset> last_ = std::make_shared<Recordset>();
  int depth_ = 0;                // BEGIN TRAN not yet matched by COMMIT
  bool own_ = false;             // the outermost BEGIN TRAN started the connection's transaction
  std::set<std::string> saved_;  // SAVE TRAN names, in lower case
};

}  // namespace

std::shared_ptr<Recordset> RunTreeBatch(SqliteStatements& db, const tsql::Node& batch,
                                        std::string_view command_text, int64_t& records_affected,
                                        std::vector<std::shared_ptr<Recordset>>* results) {
  return TreeBatch(db, command_text, records_affected, results).Run(batch);
}

namespace {

// Runs one step of a plan compiled for a driver that caches none (ExecuteTsqlBatch).
std::shared_ptr<Recordset> RunStep(SqliteStatements& db, const PlanStep& step,
                                   std::string_view shown, int64_t& changed) {
  switch (step.kind) {
    case PlanStep::Kind::kStatement:
    case PlanStep::Kind::kDefinition:
      return db.RunSqlite(step.sql, shown, changed);
    case PlanStep::Kind::kGuard: {
      // IF [NOT] EXISTS (query) statement: the test and the statement as one unit.
      return AsOneUnit(db, [&] {
        int64_t tested = 0;
        bool exists = db.RunSqlite(step.sql, shown, tested)->RecordCount() > 0;
        return exists != step.negated ? RunStep(db, step.guarded[0], shown, changed)
                                      : std::make_shared<Recordset>();
      });
    }
    case PlanStep::Kind::kAddColumns:
      AddColumns(db, step.columns, shown);
      break;
    case PlanStep::Kind::kNothing:
      break;
  }
  return std::make_shared<Recordset>();
}

}  // namespace

std::shared_ptr<Recordset> ExecuteTsqlBatch(SqliteStatements& db, std::string_view command_text,
                                            int64_t& records_affected,
                                            std::vector<std::shared_ptr<Recordset>>* results) {
  records_affected = 0;
  return ExecuteTsqlText(db, command_text, command_text, records_affected, results);
}

std::shared_ptr<Recordset> ExecuteTsqlText(SqliteStatements& db, std::string_view command_text,
                                           std::string_view shown, int64_t& changed,
                                           std::vector<std::shared_ptr<Recordset>>* results) {
  // Parsed, bound and compiled whole before any of it runs: a statement refused anywhere
  // in the batch leaves everything as it was.
  tsql::ParseResult parsed = tsql::ParseBatch(command_text);
  if (!parsed.ok()) db.Fail(parsed.error->message, shown, parsed.error->number);
  tsql::BindResult bound = tsql::Bind(parsed.tree, db.Catalog());
  if (!bound.ok()) db.Fail(bound.error->message, shown, bound.error->number);
  ShapeKey key;
  MakeShapeKey(command_text, /*parameterize=*/false, key);  // every literal stays in the text
  BatchPlan plan =
      CompileBatch(command_text, parsed.tree, bound.analysis, key, /*value_functions=*/true);
  if (plan.from_tree) return RunTreeBatch(db, parsed.tree, shown, changed, results);
  auto result = std::make_shared<Recordset>();
  for (const PlanStep& step : plan.steps) {
    auto recordset = RunStep(db, step, shown, changed);
    if (!recordset->IsOpen()) continue;
    if (results) results->push_back(recordset);
    result = std::move(recordset);
  }
  return result;
}

}  // namespace impexp::ado::sqlite
