#include "platform/ado/tsql/translator.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ado/tsql/system_views.h"
#include "platform/ado/tsql/typer.h"
#include "platform/text/strings.h"

namespace impexp::ado::tsql {

namespace {

// @@IDENTITY and SCOPE_IDENTITY(): the row id of the connection's last insert, NULL
// before any (SQLite's 0; no identity the driver gives is 0).
constexpr char kLastIdentity[] = "nullif(last_insert_rowid(), 0)";

// The collation of the database's text columns, registered on every connection.
constexpr char kCollate[] = " COLLATE TSQL";

bool Same(std::string_view a, std::string_view b) { return text::EqualsIgnoringAsciiCase(a, b); }

bool IsComparison(std::string_view op) {
  return op == "=" || op == "<>" || op == "!=" || op == "<" || op == ">" || op == "<=" ||
         op == ">=" || op == "!<" || op == "!>";
}

bool IsCharacterType(const SqlType& type) { return IsCharacter(type.kind); }

// A column's own collation (or affinity) already gives SQL Server's comparison.
bool IsColumn(const Node& node) { return node.kind == NodeKind::kName; }

// Two sides of a comparison that SQLite, left to itself, compares otherwise than SQL
// Server: texts no column governs, or a text against a number.
bool ComparesOtherwise(const Node& left, const Node& right, const Analysis& analysis) {
  if (IsColumn(left) || IsColumn(right)) return false;
  SqlType l = analysis.TypeOf(left), r = analysis.TypeOf(right);
  if (IsCharacterType(l) && IsCharacterType(r)) return true;
  return (IsCharacterType(l) && IsNumber(r.kind)) || (IsNumber(l.kind) && IsCharacterType(r));
}

// True for an exact number literal (a decimal, or a whole number beyond bigint) with more
// significant digits than a double holds: 922337203685477.5807 read as a double is
// 922337203685477.625.
bool BeyondDouble(std::string_view literal) {
  if (literal.find_first_of("eE") != std::string_view::npos) return false;
  int digits = 0, all = 0;
  for (char c : literal) {
    if (c < '0' || c > '9') continue;
    ++all;
    if (digits > 0 || c != '0') ++digits;
  }
  bool exact = literal.find('.') != std::string_view::npos || all > 18;
  return exact && digits > 15;
}

bool IsArithmetic(std::string_view op) {
  return op == "+" || op == "-" || op == "*" || op == "/" || op == "%";
}

// An arithmetic operator whose SQLite reading differs from SQL Server's: exact numbers
// (int overflow is an error, decimal and money are exact), datetime plus days, a text
// operand converted to the number's type, and any division (by zero is an error, where
// SQLite gives NULL). float's + - * are SQLite's own double arithmetic and stay native;
// so does anything with an untyped NULL, which gives NULL either way.
bool NeedsArith(const Node& node, const Analysis& analysis) {
  if (node.kind != NodeKind::kOperator || !IsArithmetic(node.text)) return false;
  SqlType result = analysis.TypeOf(node);
  if (IsCharacterType(result)) return false;  // concatenation
  SqlType l = analysis.TypeOf(node.children[0]), r = analysis.TypeOf(node.children[1]);
  if (l.kind == TypeKind::kNull || r.kind == TypeKind::kNull) return false;
  bool approximate = result.kind == TypeKind::kFloat || result.kind == TypeKind::kReal;
  return !approximate || node.text == "/" || node.text == "%" || IsCharacterType(l) ||
         IsCharacterType(r);
}

// Unary minus of a type whose negation SQLite gets wrong: int's minimum overflows, and
// decimal and money stay exact. A minus written before a number (-1, -2.5) is a
// constant that cannot overflow and reads as the number itself does, so it stays as
// written. (bit keeps SQLite's reading; the binder types a tinyint's negation smallint.)
bool NeedsNegation(const Node& node, const Analysis& analysis) {
  if (node.kind != NodeKind::kUnary || node.text != "-") return false;
  NodeKind operand = node.children[0].kind;
  if (operand == NodeKind::kNumber || operand == NodeKind::kMoney) return false;
  TypeKind kind = analysis.TypeOf(node).kind;
  return kind == TypeKind::kInt || kind == TypeKind::kBigInt || kind == TypeKind::kSmallInt ||
         kind == TypeKind::kDecimal || kind == TypeKind::kMoney || kind == TypeKind::kSmallMoney;
}

// SUM or AVG of whole numbers, decimal or money: SQLite adds in binary floating point
// (and its AVG of int has a fraction), where the driver's tsql_sum and tsql_avg add
// exactly and give SQL Server's type. DISTINCT keeps SQLite's own: SQLite's DISTINCT
// aggregates take one argument only.
bool NeedsExactAggregate(const Node& node, const Analysis& analysis) {
  if (node.kind != NodeKind::kFunction || node.flag || node.children.size() != 1) return false;
  if (!Same(node.text, "sum") && !Same(node.text, "avg")) return false;
  TypeKind kind = analysis.TypeOf(node.children[0]).kind;
  return kind != TypeKind::kBit && IsExactNumber(kind);
}

bool IsTranslatedFunction(std::string_view name) {
  return Same(name, "isnull") || Same(name, "coalesce") || Same(name, "nullif") ||
         Same(name, "concat") || Same(name, "scope_identity") || Same(name, "getdate");
}

// The functions carried over as calls of the driver's value functions: how each takes
// its arguments.
enum class Form {
  kPlain,     // tsql_<name>(args...)
  kTyped,     // tsql_<name>(value, 'type of value', more args...)
  kDatePart,  // tsql_<name>('part', args...)
  kDateAdd,   // tsql_dateadd('part', n, date, 'type of date')
  kPartOf,    // year(x) as tsql_datepart('year', x)
};
struct ValueFunction {
  std::string_view name;
  Form form;
};
constexpr ValueFunction kValueFunctions[] = {
    {"upper", Form::kPlain},       {"lower", Form::kPlain},       {"len", Form::kPlain},
    {"left", Form::kPlain},        {"right", Form::kPlain},       {"substring", Form::kPlain},
    {"charindex", Form::kPlain},   {"replace", Form::kPlain},     {"replicate", Form::kPlain},
    {"stuff", Form::kPlain},       {"space", Form::kPlain},       {"reverse", Form::kPlain},
    {"str", Form::kPlain},         {"isdate", Form::kPlain},      {"isnumeric", Form::kPlain},
    {"datalength", Form::kTyped},  {"round", Form::kTyped},       {"abs", Form::kTyped},
    {"ceiling", Form::kTyped},     {"floor", Form::kTyped},       {"datediff", Form::kDatePart},
    {"datepart", Form::kDatePart}, {"datename", Form::kDatePart}, {"dateadd", Form::kDateAdd},
    {"year", Form::kPartOf},       {"month", Form::kPartOf},      {"day", Form::kPartOf},
    {"getdate", Form::kPlain},
};

const ValueFunction* FindValueFunction(std::string_view name) {
  for (const ValueFunction& f : kValueFunctions)
    if (Same(f.name, name)) return &f;
  return nullptr;
}

bool Needs(const Node& node, const Analysis& analysis, bool value_functions) {
  switch (node.kind) {
    case NodeKind::kCast:
    case NodeKind::kConvert:
      if (value_functions) return true;
      break;
    case NodeKind::kTop:
    case NodeKind::kSetNoCount:
      return true;
    case NodeKind::kVariable:
      if (Same(node.text, "@@identity")) return true;
      break;
    case NodeKind::kFunction:
      if (IsTranslatedFunction(node.text)) return true;
      if (value_functions && FindValueFunction(node.text)) return true;
      if (value_functions && NeedsExactAggregate(node, analysis)) return true;
      // SQLite has no such function: it reads SQLite's sequence instead.
      if (Same(node.text, "ident_current")) return true;
      break;
    case NodeKind::kUnary:
      if (value_functions && NeedsNegation(node, analysis)) return true;
      break;
    case NodeKind::kOperator:
      if (node.text == "+" && IsCharacterType(analysis.TypeOf(node))) return true;
      if (value_functions && NeedsArith(node, analysis)) return true;
      if (IsComparison(node.text) &&
          ComparesOtherwise(node.children[0], node.children[1], analysis))
        return true;
      break;
    case NodeKind::kUnion: {
      auto it = analysis.outputs.find(&node);
      if (it != analysis.outputs.end())
        for (const OutputColumn& column : it->second)
          if (IsCharacterType(column.type)) return true;
      break;
    }
    case NodeKind::kUpdate:
    case NodeKind::kDelete:
      if (node.Find(NodeKind::kFrom)) return true;
      break;
    case NodeKind::kIdentifier:
      // [a]]b]: SQLite's brackets cannot hold a ']'.
      if (node.text.find(']') != std::string::npos) return true;
      break;
    case NodeKind::kName:
      // dbo.t, dbo.t.c: SQLite takes the schema for a database it does not have.
      if (node.children.size() > 2 || (node.children.size() == 2 && analysis.tables.count(&node)))
        return true;
      break;
    default:
      break;
  }
  for (const Node& child : node.children)
    if (Needs(child, analysis, value_functions)) return true;
  return false;
}

// Thrown where the tree holds what the translator does not carry over.
struct NotTranslated {
  std::string construct;  // what is not carried over, as a reader names it
  size_t offset = 0;      // where it begins in the translated text
};

[[noreturn]] void NotCarried(const Node& at, std::string construct) {
  throw NotTranslated{std::move(construct), at.offset};
}

class Translator {
 public:
  Translator(const Analysis& analysis, const TranslateOptions& options)
      : analysis_(analysis),
        value_functions_(options.value_functions),
        parameters_(options.parameters) {}

