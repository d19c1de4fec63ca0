/*
 * Binds a parsed T-SQL batch against a catalog. It resolves table, column and variable names,
 * gives every expression a type, and stops at the first construct SQL Server would reject,
 * reporting that error's number and message. Bind runs one Binder over the tree. Any dispatches
 * each statement to QueryBody, Insert, UpdateOrDelete or the DDL handlers, and all expressions
 * pass through Value, which records each node's type in the Analysis. Refusals are thrown as
 * Refusal and caught only in Bind, so whatever was bound before the error is still returned.
 * Tables the batch creates or widens live in a shared deque, and later statements see those copies
 * in place of the catalog's.
 */
#include "platform/ado/tsql/binder.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <utility>

#include "platform/ado/tsql/sql_server_messages.h"
#include "platform/ado/tsql/system_views.h"
#include "platform/ado/tsql/typer.h"
#include "platform/text/strings.h"

namespace impexp::ado::tsql {

// Looks the node up by address; a node the walk never reached, for example one after a refusal,
// yields a default-constructed SqlType.
SqlType Analysis::TypeOf(const Node& node) const {
  auto it = types.find(&node);
  return it == types.end() ? SqlType{} : it->second;
}

namespace {

// Thrown inside the walk, caught once at its top.
struct Refusal {
  // Holds the number, the message and the offset of the node the error points at.
  BindError error;
};

// Unwinds the whole walk up to Bind; no handler between here and Bind catches Refusal, so binding
// never resumes after the first error.
[[noreturn]] void Refuse(int number, std::string message, const Node& at) {
  throw Refusal{BindError{number, std::move(message), at.offset}};
}

[[noreturn]] void InvalidColumn(std::string_view column, const Node& at) {
  Refuse(NumberOf(SqlServerMessage::kInvalidColumnName),
         FormatMessage(SqlServerMessage::kInvalidColumnName, {column}), at);
}

// Names are matched by ASCII case only, so "T" and "t" are the same table, column or alias.
bool Same(std::string_view a, std::string_view b) { return text::EqualsIgnoringAsciiCase(a, b); }

// A table source of a FROM clause (or a statement's target table) as names see it.
struct Source {
  std::string exposed;  // the alias, or the table's own name
  bool aliased = false;
  std::string table;  // the catalog's spelling; "" for a derived table
  std::vector<CatalogColumn> columns;
};

// The sources one query block sees; `outer` is the block around a sub-query.
struct Scope {
  const Scope* outer = nullptr;
  std::vector<Source> sources;
  // The result columns a block's ORDER BY may name besides its sources' columns.
  const std::vector<OutputColumn>* select_list = nullptr;
};

// Joins the first `count` parts with dots, capped at the parts the node has; with parts dbo, t, c
// and count 2 the result is "dbo.t".
std::string JoinParts(const Node& name, size_t count) {
  std::string joined;
  for (size_t i = 0; i < count && i < name.children.size(); ++i)
    joined += (i ? "." : "") + name.children[i].text;
  return joined;
}

std::string WrittenName(const Node& name) { return JoinParts(name, name.children.size()); }

// [schema.]table.column whose qualifier names no table of the statement (Msg 4104).
[[noreturn]] void NotBound(const Node& name) {
  Refuse(NumberOf(SqlServerMessage::kMultiPartNotBound),
         FormatMessage(SqlServerMessage::kMultiPartNotBound, {WrittenName(name)}), name);
}

// The datepart names DATEADD, DATEDIFF, DATEPART and DATENAME take as their first argument.
bool IsDatePart(std::string_view word) {
  // Matched case-insensitively through Same, so "YYYY" and "Dw" are accepted too.
  static constexpr std::string_view kParts[] = {
      "year", "yy", "yyyy",   "quarter", "qq", "q",      "month", "mm", "m",           "dayofyear",
      "dy",   "y",  "day",    "dd",      "d",  "week",   "wk",    "ww", "weekday",     "dw",
      "hour", "hh", "minute", "mi",      "n",  "second", "ss",    "s",  "millisecond", "ms"};
  return std::any_of(std::begin(kParts), std::end(kParts),
                     [&](std::string_view p) { return Same(p, word); });
}

bool TakesDatePart(std::string_view function) {
  return Same(function, "dateadd") || Same(function, "datediff") || Same(function, "datepart") ||
         Same(function, "datename");
}

bool IsAggregate(std::string_view function) {
  return Same(function, "count") || Same(function, "sum") || Same(function, "avg") ||
         Same(function, "min") || Same(function, "max");
}

// One Binder serves one whole batch. Its variables and created tables carry over from statement to
// statement, so a DECLARE or CREATE TABLE is visible to every statement after it, inside blocks
// and IF branches alike.
class Binder {
 public:
  explicit Binder(const Catalog& catalog) : catalog_(catalog) {}

  // What binding learnt, with the tables the batch created that it points into.
  Analysis TakeAnalysis() {
    // Gives the Analysis shared ownership of the created tables, so its `tables` pointers into
    // them outlive the binder; analysis_ is moved from afterwards.
    analysis_.created_tables = created_;
    return std::move(analysis_);
  }

