#include "bench/replay.h"

#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <variant>

#include "platform/ado/sqlite/shape_key.h"
#include "platform/ado/sqlite/sqlite_check.h"
#include "platform/ado/sqlite/sqlite_database.h"
#include "platform/ado/sqlite/table_definitions.h"
#include "platform/ado/tsql/parser.h"
#include "platform/ado/tsql/printer.h"

namespace impexp::bench {
namespace {

namespace sq = ado::sqlite;

// One SQLite statement to run: its shape (the text prepared) and the values to bind.
struct Shape {
  std::string text;
  std::vector<sq::Literal> values;
};

// One step of the replay: a statement, maybe behind an IF [NOT] EXISTS guard.
struct Step {
  std::optional<Shape> guard;
  bool negated = false;
  Shape statement;
};

Shape ShapeOf(std::string_view sql) {
  sq::Parameterized p = sq::Parameterize(sql);
  return {std::move(p.text), std::move(p.values)};
}

// The SQLite text of `node` (a query or data change of the transfer, which SQLite reads
// as SQL Server does once N'...' is '...').
Shape ShapeOfNode(const ado::tsql::Node& node) { return ShapeOf(ado::tsql::Print(node)); }

// The steps of one command text, read the way the driver reads it: from its syntax tree.
void AddSteps(std::string_view text, std::vector<Step>& steps) {
  using ado::tsql::NodeKind;
  ado::tsql::ParseResult parsed = ado::tsql::ParseBatch(text);
  if (!parsed.ok())
    throw std::runtime_error("the replay cannot read a text the transfer sent: " +
                             parsed.error->message);
  for (const ado::tsql::Node& statement : parsed.tree.children) {
    switch (statement.kind) {
      case NodeKind::kSetIsolation:
      case NodeKind::kSetNoCount:
        break;
      case NodeKind::kAlterTableAdd:
        for (const auto& sql : sq::AlterTableAddOf(statement).statements)
          steps.push_back({{}, false, {sql, {}}});
        break;
      case NodeKind::kIf: {  // IF [NOT] EXISTS (query) statement: the component's only IF
        const ado::tsql::Node* test = &statement.children[0];
        while (test->kind == NodeKind::kParens) test = &test->children[0];
        bool negated = test->kind == NodeKind::kUnary && test->text == "NOT";
        if (negated) test = &test->children[0];
        while (test->kind == NodeKind::kParens) test = &test->children[0];
        steps.push_back(
            {ShapeOfNode(test->children[0]), negated, ShapeOfNode(statement.children[1])});
        break;
      }
      default:
        steps.push_back({{}, false, ShapeOfNode(statement)});
    }
  }
}

class Replayer {
 public:
  explicit Replayer(sqlite3* db) : db_(db) {}
  ~Replayer() {
    for (auto& [text, stmt] : prepared_) sqlite3_finalize(stmt);
  }

  // Runs `shape`; true when it gave a row.
  bool Run(const Shape& shape, ReplayRun& run) {
    sqlite3_stmt* stmt = Prepared(shape.text);
    for (size_t i = 0; i < shape.values.size(); ++i)
      Bind(stmt, static_cast<int>(i + 1), shape.values[i]);
    ++run.statements;
    bool row = false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row = true;
    if (rc != SQLITE_DONE) ++run.failed;
    sqlite3_reset(stmt);
    return row;
  }

 private:
  sqlite3_stmt* Prepared(const std::string& text) {
    auto [it, is_new] = prepared_.try_emplace(text, nullptr);
    if (is_new)
      sq::CheckSqlite(db_,
                      sqlite3_prepare_v3(db_, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                         &it->second, nullptr),
                      text);
    return it->second;
  }
  static void Bind(sqlite3_stmt* stmt, int index, const sq::Literal& value) {
    if (const auto* i = std::get_if<int64_t>(&value))
      sqlite3_bind_int64(stmt, index, *i);
    else if (const auto* d = std::get_if<double>(&value))
      sqlite3_bind_double(stmt, index, *d);
    else {
      const auto& s = std::get<std::string>(value);
      sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
  }

  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*> prepared_;
};

}  // namespace

ReplayRun MeasureReplay(const std::vector<std::string>& texts, const std::string& target) {
  std::vector<Step> steps;
  for (const auto& text : texts) AddSteps(text, steps);
  sq::DatabasePtr db = sq::OpenDatabase(target);
  ReplayRun run;
  Replayer replayer(db.get());
  auto start = std::chrono::steady_clock::now();
  sq::ExecSqlite(db.get(), "BEGIN");
  for (const Step& step : steps)
    if (!step.guard || replayer.Run(*step.guard, run) != step.negated)
      replayer.Run(step.statement, run);
  sq::ExecSqlite(db.get(), "COMMIT");
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

}  // namespace impexp::bench