  std::string Take() { return std::move(out_); }

  void Statement(const Node& node) {
    switch (node.kind) {
      case NodeKind::kQuery:
        return Query(node);
      case NodeKind::kInsert:
        return Insert(node);
      case NodeKind::kUpdate:
        return Update(node);
      case NodeKind::kDelete:
        return Delete(node);
      case NodeKind::kSetNoCount:
        return;  // SQLite counts nothing aloud: nothing to run
      default:
        NotCarried(node, "this statement");
    }
  }

  bool value_dependent() const { return value_dependent_; }
  const std::vector<int>& printed() const { return printed_; }

 private:
  void Name(std::string_view name) { out_ += text::QuoteDoubled(name); }

  // --- lifted literals ------------------------------------------------------------

  // The number of the parameter that stands for the literal `node`, or 0 when it was
  // not lifted. A money literal's number follows its '$'; a long fraction's sign is
  // lifted with it, so its parameter stands for the whole negation.
  int ParameterOf(const Node& node) const {
    if (!parameters_) return 0;
    size_t offset = node.offset;
    switch (node.kind) {
      case NodeKind::kString:
      case NodeKind::kNumber:
        break;
      case NodeKind::kMoney:
        ++offset;
        break;
      case NodeKind::kUnary:
        // Only a long fraction is lifted with its sign; a shorter number alone.
        if (node.text != "-" || node.children[0].kind != NodeKind::kNumber ||
            node.children[0].offset == node.offset)
          return 0;
        break;
      default:
        return 0;
    }
    auto it = parameters_->find(offset);
    return it == parameters_->end() ? 0 : it->second;
  }