  // Dispatches one node; statements with nothing to resolve return at once, and any kind not
  // listed is bound as a standalone expression in an empty scope.
  void Any(const Node& node) {
    switch (node.kind) {
      case NodeKind::kBatch:
      case NodeKind::kBlock:
        for (const Node& statement : node.children) Any(statement);
        return;
      case NodeKind::kQuery:
      case NodeKind::kSelect:
      case NodeKind::kUnion:
        QueryBody(node, nullptr);
        return;
      case NodeKind::kInsert:
        Insert(node);
        return;
      case NodeKind::kUpdate:
      case NodeKind::kDelete:
        UpdateOrDelete(node);
        return;
      case NodeKind::kIf:
        // The IF condition sees no tables, only variables, literals and sub-queries; the remaining
        // children are the branch statements.
        Condition(node.children[0], Scope{});
        for (size_t i = 1; i < node.children.size(); ++i) Any(node.children[i]);
        return;
      case NodeKind::kDeclare:
        Declare(node);
        return;
      case NodeKind::kSetVariable:
        // The variable must already be declared; the value is typed in an empty scope, so it
        // cannot name table columns unless a sub-query supplies them.
        Variable(node, node.text);
        Value(node.children[0], Scope{});
        return;
      case NodeKind::kSetIdentityInsert:
        // Only checks that the table exists.
        TableNamed(node.children[0]);
        return;
      case NodeKind::kCreateTable:
        CreateTable(node);
        return;
      case NodeKind::kAlterTableAdd:
        AlterTableAdd(node);
        return;
      case NodeKind::kCreateIndex: {
        // Each indexed column must exist in the table (Msg 207 otherwise).
        const CatalogTable& table = TableNamed(node.children[0]);
        for (const Node& column : node.children[1].children) ColumnOf(table, column);
        return;
      }
      case NodeKind::kDropTable:
        DropTable(node);
        return;
      case NodeKind::kSetNoCount:
      case NodeKind::kSetIsolation:
      case NodeKind::kBeginTransaction:
      case NodeKind::kCommit:
      case NodeKind::kRollback:
      case NodeKind::kSaveTransaction:
      case NodeKind::kCreateSequence:
        return;
      default:
        Value(node, Scope{});  // an expression bound on its own
    }
  }

 private:
  // --- tables ---------------------------------------------------------------------

  // The table a kName names: [[server.]database.]schema.]table, the schema dbo or left
  // out; nullptr when there is none.
  const CatalogTable* LookUp(const Node& name) const {
    // Parts before the table name are ignored except the schema, which must be dbo when given. So
    // "t", "dbo.t" and "x.dbo.t" all find user table t, while names of four or more parts never
    // do. A two- or three-part name also tries FindSystemView with its schema and table parts,
    // which is the only way a non-dbo schema resolves.
    const std::vector<Node>& parts = name.children;
    bool schema_ok = parts.size() < 2 || Same(parts[parts.size() - 2].text, "dbo");
    const CatalogTable* table =
        schema_ok && parts.size() <= 3 ? FindTable(parts.back().text) : nullptr;
    if (!table && parts.size() >= 2 && parts.size() <= 3)
      if (const SystemView* view = FindSystemView(parts[parts.size() - 2].text, parts.back().text))
        table = &view->table;
    return table;
  }

  // The table a kName names, which must be there (Msg 208).
  const CatalogTable& TableNamed(const Node& name) {
    const CatalogTable* table = LookUp(name);
    if (!table)
      Refuse(NumberOf(SqlServerMessage::kInvalidObjectName),
             FormatMessage(SqlServerMessage::kInvalidObjectName, {WrittenName(name)}), name);
    // Records the table by the address of the name node, for later stages to read.
    analysis_.tables[&name] = table;
    return *table;
  }

  // The batch's own tables are searched first, so a copy widened by ALTER TABLE ADD shadows the
  // catalog entry of the same name.
  const CatalogTable* FindTable(std::string_view name) const {
    for (const CatalogTable& t : *created_)
      if (Same(t.name, name)) return &t;
    return catalog_.FindTable(name);
  }

  // A table the batch itself creates or widens: a copy the later statements see.
  CatalogTable& OwnCopy(const CatalogTable& table) {
    for (CatalogTable& t : *created_)
      if (&t == &table) return t;
    created_->push_back(table);
    return created_->back();
  }

  const CatalogColumn& ColumnOf(const CatalogTable& table, const Node& name) {
    // A kName takes its last part as the column; any other node, such as an INSERT column-list
    // entry, uses its own text. Only kName nodes get an entry in analysis_.columns.
    const std::string& column =
        name.kind == NodeKind::kName ? name.children.back().text : name.text;
    const CatalogColumn* found = table.FindColumn(column);
    if (!found) InvalidColumn(column, name);
    if (name.kind == NodeKind::kName)
      analysis_.columns[&name] = BoundColumn{table.name, found->name, found->type};
    return *found;
  }

  // A source exposes its alias when given, otherwise the table's own name; `aliased` decides
  // whether dbo-qualified names can reach it.
  Source SourceOf(const CatalogTable& table, const std::string& alias) {
    return Source{alias.empty() ? table.name : alias, !alias.empty(), table.name, table.columns};
  }

  // Each exposed name must be unique within one FROM: "FROM t JOIN t" is Msg 1013, while "FROM t
  // JOIN t AS u" binds.
  void AddSource(Scope& scope, Source source, const Node& at) {
    for (const Source& s : scope.sources)
      if (Same(s.exposed, source.exposed))
        Refuse(1013,
               "The objects \"" + s.exposed + "\" and \"" + source.exposed +
                   "\" in the FROM clause have the same exposed names. Use correlation names "
                   "to distinguish them.",
               at);
    scope.sources.push_back(std::move(source));
  }

