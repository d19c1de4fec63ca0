#include "platform/ado/sqlite/batch_plan.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "impexp/error.h"
#include "platform/ado/sqlite/sqlite_check.h"
#include "platform/ado/tsql/translator.h"
#include "platform/text/strings.h"

namespace impexp::ado::sqlite {

namespace {

using tsql::Node;
using tsql::NodeKind;

// True for a statement that only runs from the tree: it depends on what the statements
// before it did (variables, transactions) or chooses between statements.
bool RunsFromTree(const Node& statement) {
  switch (statement.kind) {
    case NodeKind::kBlock:
    case NodeKind::kBeginTransaction:
    case NodeKind::kCommit:
    case NodeKind::kRollback:
    case NodeKind::kSaveTransaction:
    case NodeKind::kDeclare:
    case NodeKind::kSetVariable:
      return true;
    default:
      return false;
  }
}

bool IsDataStatement(const Node& statement) {
  return statement.kind == NodeKind::kQuery || statement.kind == NodeKind::kInsert ||
         statement.kind == NodeKind::kUpdate || statement.kind == NodeKind::kDelete;
}

// IF [NOT] EXISTS (query) statement, without ELSE: the EXISTS node and whether negated;
// nullptr for any other IF.
const Node* GuardTest(const Node& statement, bool& negated) {
  if (statement.kind != NodeKind::kIf || statement.children.size() != 2 ||
      !IsDataStatement(statement.children[1]))
    return nullptr;
  const Node* condition = &statement.children[0];
  while (condition->kind == NodeKind::kParens) condition = &condition->children[0];
  negated = condition->kind == NodeKind::kUnary && condition->text == "NOT";
  if (negated) condition = &condition->children[0];
  return condition->kind == NodeKind::kExists ? condition : nullptr;
}

class Compiler {
 public:
  Compiler(std::string_view text, const tsql::Analysis& analysis, const ShapeKey& key,
           bool value_functions)
      : text_(text), analysis_(analysis), value_functions_(value_functions), offsets_(key.offsets) {
    for (size_t i = 0; i < key.offsets.size(); ++i)
      parameters_.emplace(key.offsets[i], static_cast<int>(i) + 1);
  }

  BatchPlan Compile(const Node& batch) {
    for (const Node& statement : batch.children) {
      bool negated = false;
      if (RunsFromTree(statement) ||
          (statement.kind == NodeKind::kIf && !GuardTest(statement, negated))) {
        BatchPlan tree;
        tree.from_tree = true;
        tree.value_dependent = true;
        return tree;
      }
    }
    for (size_t i = 0; i < batch.children.size(); ++i) {
      size_t end = i + 1 < batch.children.size() ? batch.children[i + 1].offset : text_.size();
      plan_.steps.push_back(Step(batch.children[i], end));
    }
    plan_.single_query = plan_.steps.size() == 1 && batch.children[0].kind == NodeKind::kQuery;
    // A lifted literal that no step binds had its value written into a step.
    for (const auto& [offset, number] : parameters_)
      if (!printed_.count(number)) plan_.value_dependent = true;
    return std::move(plan_);
  }

 private:
  // `statement`, which ends before byte `end` of the text.
  PlanStep Step(const Node& statement, size_t end) {
    PlanStep step;
    switch (statement.kind) {
      case NodeKind::kQuery:
      case NodeKind::kInsert:
      case NodeKind::kUpdate:
      case NodeKind::kDelete:
        step.kind = PlanStep::Kind::kStatement;
        step.sql = Translated(statement, statement.offset, end, step.values);
        step.slot = plan_.slots++;
        step.assigned = Assigned(statement);
        return step;
      case NodeKind::kIf: {
        bool negated = false;
        const Node& exists = *GuardTest(statement, negated);
        step.kind = PlanStep::Kind::kGuard;
        step.negated = negated;
        step.sql = Translated(exists.children[0], statement.offset, end, step.values);
        step.slot = plan_.slots++;
        step.guarded.push_back(Step(statement.children[1], end));
        return step;
      }
      case NodeKind::kAlterTableAdd:
      case NodeKind::kCreateTable:
        // The columns with the driver's column types and their column rules, all or
        // nothing.
        step.kind = PlanStep::Kind::kAddColumns;
        try {
          step.columns = statement.kind == NodeKind::kCreateTable ? CreateTableOf(statement)
                                                                  : AlterTableAddOf(statement);
        } catch (const com::Error& e) {
          // what SQL Server refuses in a column's definition
          ThrowError(e.description(), text_, e.database_code().sql_server_number);
        }
        return step;
      case NodeKind::kCreateIndex:
      case NodeKind::kCreateSequence:
        // Definitions are never lifted (their first word is no query's): the text as
        // written is the same for every text of the key.
        step.kind = PlanStep::Kind::kDefinition;
        step.sql = Parameterize(text_.substr(statement.offset, end - statement.offset), false).text;
        return step;
      case NodeKind::kDropTable: {
        // The table as the catalog spells it; IF EXISTS of a table there is not runs
        // nothing. Its column rules (triggers) and indexes go with it.
        auto table = analysis_.tables.find(&statement.children[0]);
        if (table == analysis_.tables.end() || !table->second) return step;
        step.kind = PlanStep::Kind::kDefinition;
        step.sql = "DROP TABLE " + text::QuoteDoubled(table->second->name);
        return step;
      }
      case NodeKind::kSetNoCount:
      case NodeKind::kSetIsolation:
        // Accepted and nothing more: SQLite counts nothing aloud; in WAL mode a reader
        // never waits for the writer nor blocks it, which is what dirty reads are for.
        return step;
      case NodeKind::kSetIdentityInsert:
        // An explicit id is always taken, as SQL Server takes it with IDENTITY_INSERT on.
        return step;
      default:
        Unsupported("this statement", statement.offset);
    }
  }