  // Prints `node` as its parameter ?N when it is a lifted literal.
  bool Parameter(const Node& node) {
    int number = ParameterOf(node);
    if (!number) return false;
    out_ += "?" + std::to_string(number);
    printed_.push_back(number);
    return true;
  }

  bool HoldsParameter(const Node& node) const {
    if (ParameterOf(node)) return true;
    for (const Node& child : node.children)
      if (HoldsParameter(child)) return true;
    return false;
  }

  // Notes that the text printed depends on `node`'s exact type, which a lifted literal in
  // it decides by its value (a string's length, a fraction's precision and scale).
  void DependsOnTypeOf(const Node& node) {
    if (!value_dependent_ && HoldsParameter(node)) value_dependent_ = true;
  }

  // The type code of `node`'s type, for the driver's value functions.
  std::string Code(const Node& node) {
    DependsOnTypeOf(node);
    return TypeCode(analysis_.TypeOf(node));
  }

  // [schema.]table changed or named in FROM: SQLite knows the table alone (the schema is
  // dbo, or the binder refused); a catalog view takes no change.
  void TableName(const Node& name) {
    if (ViewOf(name)) NotCarried(name, "a change to a catalog view");
    Name(name.children.back().text);
  }

  // The catalog view (system_views.h) that table name `name` was bound to, or nullptr.
  const SystemView* ViewOf(const Node& name) const {
    auto it = analysis_.tables.find(&name);
    return it == analysis_.tables.end() ? nullptr : SystemViewOf(it->second);
  }

  // A catalog view in FROM: its query under the name the statement knows it by.
  void SystemViewSource(const Node& table, const SystemView& view) {
    if (!value_functions_) NotCarried(table, view.schema + "." + view.table.name);
    out_ += "(" + view.sqlite_query + ") AS ";
    Name(table.text.empty() ? view.table.name : table.text);
  }

  // --- queries --------------------------------------------------------------------

  void Query(const Node& query) {
    const Node& body = query.children[0];
    const Node* top = body.kind == NodeKind::kSelect ? body.Find(NodeKind::kTop) : nullptr;
    if (top && top->flag) NotCarried(*top, "TOP ... PERCENT");
    QueryBody(body, nullptr);
    if (const Node* order = query.Find(NodeKind::kOrderBy)) {
      out_ += " ORDER BY ";
      for (size_t i = 0; i < order->children.size(); ++i) {
        const Node& item = order->children[i];
        if (i) out_ += ", ";
        Expression(item.children[0]);
        if (!item.text.empty()) out_ += " " + item.text;
      }
    }
    if (top) {
      out_ += " LIMIT ";
      Expression(top->children[0]);
    }
  }