  void TableSource(const Node& node, Scope& scope) {
    switch (node.kind) {
      case NodeKind::kTable:
        AddSource(scope, SourceOf(TableNamed(node.children[0]), node.text), node);
        return;
      case NodeKind::kDerivedTable: {
        // A derived table always counts as aliased and has no table name, so "dbo.x.c" never
        // reaches it and UPDATE or DELETE cannot target it.
        Source derived{node.text, true, "", {}};
        int position = 0;
        // The inner query is bound with the enclosing block as its outer scope, not with this
        // FROM, so it cannot see sibling sources of the same clause.
        for (const OutputColumn& column : QueryBody(node.children[0], scope.outer)) {
          ++position;
          // Every column of a derived table needs a name; "(SELECT 1) AS d" fails with Msg 8155
          // for column 1 of 'd'.
          if (column.name.empty())
            Refuse(8155,
                   "No column name was specified for column " + std::to_string(position) + " of '" +
                       node.text + "'.",
                   node);
          derived.columns.push_back(CatalogColumn{column.name, column.type});
        }
        AddSource(scope, std::move(derived), node);
        return;
      }
      case NodeKind::kJoin:
        TableSource(node.children[0], scope);
        TableSource(node.children[1], scope);
        // The ON condition sees every source added to the scope so far, including earlier joins,
        // not only the two sides of this join.
        if (node.children.size() > 2) Condition(node.children[2], scope);
        return;
      default:
        Refuse(102, "Incorrect syntax near the table source.", node);
    }
  }

  // --- queries --------------------------------------------------------------------

  const std::vector<OutputColumn>& QueryBody(const Node& node, const Scope* outer) {
    std::vector<OutputColumn> columns;
    switch (node.kind) {
      case NodeKind::kQuery: {
        const Node& body = node.children[0];
        // A plain SELECT handles its ORDER BY inside Select, where both FROM sources and
        // select-list names are visible. The ORDER BY of a UNION sees only result columns, through
        // a scope without sources.
        if (body.kind == NodeKind::kSelect) {
          columns = Select(body, outer, node.Find(NodeKind::kOrderBy));
        } else {
          columns = QueryBody(body, outer);
          if (const Node* order = node.Find(NodeKind::kOrderBy)) {
            Scope by_name{outer, {}, &columns};
            OrderBy(*order, by_name, columns.size());
          }
        }
        break;
      }
      case NodeKind::kSelect:
        columns = Select(node, outer, nullptr);
        break;
      case NodeKind::kUnion: {
        // The left side is copied because its types are overwritten; the right side is only read
        // through the stored reference. Names come from the left side.
        std::vector<OutputColumn> left = QueryBody(node.children[0], outer);
        const std::vector<OutputColumn>& right = QueryBody(node.children[1], outer);
        if (left.size() != right.size())
          Refuse(205,
                 "All queries combined using a UNION, INTERSECT or EXCEPT operator must have "
                 "an equal number of expressions in their target lists.",
                 node);
        // Each column position gets the type both sides combine to; a pair the typer cannot
        // combine is refused with the typer's own number and message.
        for (size_t i = 0; i < left.size(); ++i)
          left[i].type = Typed(TypeOfCombination({left[i].type, right[i].type}), node);
        columns = std::move(left);
        break;
      }
      default:
        Refuse(102, "Incorrect syntax near the query.", node);
    }
    // Stores the columns and returns the stored copy.
    return analysis_.outputs[&node] = std::move(columns);
  }

  // Clauses are bound in this order: FROM first, so WHERE, GROUP BY, HAVING, TOP and the select
  // list can see its sources; ORDER BY last, once the select list exists for it to name.
  std::vector<OutputColumn> Select(const Node& select, const Scope* outer, const Node* order) {
    Scope scope{outer, {}, nullptr};
    if (const Node* from = select.Find(NodeKind::kFrom))
      for (const Node& source : from->children) TableSource(source, scope);
    if (const Node* where = select.Find(NodeKind::kWhere)) Condition(where->children[0], scope);
    if (const Node* group = select.Find(NodeKind::kGroupBy))
      for (const Node& e : group->children) Sortable(Value(e, scope), e);
    if (const Node* having = select.Find(NodeKind::kHaving)) Condition(having->children[0], scope);
    if (const Node* top = select.Find(NodeKind::kTop)) TopCount(*top, scope);
    std::vector<OutputColumn> columns;
    for (const Node& item : select.Find(NodeKind::kSelectList)->children) {
      const Node& e = item.children[0];
      if (e.kind == NodeKind::kStar) {
        Star(e, scope, columns);
        continue;
      }
      SqlType type = Value(e, scope);
      std::string name = item.text;
      // The alias names a column, otherwise a bare column reference lends its last part; other
      // unaliased expressions stay unnamed, which derived tables refuse.
      if (name.empty() && e.kind == NodeKind::kName) name = e.children.back().text;
      columns.push_back(OutputColumn{name, type});
    }
    if (order) {
      scope.select_list = &columns;
      OrderBy(*order, scope, columns.size());
    }
    return columns;
  }