  // `statement` as SQLite text, which lies within bytes [begin, end) of the text: the
  // literals lifted from there are its parameters, numbered from 1 in the order of the
  // text; `values` receives the key's value of each.
  std::string Translated(const Node& statement, size_t begin, size_t end,
                         std::vector<size_t>& values) {
    std::unordered_map<size_t, int> local;
    values.clear();
    auto first = std::lower_bound(offsets_.begin(), offsets_.end(), begin);
    for (auto it = first; it != offsets_.end() && *it < end; ++it) {
      values.push_back(static_cast<size_t>(it - offsets_.begin()));
      local.emplace(*it, static_cast<int>(values.size()));
    }
    tsql::Translation translation =
        tsql::Translate(statement, analysis_, {value_functions_, &local});
    if (translation.unsupported)
      Unsupported(translation.unsupported->construct, translation.unsupported->offset);
    plan_.value_dependent = plan_.value_dependent || translation.value_dependent;
    for (int number : translation.printed)
      printed_.insert(static_cast<int>(values[static_cast<size_t>(number) - 1]) + 1);
    return std::move(translation.sql);
  }

  [[noreturn]] void Unsupported(const std::string& construct, size_t offset) {
    ThrowError("not supported by the embedded database: " + construct + " at " +
                   tsql::ToString(tsql::PositionOf(text_, offset)),
               text_);
  }

  // The parameter a lifted literal alone stands for, 0 for any other value.
  int ParameterOf(const Node& value) const {
    if (value.kind != NodeKind::kString && value.kind != NodeKind::kNumber) return 0;
    auto it = parameters_.find(value.offset);
    return it == parameters_.end() ? 0 : it->second;
  }

  // INSERT INTO t (columns) VALUES (...): each value that is a lifted literal alone;
  // UPDATE t SET c = literal: the same.
  AssignedParameters Assigned(const Node& statement) const {
    AssignedParameters out;
    const Node* target = statement.Find(NodeKind::kName);
    if (!target) return out;
    auto table = analysis_.tables.find(target);
    if (table == analysis_.tables.end() || !table->second) return out;
    out.table = table->second->name;
    if (statement.kind == NodeKind::kInsert) {
      out.insert = true;
      const Node* columns = statement.Find(NodeKind::kColumnList);
      const Node* rows = statement.Find(NodeKind::kValues);
      if (!columns || !rows) return out;
      for (const Node& row : rows->children)
        for (size_t i = 0; i < row.children.size() && i < columns->children.size(); ++i)
          if (int number = ParameterOf(row.children[i]))
            out.columns.emplace_back(number, columns->children[i].text);
    } else if (statement.kind == NodeKind::kUpdate) {
      for (const Node& assignment : statement.Find(NodeKind::kSetList)->children)
        if (int number = ParameterOf(assignment.children[1]))
          out.columns.emplace_back(number, assignment.children[0].children.back().text);
    }
    return out;
  }

  std::string_view text_;
  const tsql::Analysis& analysis_;
  bool value_functions_;
  const std::vector<size_t>& offsets_;          // where each lifted literal begins, in order
  std::unordered_map<size_t, int> parameters_;  // lifted literal's offset -> its number
  std::unordered_set<int> printed_;
  BatchPlan plan_;
};

}  // namespace

BatchPlan CompileBatch(std::string_view text, const tsql::Node& batch,
                       const tsql::Analysis& analysis, const ShapeKey& key, bool value_functions) {
  return Compiler(text, analysis, key, value_functions).Compile(batch);
}

}  // namespace impexp::ado::sqlite