  // `collate`: the result columns of a UNION, whose texts SQLite compares under the
  // collation of the left-most SELECT's columns.
  void QueryBody(const Node& body, const std::vector<OutputColumn>* collate) {
    switch (body.kind) {
      case NodeKind::kSelect:
        return Select(body, collate);
      case NodeKind::kUnion: {
        const std::vector<OutputColumn>* columns = collate;
        if (!columns) {
          auto it = analysis_.outputs.find(&body);
          if (it != analysis_.outputs.end()) columns = &it->second;
        }
        QueryBody(body.children[0], columns);
        out_ += body.flag ? " UNION ALL " : " UNION ";
        QueryBody(body.children[1], nullptr);
        return;
      }
      case NodeKind::kQuery:
        if (body.children.size() > 1 || body.children[0].Find(NodeKind::kTop))
          NotCarried(body, "ORDER BY or TOP inside a UNION's branch");
        return QueryBody(body.children[0], collate);
      default:
        NotCarried(body, "this query");
    }
  }

  void Select(const Node& select, const std::vector<OutputColumn>* collate) {
    if (collate && select.Find(NodeKind::kTop)) NotCarried(select, "TOP inside a UNION's branch");
    out_ += select.flag ? "SELECT DISTINCT " : "SELECT ";
    const Node& list = *select.Find(NodeKind::kSelectList);
    for (size_t i = 0; i < list.children.size(); ++i) {
      const Node& item = list.children[i];
      if (i) out_ += ", ";
      const Node& e = item.children[0];
      if (e.kind == NodeKind::kStar) {
        if (collate) NotCarried(e, "* in a UNION of texts");  // not one by one here
        Star(e);
        continue;
      }
      Expression(e);
      if (collate && i < collate->size() && IsCharacterType((*collate)[i].type)) out_ += kCollate;
      if (!item.text.empty()) {
        out_ += " AS ";
        Name(item.text);
      } else if (e.kind == NodeKind::kName) {
        if (collate) {
          out_ += " AS ";  // the collation would otherwise rename the column
          Name(e.children.back().text);
        }
      } else {
        out_ += " AS \"\"";  // SQL Server leaves an expression's column without a name
      }
    }
    if (const Node* from = select.Find(NodeKind::kFrom)) From(*from);
    if (const Node* where = select.Find(NodeKind::kWhere)) {
      out_ += " WHERE ";
      Expression(where->children[0]);
    }
    if (const Node* group = select.Find(NodeKind::kGroupBy)) {
      out_ += " GROUP BY ";
      List(group->children);
    }
    if (const Node* having = select.Find(NodeKind::kHaving)) {
      out_ += " HAVING ";
      Expression(having->children[0]);
    }
  }

  void Star(const Node& star) {
    if (!star.children.empty()) {
      Name(star.children.back().text);
      out_ += ".";
    }
    out_ += "*";
  }

  void From(const Node& from) {
    out_ += " FROM ";
    for (size_t i = 0; i < from.children.size(); ++i) {
      if (i) out_ += ", ";
      Source(from.children[i]);
    }
  }

  void Source(const Node& source) {
    switch (source.kind) {
      case NodeKind::kTable:
        if (const SystemView* view = ViewOf(source.children[0]))
          return SystemViewSource(source, *view);
        TableName(source.children[0]);
        if (!source.text.empty()) {
          out_ += " AS ";
          Name(source.text);
        }
        return;
      case NodeKind::kDerivedTable:
        out_ += "(";
        Query(source.children[0]);
        out_ += ") AS ";
        Name(source.text);
        return;
      case NodeKind::kJoin:
        Source(source.children[0]);
        out_ += source.text == "CROSS" ? " CROSS JOIN " : " " + source.text + " JOIN ";
        Source(source.children[1]);
        if (source.children.size() > 2) {
          out_ += " ON ";
          Expression(source.children[2]);
        }
        return;
      default:
        NotCarried(source, "this table source");
    }
  }

  // --- statements -----------------------------------------------------------------

  void Insert(const Node& insert) {
    out_ += "INSERT INTO ";
    TableName(insert.children[0]);
    if (const Node* columns = insert.Find(NodeKind::kColumnList)) {
      out_ += " (";
      for (size_t i = 0; i < columns->children.size(); ++i) {
        if (i) out_ += ", ";
        Name(columns->children[i].text);
      }
      out_ += ")";
    }
    const Node& rows = insert.children.back();
    if (rows.kind != NodeKind::kValues) {
      out_ += " ";
      return Query(rows);
    }
    out_ += " VALUES ";
    for (size_t r = 0; r < rows.children.size(); ++r) {
      if (r) out_ += ", ";
      out_ += "(";
      const std::vector<Node>& values = rows.children[r].children;
      for (size_t i = 0; i < values.size(); ++i) {
        if (i) out_ += ", ";
        Value(values[i]);
      }
      out_ += ")";
    }
  }