  // Any number kind or NULL passes; every other kind is Msg 1060.
  void TopCount(const Node& top, const Scope& scope) {
    SqlType type = Value(top.children[0], scope);
    if (!IsNumber(type.kind) && type.kind != TypeKind::kNull)
      Refuse(1060,
             "The number of rows provided for a TOP or FETCH clauses row count parameter "
             "must be an integer.",
             top);
  }

  // A bare '*' takes every source's columns in FROM order, and "t.*" takes those of the sources
  // its prefix qualifies. Without a FROM it is Msg 263; a prefix matching no source is Msg 107,
  // naming the prefix as written.
  void Star(const Node& star, const Scope& scope, std::vector<OutputColumn>& columns) {
    if (scope.sources.empty()) Refuse(263, "Must specify table to select from.", star);
    bool matched = false;
    for (const Source& source : scope.sources) {
      if (!star.children.empty() && !Qualifies(source, star.children)) continue;
      matched = true;
      for (const CatalogColumn& c : source.columns) columns.push_back(OutputColumn{c.name, c.type});
    }
    if (!matched) {
      std::string prefix;
      for (const Node& part : star.children) prefix += (prefix.empty() ? "" : ".") + part.text;
      Refuse(107,
             "The column prefix '" + prefix +
                 "' does not match with a table name or alias name used in the query.",
             star);
    }
  }

  // An all-digit literal is a select-list position from 1 to select_count; with three columns both
  // "ORDER BY 4" and "ORDER BY 0" give Msg 108. A one-part name that matches a select-list name
  // takes that column's type before the sources are tried, so an alias shadows a source column of
  // the same name.
  void OrderBy(const Node& order, const Scope& scope, size_t select_count) {
    for (const Node& item : order.children) {
      const Node& e = item.children[0];
      // Literals such as "1.5" contain other characters and fall through to be typed as ordinary
      // expressions.
      if (e.kind == NodeKind::kNumber &&
          e.text.find_first_not_of("0123456789") == std::string::npos) {
        size_t position = std::stoul(e.text);
        if (position < 1 || position > select_count)
          Refuse(108,
                 "The ORDER BY position number " + e.text +
                     " is out of range of the number of items in the select list.",
                 e);
        continue;
      }
      if (e.kind == NodeKind::kName && e.children.size() == 1 && scope.select_list)
        if (const OutputColumn* named = SelectListColumn(*scope.select_list, e.children[0].text)) {
          analysis_.types[&e] = named->type;
          Sortable(named->type, e);
          continue;
        }
      Sortable(Value(e, scope), e);
    }
  }

  // text and ntext are neither sorted nor grouped (Msg 306).
  static void Sortable(const SqlType& type, const Node& at) {
    if (type.large_object)
      Refuse(NumberOf(SqlServerMessage::kTextNotComparable),
             FormatMessage(SqlServerMessage::kTextNotComparable, {}), at);
  }

  // Unnamed columns never match; the first name that matches wins.
  static const OutputColumn* SelectListColumn(const std::vector<OutputColumn>& columns,
                                              std::string_view name) {
    for (const OutputColumn& c : columns)
      if (!c.name.empty() && Same(c.name, name)) return &c;
    return nullptr;
  }

  // --- statements -----------------------------------------------------------------

  void Insert(const Node& insert) {
    // The targets are the listed columns in list order, or every non-identity column in table
    // order. Each VALUES row must supply exactly that many values, and each value must convert to
    // its target. An INSERT ... SELECT is checked only for its column count (Msg 121).
    const CatalogTable& table = TableNamed(insert.children[0]);
    std::vector<SqlType> targets;
    const Node* list = insert.Find(NodeKind::kColumnList);
    if (list) {
      for (const Node& column : list->children) targets.push_back(ColumnOf(table, column).type);
    } else {
      for (const CatalogColumn& c : table.columns)
        if (!c.identity) targets.push_back(c.type);
    }
    const Node& rows = insert.children.back();
    if (rows.kind == NodeKind::kValues) {
      for (const Node& row : rows.children) {
        if (row.children.size() != targets.size())
          Refuse(row.children.size() > targets.size() ? 109 : 110,
                 row.children.size() > targets.size()
                     ? "There are more columns in the INSERT statement than values specified in "
                       "the VALUES clause. The number of values in the VALUES clause must match "
                       "the number of columns specified in the INSERT statement."
                     : "There are fewer columns in the INSERT statement than values specified "
                       "in the VALUES clause. The number of values in the VALUES clause must "
                       "match the number of columns specified in the INSERT statement.",
                 row);
        // VALUES rows are bound in an empty scope, so they cannot name table columns.
        for (size_t i = 0; i < targets.size(); ++i) Assigned(row.children[i], targets[i], Scope{});
      }
      return;
    }
    const std::vector<OutputColumn>& columns = QueryBody(rows, nullptr);
    if (columns.size() != targets.size())
      Refuse(121,
             "The select list for the INSERT statement contains " +
                 std::string(columns.size() > targets.size() ? "more" : "fewer") +
                 " items than the insert list. The number of SELECT values must match the "
                 "number of INSERT columns.",
             rows);
  }

  // A value written into a column of type `target`: DEFAULT, or one that converts to it.
  void Assigned(const Node& value, const SqlType& target, const Scope& scope) {
    // DEFAULT is always accepted; any other value must convert implicitly to the target, or it
    // fails with Msg 206 naming both types.
    if (value.kind == NodeKind::kDefault) return;
    SqlType type = Value(value, scope);
    if (!ConvertsImplicitly(type, target))
      Refuse(206,
             "Operand type clash: " + TypeName(type) + " is incompatible with " + TypeName(target),
             value);
  }