  // UPDATE [TOP (n)] target SET ... [FROM ...] [WHERE ...]. With a FROM of the target
  // alone SQLite's UPDATE takes the alias itself ("UPDATE t AS a"); with TOP or a FROM
  // that joins more, the rows are chosen by a sub-query on rowid, and the new values may
  // name the target's columns only.
  void Update(const Node& update) {
    const Node& target = *update.Find(NodeKind::kName);
    const Node* from = update.Find(NodeKind::kFrom);
    const Node* top = update.Find(NodeKind::kTop);
    bool alone = from && from->children.size() == 1 && from->children[0].kind == NodeKind::kTable;
    out_ += "UPDATE ";
    if (alone && !top) {
      const Node& table = from->children[0];
      bool by_alias = target.children.size() == 1 && Same(table.text, target.children[0].text);
      bool by_name = table.text.empty() &&
                     Same(table.children[0].children.back().text, target.children.back().text);
      if (!by_alias && !by_name) NotCarried(table, "UPDATE of a table its FROM does not name");
      Source(table);
    } else {
      Name(TargetTable(target));
      if (from) {
        out_ += " AS ";
        Name(target.children.back().text);
      }
    }
    out_ += " SET ";
    const Node& set = *update.Find(NodeKind::kSetList);
    for (size_t i = 0; i < set.children.size(); ++i) {
      const Node& assignment = set.children[i];
      if (i) out_ += ", ";
      Name(assignment.children[0].children.back().text);
      out_ += " = ";
      if ((from && !alone) && !NamesOnlyTheTarget(assignment.children[1], TargetTable(target)))
        NotCarried(assignment, "UPDATE ... FROM setting a value from another table");
      Value(assignment.children[1]);
    }
    if (alone && !top) return Where(update);
    if (!from && !top) return Where(update);
    ChosenRows(update, target, from, top);
  }

  // DELETE [TOP (n)] [FROM] target [FROM ...] [WHERE ...].
  void Delete(const Node& del) {
    const Node& target = *del.Find(NodeKind::kName);
    const Node* from = del.Find(NodeKind::kFrom);
    const Node* top = del.Find(NodeKind::kTop);
    out_ += "DELETE FROM ";
    Name(TargetTable(target));
    if (!from && !top) return Where(del);
    ChosenRows(del, target, from, top);
  }

  void Where(const Node& statement) {
    if (const Node* where = statement.Find(NodeKind::kWhere)) {
      out_ += " WHERE ";
      Expression(where->children[0]);
    }
  }

  // " WHERE rowid IN (SELECT <target>.rowid FROM ... WHERE ... LIMIT n)": the rows an
  // UPDATE or DELETE with TOP or its own FROM changes.
  void ChosenRows(const Node& statement, const Node& target, const Node* from, const Node* top) {
    out_ += " WHERE rowid IN (SELECT ";
    if (from) {
      Name(target.children.back().text);
      out_ += ".rowid";
      From(*from);
    } else {
      out_ += "rowid FROM ";
      Name(TargetTable(target));
    }
    Where(statement);
    if (top) {
      out_ += " LIMIT ";
      Expression(top->children[0]);
    }
    out_ += ")";
  }

  // The catalog's name of the table a statement changes.
  std::string TargetTable(const Node& target) const {
    auto it = analysis_.tables.find(&target);
    if (it == analysis_.tables.end() || !it->second) NotCarried(target, "this table");
    return it->second->name;
  }

  // True when every column `value` names is one of `table`'s.
  bool NamesOnlyTheTarget(const Node& value, const std::string& table) const {
    if (value.kind == NodeKind::kName) {
      auto it = analysis_.columns.find(&value);
      return it != analysis_.columns.end() && it->second.table == table;
    }
    if (value.kind == NodeKind::kSubquery || value.kind == NodeKind::kExists ||
        value.kind == NodeKind::kInQuery)
      return false;
    for (const Node& child : value.children)
      if (!NamesOnlyTheTarget(child, table)) return false;
    return true;
  }

  // --- expressions ----------------------------------------------------------------

  void List(const std::vector<Node>& expressions, size_t from = 0) {
    for (size_t i = from; i < expressions.size(); ++i) {
      if (i > from) out_ += ", ";
      Expression(expressions[i]);
    }
  }

  void Value(const Node& node) {
    if (node.kind == NodeKind::kDefault) NotCarried(node, "DEFAULT as a value");
    Expression(node);
  }

  // A text side of a comparison with a number, converted as SQL Server converts it: to
  // the number's type.
  void AsNumber(const Node& node, const SqlType& number) {
    out_ += "CAST(";
    Expression(node);
    out_ += IsInteger(number.kind) ? " AS INTEGER)" : " AS REAL)";
  }

  void Compared(const Node& node) {
    const Node& left = node.children[0];
    const Node& right = node.children[1];
    std::string op = node.text == "!="   ? "<>"
                     : node.text == "!<" ? ">="
                     : node.text == "!>" ? "<="
                                         : node.text;
    SqlType l = analysis_.TypeOf(left), r = analysis_.TypeOf(right);
    bool otherwise = ComparesOtherwise(left, right, analysis_);
    out_ += "(";
    if (otherwise && IsCharacterType(l) && IsNumber(r.kind)) {
      DependsOnTypeOf(right);
      AsNumber(left, r);
      out_ += " " + op + " ";
      Expression(right);
    } else if (otherwise && IsNumber(l.kind) && IsCharacterType(r)) {
      DependsOnTypeOf(left);
      Expression(left);
      out_ += " " + op + " ";
      AsNumber(right, l);
    } else {
      Expression(left);
      out_ += " " + op + " ";
      Expression(right);
      if (otherwise) out_ += kCollate;
    }
    out_ += ")";
  }

  void Expression(const Node& node) {
    const std::vector<Node>& c = node.children;
    switch (node.kind) {
      case NodeKind::kName:
        // t.c as written; dbo.t.c as t.c (the binder took the schema for dbo).
        if (c.size() >= 2) {
          Name(c[c.size() - 2].text);
          out_ += ".";
        }
        Name(c.back().text);
        return;
      case NodeKind::kString:
        if (Parameter(node)) return;
        out_ += "'";
        for (char ch : node.text) out_ += ch == '\'' ? std::string("''") : std::string(1, ch);
        out_ += "'";
        return;
      case NodeKind::kNumber:
      case NodeKind::kMoney:
        if (Parameter(node)) return;
        if (BeyondDouble(node.text)) {
          // Quoted: the value functions read an exact number's text exactly, where
          // SQLite would read the literal as a double and lose digits.
          out_ += Quoted(node.text);
          return;
        }
        out_ += node.text;
        return;
      case NodeKind::kNull:
        out_ += "NULL";
        return;
      case NodeKind::kVariable:
        if (!Same(node.text, "@@identity")) NotCarried(node, node.text);
        out_ += kLastIdentity;
        return;
      case NodeKind::kParens:
        // Every expression is printed whole (an operator with its own parentheses, a
        // call, a name, a literal), so the caller's parentheses add nothing but depth,
        // and SQLite's parser holds only so much of it.
        return Expression(c[0]);
      case NodeKind::kUnary:
        if (Parameter(node)) return;
        if (node.text == "-" && c[0].kind == NodeKind::kNumber && BeyondDouble(c[0].text))
          return Quote("-" + c[0].text);
        if (value_functions_ && NeedsNegation(node, analysis_)) return Negation(node);
        out_ += "(" + node.text + (node.text == "NOT" ? " " : "");
        Expression(c[0]);
        out_ += ")";
        return;
      case NodeKind::kOperator:
        if (IsComparison(node.text)) return Compared(node);
        if (value_functions_ && NeedsArith(node, analysis_)) return Arith(node);
        return NativeOperator(node, true);
      case NodeKind::kBetween:
        out_ += "(";
        Expression(c[0]);
        out_ += node.flag ? " NOT BETWEEN " : " BETWEEN ";
        Expression(c[1]);
        out_ += " AND ";
        Expression(c[2]);
        out_ += ")";
        return;
      case NodeKind::kLike:
        out_ += "(";
        Expression(c[0]);
        out_ += node.flag ? " NOT LIKE " : " LIKE ";
        Expression(c[1]);
        if (c.size() > 2) {
          out_ += " ESCAPE ";
          Expression(c[2]);
        }
        out_ += ")";
        return;
      case NodeKind::kIsNull:
        out_ += "(";
        Expression(c[0]);
        out_ += node.flag ? " IS NOT NULL)" : " IS NULL)";
        return;
      case NodeKind::kInList:
        out_ += "(";
        Expression(c[0]);
        out_ += node.flag ? " NOT IN (" : " IN (";
        List(c, 1);
        out_ += "))";
        return;
      case NodeKind::kInQuery:
        out_ += "(";
        Expression(c[0]);
        out_ += node.flag ? " NOT IN (" : " IN (";
        Query(c[1]);
        out_ += "))";
        return;
      case NodeKind::kExists:
        out_ += "EXISTS (";
        Query(c[0]);
        out_ += ")";
        return;
      case NodeKind::kSubquery:
        out_ += "(";
        Query(c[0]);
        out_ += ")";
        return;
      case NodeKind::kCase:
        out_ += "CASE";
        for (const Node& part : c) {
          if (part.kind == NodeKind::kCaseOperand) {
            out_ += " ";
            Expression(part.children[0]);
          } else if (part.kind == NodeKind::kWhen) {
            out_ += " WHEN ";
            Expression(part.children[0]);
            out_ += " THEN ";
            Expression(part.children[1]);
          } else {
            out_ += " ELSE ";
            Expression(part.children[0]);
          }
        }
        out_ += " END";
        return;
      case NodeKind::kFunction:
        return Function(node);
      case NodeKind::kCast:
        return Cast(c[0], c[1], nullptr);
      case NodeKind::kConvert:
        return Cast(c[1], c[0], c.size() > 2 ? &c[2] : nullptr);
      default:
        NotCarried(node, "this expression");
    }
  }