  // UPDATE [TOP] target SET ... [FROM ...] [WHERE ...], DELETE [TOP] target [FROM ...]
  // [WHERE ...]: with a FROM, the target may be one of its aliases.
  void UpdateOrDelete(const Node& statement) {
    // Finds the target first. With a FROM, a one-part target name matches a table source by its
    // exposed name; when several match, the last one wins. Otherwise the name must be a table.
    // With no FROM it becomes the scope's only source; with a FROM it is an unaliased source of
    // that table, or, failing that, `alone`, which stays outside the scope, so SET values and
    // WHERE see only the FROM's columns.
    const Node* target_name = statement.Find(NodeKind::kName);
    Scope scope;
    Source alone;
    const Source* target = nullptr;
    if (const Node* from = statement.Find(NodeKind::kFrom)) {
      for (const Node& source : from->children) TableSource(source, scope);
      if (target_name->children.size() == 1)
        for (const Source& s : scope.sources)
          if (Same(s.exposed, target_name->children[0].text) && !s.table.empty()) target = &s;
    }
    if (!target) {
      const CatalogTable& table = TableNamed(*target_name);
      if (scope.sources.empty()) {
        AddSource(scope, SourceOf(table, ""), *target_name);
        target = &scope.sources.back();
      } else {
        for (const Source& s : scope.sources)
          if (!s.aliased && Same(s.table, table.name)) target = &s;
        if (!target) {
          // A target that is not among the FROM's tables is a table of its own.
          alone = SourceOf(table, "");
          target = &alone;
        }
      }
    }
    // The target's table is looked up again by name through FindTable, so a batch copy of it is
    // preferred.
    analysis_.tables[target_name] = FindTable(target->table);
    if (const Node* top = statement.Find(NodeKind::kTop)) TopCount(*top, scope);
    if (const Node* set = statement.Find(NodeKind::kSetList)) {
      const CatalogTable* table = FindTable(target->table);
      for (const Node& assignment : set->children) {
        const Node& column = assignment.children[0];
        // A qualified SET column must name the target, for example "t.c" with target t; anything
        // else is Msg 4104. The column is then looked up among the target table's columns, and its
        // value is bound in the full scope.
        if (column.children.size() > 1 &&
            !Qualifies(*target, {column.children.begin(), column.children.end() - 1}))
          NotBound(column);
        const CatalogColumn& c = ColumnOf(*table, column);
        Assigned(assignment.children[1], c.type, scope);
      }
    }
    if (const Node* where = statement.Find(NodeKind::kWhere)) Condition(where->children[0], scope);
  }

  // Variable names compare in lower case and stay unique across the whole batch (Msg 134). The
  // initializer is checked before the variable is registered, so "DECLARE @a int = @a" is refused
  // as undeclared.
  void Declare(const Node& declare) {
    for (const Node& variable : declare.children) {
      if (variables_.count(text::AsciiLower(variable.text)))
        Refuse(134,
               "The variable name '" + variable.text +
                   "' has already been declared. Variable names must be unique within a query "
                   "batch or stored procedure.",
               variable);
      // 1 is the default length handed to TypeOfDataType here and for column definitions; CAST and
      // CONVERT pass 30.
      SqlType type = DataType(variable.children[0], 1);
      if (variable.children.size() > 1) Assigned(variable.children[1], type, Scope{});
      variables_[text::AsciiLower(variable.text)] = type;
    }
  }

  // Only the four listed @@ names are known: @@identity types as a decimal of maximum precision
  // and scale 0, and the other three as int. Any other @@ name, or an undeclared @ name, is
  // refused as undeclared.
  SqlType Variable(const Node& at, const std::string& name) {
    if (name.starts_with("@@")) {
      std::string lower = text::AsciiLower(name);
      if (lower == "@@identity") return Decimal(kMaxPrecision, 0);
      if (lower == "@@rowcount" || lower == "@@error" || lower == "@@trancount")
        return Simple(TypeKind::kInt);
      Refuse(NumberOf(SqlServerMessage::kUndeclaredVariable),
             FormatMessage(SqlServerMessage::kUndeclaredVariable, {name}), at);
    }
    auto it = variables_.find(text::AsciiLower(name));
    if (it == variables_.end())
      Refuse(NumberOf(SqlServerMessage::kUndeclaredVariable),
             FormatMessage(SqlServerMessage::kUndeclaredVariable, {name}), at);
    return it->second;
  }

  // Turns TypeOfDataType's failure into a refusal carrying the number and message it reported.
  SqlType DataType(const Node& data_type, int default_length) {
    std::string error;
    int number = 0;
    std::optional<SqlType> type = TypeOfDataType(data_type, default_length, &error, &number);
    if (!type) Refuse(number, error, data_type);
    return *type;
  }

  // Only the last part of the name is used. A table that already exists, in the batch or in the
  // catalog, is refused. The table is appended before its columns, so a refused column definition
  // leaves a partly built table behind.
  void CreateTable(const Node& create) {
    const Node& name = create.children[0];
    if (FindTable(name.children.back().text))
      Refuse(NumberOf(SqlServerMessage::kObjectExists),
             FormatMessage(SqlServerMessage::kObjectExists, {name.children.back().text}), name);
    created_->push_back(CatalogTable{name.children.back().text, {}});
    AddColumns(created_->back(), create);
    analysis_.tables[&name] = &created_->back();
  }