  // The SQLite operator that `node` prints as, "" when it prints otherwise (a comparison,
  // a call of the value functions, no operator).
  std::string NativeText(const Node& node) const {
    if (node.kind != NodeKind::kOperator || IsComparison(node.text)) return "";
    if (value_functions_ && NeedsArith(node, analysis_)) return "";
    if (node.text == "+" && IsCharacterType(analysis_.TypeOf(node))) return "||";
    return node.text;
  }

  // True when `a` written after `b`'s left operand groups as T-SQL groups it: the same
  // operator, or + and -, or * / and %, all read from the left in SQLite too.
  static bool Chains(std::string_view a, std::string_view b) {
    auto group = [](std::string_view op) -> std::string_view {
      if (op == "+" || op == "-") return "+";
      if (op == "*" || op == "/" || op == "%") return "*";
      return op;
    };
    return !a.empty() && group(a) == group(b);
  }

  // left op right in SQLite's own operator, in parentheses when `parens`; a left operand
  // of the same chain (a + b - c) goes without its own, so that a long chain costs
  // SQLite's parser no depth.
  void NativeOperator(const Node& node, bool parens) {
    std::string op = NativeText(node);
    const Node* left = &node.children[0];
    while (left->kind == NodeKind::kParens) left = &left->children[0];
    if (parens) out_ += "(";
    if (Chains(NativeText(*left), op))
      NativeOperator(*left, false);
    else
      Expression(node.children[0]);
    out_ += " " + op + " ";
    Expression(node.children[1]);
    if (parens) out_ += ")";
  }

  void Function(const Node& node) {
    const std::vector<Node>& args = node.children;
    std::string name = text::AsciiLower(node.text);
    if (const ValueFunction* f = value_functions_ ? FindValueFunction(name) : nullptr) {
      ValueFunctionCall(*f, node);
    } else if (value_functions_ && NeedsExactAggregate(node, analysis_)) {
      // tsql_sum(value, 'type', 'result type'), tsql_avg(...)
      out_ += "tsql_" + name + "(";
      Expression(args[0]);
      out_ += ", " + Quoted(TypeCode(analysis_.TypeOf(args[0]))) + ", " +
              Quoted(TypeCode(analysis_.TypeOf(node))) + ")";
    } else if (name == "scope_identity") {
      out_ += kLastIdentity;
    } else if (name == "ident_current") {
      IdentCurrent(args[0]);
    } else if (name == "getdate") {
      out_ += "strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')";
    } else if (name == "concat") {
      // Each argument as text, NULL as '' (CONCAT never gives NULL).
      out_ += "(";
      for (size_t i = 0; i < args.size(); ++i) {
        if (i) out_ += " || ";
        out_ += "coalesce(CAST(";
        Expression(args[i]);
        out_ += " AS TEXT), '')";
      }
      out_ += ")";
    } else if (name == "isnull" || name == "coalesce" || name == "nullif" || name == "count" ||
               name == "sum" || name == "avg" || name == "min" || name == "max" || name == "abs" ||
               name == "ltrim" || name == "rtrim") {
      out_ += name == "isnull" ? "ifnull" : name;
      out_ += node.flag ? "(DISTINCT " : "(";
      if (args.size() == 1 && args[0].kind == NodeKind::kStar)
        out_ += "*";
      else
        List(args);
      out_ += ")";
    } else {
      NotCarried(node, text::AsciiUpper(node.text));
    }
  }

  // IDENT_CURRENT('t'): the last number the table's identity gave in any session, read
  // from SQLite's sequence of the AUTOINCREMENT row id (which no rollback or delete takes
  // back); 1, the seed, before the first row; NULL for a table without identity or none
  // of that name. `dbo.` before the name is taken off.
  void IdentCurrent(const Node& table) {
    out_ +=
        "(SELECT CASE WHEN instr(upper(m.sql), 'AUTOINCREMENT') > 0 THEN "
        "coalesce((SELECT s.seq FROM sqlite_sequence s WHERE s.name = m.name), 1) END "
        "FROM sqlite_master m WHERE m.type = 'table' AND m.name = (CASE WHEN "
        "lower(substr(";
    Expression(table);
    out_ += ", 1, 4)) = 'dbo.' THEN substr(";
    Expression(table);
    out_ += ", 5) ELSE ";
    Expression(table);
    out_ += " END) COLLATE NOCASE)";
  }

  // CAST(v AS t), CONVERT(t, v[, style]): tsql_cast(v, 'from', 'to'[, style]).
  void Cast(const Node& value, const Node& data_type, const Node* style) {
    if (!value_functions_) NotCarried(value, "CAST");
    std::string error;
    std::optional<SqlType> to = TypeOfDataType(data_type, 30, &error);
    if (!to) NotCarried(data_type, "this type");
    out_ += "tsql_cast(";
    Expression(value);
    out_ += ", " + Quoted(Code(value)) + ", " + Quoted(TypeCode(*to));
    if (style) {
      out_ += ", ";
      Expression(*style);
    }
    out_ += ")";
  }

  // left op right: tsql_arith(left, 'left type', 'op', right, 'right type', 'result
  // type'), and a chain of such operators on the left (a + b + c, the way T-SQL groups
  // it) as one call that goes on with ('op', right, 'right type', 'result type') for each:
  // the chain then costs SQLite's parser no depth, however long it is.
  void Arith(const Node& node) {
    // SQLite takes at most 127 arguments in a call: a longer chain goes on in a call
    // around the first 31 operators' call.
    constexpr size_t kMaxChain = 31;
    std::vector<const Node*> chain;  // `node`, then its left operand's operator, ...
    for (const Node* at = &node; at && chain.size() < kMaxChain;) {
      chain.push_back(at);
      const Node* left = &at->children[0];
      while (left->kind == NodeKind::kParens) left = &left->children[0];
      at = NeedsArith(*left, analysis_) ? left : nullptr;
    }
    const Node& first = chain.back()->children[0];
    out_ += "tsql_arith(";
    Expression(first);
    out_ += ", " + Quoted(Code(first));
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const Node& right = (*it)->children[1];
      out_ += ", " + Quoted((*it)->text) + ", ";
      Expression(right);
      out_ += ", " + Quoted(Code(right)) + ", " + Quoted(Code(**it));
    }
    out_ += ")";
  }

  // -x as tsql_negate(x, 'type'): 0 - x in x's own type, which overflows where SQL
  // Server's minus does.
  void Negation(const Node& node) {
    std::string type = Quoted(Code(node));
    out_ += "tsql_negate(";
    Expression(node.children[0]);
    out_ += ", " + type + ")";
  }

  static std::string Quoted(std::string_view text) { return text::QuoteDoubled(text, '\''); }

  void Quote(std::string_view text) { out_ += Quoted(text); }

  void ValueFunctionCall(const ValueFunction& f, const Node& node) {
    const std::vector<Node>& args = node.children;
    std::string name = text::AsciiLower(f.name);
    auto part = [&](const Node& arg) {
      if (arg.kind != NodeKind::kName || arg.children.size() != 1) NotCarried(arg, "this datepart");
      out_ += Quoted(arg.children[0].text);
    };
    switch (f.form) {
      case Form::kPartOf:
        out_ += "tsql_datepart(" + Quoted(name) + ", ";
        List(args);
        break;
      case Form::kDatePart:
        out_ += "tsql_" + name + "(";
        part(args[0]);
        if (args.size() > 1) out_ += ", ";
        List(args, 1);
        break;
      case Form::kDateAdd:
        out_ += "tsql_dateadd(";
        part(args[0]);
        out_ += ", ";
        List(args, 1);
        out_ += ", " + Quoted(Code(node));
        break;
      case Form::kTyped:
        out_ += "tsql_" + name + "(";
        Expression(args[0]);
        out_ += ", " + Quoted(Code(args[0]));
        if (args.size() > 1) out_ += ", ";
        List(args, 1);
        break;
      case Form::kPlain:
        out_ += "tsql_" + name + "(";
        List(args);
        break;
    }
    out_ += ")";
  }

  const Analysis& analysis_;
  bool value_functions_;
  const std::unordered_map<size_t, int>* parameters_;
  std::string out_;
  std::vector<int> printed_;      // the parameters printed, in order
  bool value_dependent_ = false;  // see DependsOnTypeOf
};

}  // namespace

bool NeedsTranslation(const Node& statement, const Analysis& analysis, bool value_functions) {
  return Needs(statement, analysis, value_functions);
}

std::optional<std::string> TranslateStatement(const Node& statement, const Analysis& analysis,
                                              bool value_functions) {
  Translation translation = Translate(statement, analysis, {value_functions, nullptr});
  if (translation.unsupported) return std::nullopt;
  return std::move(translation.sql);
}

Translation Translate(const Node& statement, const Analysis& analysis,
                      const TranslateOptions& options) {
  Translator translator(analysis, options);
  Translation translation;
  try {
    translator.Statement(statement);
  } catch (const NotTranslated& e) {
    translation.unsupported = Unsupported{e.construct, e.offset};
    return translation;
  }
  translation.printed = translator.printed();
  translation.value_dependent = translator.value_dependent();
  translation.sql = translator.Take();
  return translation;
}

}  // namespace impexp::ado::tsql