  // The table a DROP TABLE names, when there is one; none is Msg 3701 unless IF EXISTS.
  void DropTable(const Node& drop) {
    const Node& name = drop.children[0];
    if (const CatalogTable* table = LookUp(name)) {
      analysis_.tables[&name] = table;
    } else if (!drop.flag) {
      Refuse(
          NumberOf(SqlServerMessage::kCannotDropObject),
          FormatMessage(SqlServerMessage::kCannotDropObject, {"drop", "table", WrittenName(name)}),
          name);
    }
  }

  // Widens the batch's own copy of the table, leaving the catalog untouched; later statements see
  // the new columns through FindTable.
  void AlterTableAdd(const Node& alter) {
    const CatalogTable& table = TableNamed(alter.children[0]);
    AddColumns(OwnCopy(table), alter);
  }

  // Only column-definition children are read. A name is checked against the table's existing
  // columns, including those added earlier in the same statement. A kIdentity child marks the
  // column as identity, which INSERT without a column list then skips.
  void AddColumns(CatalogTable& table, const Node& statement) {
    for (const Node& definition : statement.children) {
      if (definition.kind != NodeKind::kColumnDefinition) continue;
      if (table.FindColumn(definition.text))
        Refuse(
            NumberOf(SqlServerMessage::kColumnNamesNotUnique),
            FormatMessage(SqlServerMessage::kColumnNamesNotUnique, {definition.text, table.name}),
            definition);
      table.columns.push_back(CatalogColumn{definition.text, DataType(definition.children[0], 1),
                                            definition.Find(NodeKind::kIdentity) != nullptr});
    }
  }

  // --- expressions ----------------------------------------------------------------

  // True when `qualifier` (the parts before a column or '*') names `source`.
  static bool Qualifies(const Source& source, const std::vector<Node>& qualifier) {
    if (qualifier.empty()) return true;
    if (!Same(qualifier.back().text, source.exposed)) return false;
    if (qualifier.size() == 1) return true;
    // dbo.t.c: only a table without an alias, in the dbo schema, answers to it.
    return !source.aliased && !source.table.empty() && qualifier.size() <= 3 &&
           Same(qualifier[qualifier.size() - 2].text, "dbo");
  }

  // Searches scopes from the innermost outward and stops at the first scope where the column is
  // found. Two qualifying sources in one scope holding the column make it ambiguous. A qualified
  // name stops at the first scope where its qualifier matched, even if the column is missing there
  // (Msg 207); a qualifier matching no source in any scope is Msg 4104.
  SqlType Column(const Node& name, const Scope& scope) {
    std::vector<Node> qualifier(name.children.begin(), name.children.end() - 1);
    const std::string& column = name.children.back().text;
    bool qualifier_found = false;
    for (const Scope* s = &scope; s; s = s->outer) {
      const Source* found_in = nullptr;
      const CatalogColumn* found = nullptr;
      for (const Source& source : s->sources) {
        if (!Qualifies(source, qualifier)) continue;
        qualifier_found = true;
        for (const CatalogColumn& c : source.columns)
          if (Same(c.name, column)) {
            if (found)
              Refuse(NumberOf(SqlServerMessage::kAmbiguousColumn),
                     FormatMessage(SqlServerMessage::kAmbiguousColumn, {column}), name);
            found = &c;
            found_in = &source;
          }
      }
      if (found) {
        analysis_.columns[&name] = BoundColumn{found_in->table, found->name, found->type};
        return found->type;
      }
      if (!qualifier.empty() && qualifier_found) break;
    }
    if (!qualifier.empty() && !qualifier_found) NotBound(name);
    InvalidColumn(column, name);
  }

  // Unwraps the typer's result, turning a TypeError into a refusal at `at`.
  SqlType Typed(const TypeResult& result, const Node& at) {
    if (const TypeError* error = std::get_if<TypeError>(&result))
      Refuse(error->number, error->message, at);
    return std::get<SqlType>(result);
  }

  // The expression must be boolean: "WHERE c" with an int column c is Msg 4145, while "WHERE c =
  // 1" binds.
  void Condition(const Node& node, const Scope& scope) {
    SqlType type = Value(node, scope);
    if (type.kind != TypeKind::kBoolean)
      Refuse(4145,
             "An expression of non-boolean type specified in a context where a condition is "
             "expected.",
             node);
  }

  // Checks only that the two types compare; the typer's result is discarded in favour of boolean.
  SqlType Compared(const Node& at, const SqlType& a, const SqlType& b) {
    Typed(TypeOfComparison(a, b), at);
    return Simple(TypeKind::kBoolean);
  }

  // The sub-query gets this scope as its outer one, so correlated references resolve. It must
  // yield exactly one column (Msg 116).
  SqlType SubqueryValue(const Node& query, const Scope& scope) {
    const std::vector<OutputColumn>& columns = QueryBody(query, &scope);
    if (columns.size() != 1)
      Refuse(116,
             "Only one expression can be specified in the select list when the subquery is "
             "not introduced with EXISTS.",
             query);
    return columns[0].type;
  }

  // Every node typed through here gets an entry in analysis_.types, including parentheses, which
  // record the same type as their contents.
  SqlType Value(const Node& node, const Scope& scope) {
    SqlType type = ValueOf(node, scope);
    analysis_.types[&node] = type;
    return type;
  }

  SqlType ValueOf(const Node& node, const Scope& scope) {
    const std::vector<Node>& c = node.children;
    switch (node.kind) {
      case NodeKind::kName:
        return Column(node, scope);
      case NodeKind::kVariable:
        return Variable(node, node.text);
      case NodeKind::kParameter:
      case NodeKind::kNull:
      case NodeKind::kDefault:
        // Parameters, NULL and DEFAULT type as the null kind, which the sign, bitwise and TOP
        // checks let through.
        return Simple(TypeKind::kNull);
      case NodeKind::kString:
      case NodeKind::kNumber:
      case NodeKind::kMoney:
        return TypeOfLiteral(node);
      case NodeKind::kBinary:
        // Typed as varchar with the length of the literal's text as written.
        return Text(TypeKind::kVarChar, static_cast<int>(node.text.size()));
      case NodeKind::kParens:
        return Value(c[0], scope);
      case NodeKind::kUnary:
        return Unary(node, scope);
      case NodeKind::kOperator:
        return Operator(node, scope);
      // The value is compared with each bound separately, so both must be comparable to it.
      case NodeKind::kBetween: {
        SqlType value = Value(c[0], scope);
        Compared(node, value, Value(c[1], scope));
        return Compared(node, value, Value(c[2], scope));
      }
      case NodeKind::kLike:
        // Operands are typed but never compared, so LIKE accepts any operand types here.
        for (const Node& operand : c) Value(operand, scope);
        return Simple(TypeKind::kBoolean);
      case NodeKind::kIsNull:
        Value(c[0], scope);
        return Simple(TypeKind::kBoolean);
      case NodeKind::kInList: {
        SqlType value = Value(c[0], scope);
        for (size_t i = 1; i < c.size(); ++i) Compared(c[i], value, Value(c[i], scope));
        return Simple(TypeKind::kBoolean);
      }
      case NodeKind::kInQuery:
        return Compared(node, Value(c[0], scope), SubqueryValue(c[1], scope));
      case NodeKind::kExists:
        // The query is bound with this scope as its outer one; its column count is not checked.
        QueryBody(c[0], &scope);
        return Simple(TypeKind::kBoolean);
      case NodeKind::kSubquery:
        return SubqueryValue(c[0], scope);
      case NodeKind::kCase:
        return Case(node, scope);
      case NodeKind::kCast: {
        SqlType from = Value(c[0], scope);
        return Converted(node, from, DataType(c[1], 30));
      }
      case NodeKind::kConvert: {
        SqlType from = Value(c[1], scope);
        // CONVERT's style argument is typed but not checked.
        if (c.size() > 2) Value(c[2], scope);
        return Converted(node, from, DataType(c[0], 30));
      }
      case NodeKind::kFunction:
        return Function(node, scope);
      default:
        Refuse(102, "Incorrect syntax near an expression the embedded database cannot type.", node);
    }
  }

  // CAST/CONVERT: SQL Server converts between these types explicitly but for a date
  // and a number, either way (Msg 529).
  SqlType Converted(const Node& at, const SqlType& from, const SqlType& to) {
    if ((from.kind == TypeKind::kDate && IsNumber(to.kind)) ||
        (to.kind == TypeKind::kDate && IsNumber(from.kind)) || from.kind == TypeKind::kBoolean)
      Refuse(529,
             "Explicit conversion from data type " + TypeName(from) + " to " + TypeName(to) +
                 " is not allowed.",
             at);
    return to;
  }

  // NOT needs a condition. '+' and '-' need a number or NULL, and '~' needs an integer or NULL. A
  // wrong operand is refused, naming the operator as "minus", "plus" or "~".
  SqlType Unary(const Node& node, const Scope& scope) {
    if (node.text == "NOT") {
      Condition(node.children[0], scope);
      return Simple(TypeKind::kBoolean);
    }
    SqlType operand = Value(node.children[0], scope);
    bool takes_sign = IsNumber(operand.kind) || operand.kind == TypeKind::kNull;
    if (node.text == "~") takes_sign = IsInteger(operand.kind) || operand.kind == TypeKind::kNull;
    if (!takes_sign)
      Refuse(NumberOf(SqlServerMessage::kInvalidOperand),
             FormatMessage(SqlServerMessage::kInvalidOperand,
                           {TypeName(operand), node.text == "-"   ? "minus"
                                               : node.text == "+" ? "plus"
                                                                  : "~"}),
             node);
    // tinyint has no negative values: its negation is smallint.
    if (node.text == "-" && operand.kind == TypeKind::kTinyInt) return Simple(TypeKind::kSmallInt);
    return operand;
  }

  // AND and OR take conditions; arithmetic goes to the typer. '&', '|' and '^' need integer or
  // NULL operands and yield the type of higher precedence. Every other operator is a comparison,
  // where text or ntext on either side is refused before comparability is checked.
  SqlType Operator(const Node& node, const Scope& scope) {
    const std::string& op = node.text;
    if (op == "AND" || op == "OR") {
      Condition(node.children[0], scope);
      Condition(node.children[1], scope);
      return Simple(TypeKind::kBoolean);
    }
    SqlType left = Value(node.children[0], scope);
    SqlType right = Value(node.children[1], scope);
    if (op == "+" || op == "-" || op == "*" || op == "/" || op == "%")
      return Typed(TypeOfArithmetic(op, left, right), node);
    if (op == "&" || op == "|" || op == "^") {
      for (const SqlType* side : {&left, &right})
        if (!IsInteger(side->kind) && side->kind != TypeKind::kNull)
          Refuse(402,
                 "The data types " + TypeCode(left) + " and " + TypeCode(right) +
                     " are incompatible in the " +
                     (op == "&"   ? "boolean AND"
                      : op == "|" ? "boolean OR"
                                  : "boolean XOR") +
                     " operator.",
                 node);
      return HigherPrecedence(left, right);
    }
    if (left.large_object || right.large_object)
      Refuse(NumberOf(SqlServerMessage::kIncompatibleInOperator),
             FormatMessage(SqlServerMessage::kIncompatibleInOperator,
                           {TypeName(left), TypeName(right), ComparisonName(op)}),
             node);
    return Compared(node, left, right);
  }

  // A comparison operator as SQL Server's messages name it.
  static std::string_view ComparisonName(std::string_view op) {
    if (op == "=") return "equal to";
    if (op == "<>" || op == "!=") return "not equal to";
    if (op == "<") return "less than";
    if (op == ">") return "greater than";
    if (op == "<=") return "less than or equal to";
    if (op == ">=") return "greater than or equal to";
    if (op == "!<") return "not less than";
    if (op == "!>") return "not greater than";
    // Operators not listed are named as written.
    return op;
  }

  // Children are read in order, so the operand must come before the WHEN parts for them to be
  // compared to it; without an operand, each WHEN must be a condition. The result type combines
  // every THEN and ELSE value, and a mix the typer cannot combine is refused.
  SqlType Case(const Node& node, const Scope& scope) {
    std::optional<SqlType> operand;
    std::vector<SqlType> results;
    for (const Node& part : node.children) {
      if (part.kind == NodeKind::kCaseOperand) {
        operand = Value(part.children[0], scope);
      } else if (part.kind == NodeKind::kWhen) {
        if (operand)
          Compared(part, *operand, Value(part.children[0], scope));
        else
          Condition(part.children[0], scope);
        results.push_back(Value(part.children[1], scope));
      } else if (part.kind == NodeKind::kElse) {
        results.push_back(Value(part.children[0], scope));
      }
    }
    return Typed(TypeOfCombination(results), node);
  }

  // The first argument of DATEADD, DATEDIFF, DATEPART and DATENAME must be a one-part datepart
  // name, which the typer sees as varchar(30). '*' is accepted only in COUNT and typed as int. An
  // aggregate bound while another aggregate's argument is being bound is Msg 130, so SUM(MAX(x))
  // fails when MAX's argument is reached.
  SqlType Function(const Node& node, const Scope& scope) {
    std::vector<SqlType> args;
    for (size_t i = 0; i < node.children.size(); ++i) {
      const Node& arg = node.children[i];
      if (i == 0 && TakesDatePart(node.text)) {
        if (arg.kind != NodeKind::kName || arg.children.size() != 1 ||
            !IsDatePart(arg.children[0].text))
          Refuse(155,
                 "'" + (arg.kind == NodeKind::kName ? WrittenName(arg) : arg.text) +
                     "' is not a recognized " + text::AsciiLower(node.text) + " option.",
                 arg);
        args.push_back(Text(TypeKind::kVarChar, 30));
        continue;
      }
      if (arg.kind == NodeKind::kStar) {
        if (!Same(node.text, "count")) Refuse(102, "Incorrect syntax near '*'.", arg);
        args.push_back(Simple(TypeKind::kInt));
        continue;
      }
      if (IsAggregate(node.text) && inside_aggregate_)
        Refuse(130,
               "Cannot perform an aggregate or a subquery on an expression containing an "
               "aggregate or a subquery.",
               node);
      // The flag is restored after each argument, so nesting raised inside one argument never
      // leaks into the next sibling or into the rest of the batch.
      bool was_inside = inside_aggregate_;
      inside_aggregate_ = inside_aggregate_ || IsAggregate(node.text);
      args.push_back(Value(arg, scope));
      inside_aggregate_ = was_inside;
    }
    return Typed(TypeOfFunction(node.text, args), node);
  }

  // Held by reference: the catalog must outlive the binder and every lookup through FindTable.
  const Catalog& catalog_;
  // Tables the batch creates or widens; the analysis keeps them, as its `tables` point
  // into them (a deque does not move its elements when it grows).
  std::shared_ptr<std::deque<CatalogTable>> created_ = std::make_shared<std::deque<CatalogTable>>();
  // Keyed in lower case, so @Total and @total are the same variable.
  std::map<std::string, SqlType> variables_;  // by name in lower case
  // True only while the arguments of an aggregate are being bound.
  bool inside_aggregate_ = false;
  Analysis analysis_;
};

}  // namespace

// Runs one binder over the whole tree; the walk stops at the first refusal, and only then is
// result.error assigned.
BindResult Bind(const Node& tree, const Catalog& catalog) {
  Binder binder(catalog);
  BindResult result;
  try {
    binder.Any(tree);
  } catch (const Refusal& refusal) {
    result.error = refusal.error;
  }
  // The analysis is returned on success and on refusal alike, holding everything bound before the
  // error.
  result.analysis = binder.TakeAnalysis();
  return result;
}

}  // namespace impexp::ado::tsql
