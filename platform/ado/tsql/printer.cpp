/*
 * Prints a syntax tree back as T-SQL by one recursive walk that appends to a single string. Any
 * prints the batch and the leaf kinds itself and hands every other kind down a chain: Expression,
 * then Query, then Statement, each one's default passing the node on, so a kind printed nowhere
 * ends at Statement's marker. Names go through Identifier, which brackets any name that would not
 * read back as itself. The select list asks StartsWithNameEquals whether to write "alias =
 * expression" or "expression AS alias". Grouping parentheses come from the tree's kParens and
 * kSubquery nodes and from UnionOperand, never from operator precedence.
 */
#include "platform/ado/tsql/printer.h"

#include <string_view>

#include "platform/ado/tsql/parser.h"
#include "platform/text/strings.h"

namespace impexp::ado::tsql {

namespace {

// A name may start with a letter, '_', '#' or any byte from 0x80 up, so UTF-8 letters pass without
// brackets; digits, '@' and '$' may only follow the first character.
bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '#' || c >= 0x80;
}
bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '@' || c == '$';
}

// True when `name` reads back as the same name without brackets.
bool IsPlainName(std::string_view name) {
  // Examples: Amount prints plain, while 2nd, a b and a reserved word such as select need
  // brackets; an empty name is never plain, so it prints as [].
  if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  // N'..' and X'..' are read as literals only with the quote next to the letter, and a
  // blank always follows a name here; reserved words would be read as keywords.
  return !IsReservedWord(name);
}

// True when `node` prints beginning with a one-part name or a variable and '=': in a
// select list that reads as "alias = expression" (or a variable's assignment), so such
// an item keeps its alias in front.
bool StartsWithNameEquals(const Node& node) {
  // Walks down the leftmost child through the kinds that print their first child first, keeping
  // the last node passed; that parent must be an '=' over a one-part name or variable. Example: a
  // = 1 AND b = 2 goes AND, '=', a, so it is true; a + 1 = 2 ends under '+', so it is false, since
  // it prints beginning "a +".
  const Node* parent = nullptr;
  const Node* left = &node;
  while (!left->children.empty() &&
         (left->kind == NodeKind::kOperator || left->kind == NodeKind::kBetween ||
          left->kind == NodeKind::kLike || left->kind == NodeKind::kIsNull ||
          left->kind == NodeKind::kInList || left->kind == NodeKind::kInQuery)) {
    parent = left;
    left = &left->children[0];
  }
  return parent != nullptr && parent->kind == NodeKind::kOperator && parent->text == "=" &&
         ((left->kind == NodeKind::kName && left->children.size() == 1) ||
          left->kind == NodeKind::kVariable);
}

// Holds the text built so far; one Printer serves one Print call, since Take moves the text out.
class Printer {
 public:
  std::string Take() { return std::move(out_); }

  void Any(const Node& node) {
    switch (node.kind) {
      case NodeKind::kBatch:
        // Every statement, the last included, is ended by ';' and a newline.
        for (const Node& statement : node.children) {
          Any(statement);
          out_ += ";\n";
        }
        return;
      case NodeKind::kIdentifier:
        return Identifier(node.text);
      case NodeKind::kName:
        return Joined(node.children, ".");
      case NodeKind::kStar:
        // Each qualifier part is printed with its dot before the star: parts dbo and t give
        // dbo.t.*, no parts give *.
        for (const Node& part : node.children) {
          Identifier(part.text);
          out_ += '.';
        }
        out_ += '*';
        return;
      case NodeKind::kVariable:
      case NodeKind::kNumber:
        out_ += node.text;
        return;
      case NodeKind::kBinary:
        out_ += node.text;
        return;
      case NodeKind::kMoney:
        out_ += '$';
        out_ += node.text;
        return;
      case NodeKind::kParameter:
        out_ += '?';
        return;
      case NodeKind::kString:
        // flag marks a Unicode literal and adds the N prefix in front of the quoted text.
        if (node.flag) out_ += 'N';
        out_ += text::QuoteDoubled(node.text, '\'');
        return;
      case NodeKind::kNull:
        out_ += "NULL";
        return;
      case NodeKind::kDefault:
        out_ += "DEFAULT";
        return;
      default:
        break;
    }
    Expression(node);
  }

 private:
  // Operators, predicates, CASE, CAST, CONVERT, function calls and data types; every other kind
  // goes on to Query.
  void Expression(const Node& node) {
    const auto& kids = node.children;
    switch (node.kind) {
      case NodeKind::kUnary: {
        // NOT is a word and needs a blank after it; a sign such as '-' is written against its
        // operand.
        out_ += node.text;
        if (node.text == "NOT") {
          out_ += ' ';
        } else {
          // "- -1" must not become the comment "--1".
          NodeKind operand = kids[0].kind;
          if (operand == NodeKind::kUnary) out_ += ' ';
        }
        return Any(kids[0]);
      }
      case NodeKind::kOperator:
        // A binary operator prints as left, operator, right with no parentheses of its own, so a
        // grouping that differs from precedence survives only as a kParens node in the tree.
        Any(kids[0]);
        out_ += ' ' + node.text + ' ';
        return Any(kids[1]);
      case NodeKind::kParens:
        out_ += '(';
        Any(kids[0]);
        out_ += ')';
        return;
      case NodeKind::kSubquery:
        out_ += '(';
        Any(kids[0]);
        out_ += ')';
        return;
      case NodeKind::kBetween:
        Any(kids[0]);
        // flag marks the negated form here and in LIKE, IS NULL and IN alike.
        out_ += node.flag ? " NOT BETWEEN " : " BETWEEN ";
        Any(kids[1]);
        out_ += " AND ";
        return Any(kids[2]);
      case NodeKind::kLike:
        Any(kids[0]);
        out_ += node.flag ? " NOT LIKE " : " LIKE ";
        Any(kids[1]);
        // A third child is the ESCAPE expression, printed only when present.
        if (kids.size() > 2) {
          out_ += " ESCAPE ";
          Any(kids[2]);
        }
        return;
      case NodeKind::kIsNull:
        Any(kids[0]);
        out_ += node.flag ? " IS NOT NULL" : " IS NULL";
        return;
      case NodeKind::kInList:
      case NodeKind::kInQuery:
        Any(kids[0]);
        out_ += node.flag ? " NOT IN (" : " IN (";
        // Child 0 is the tested value; children from 1 on are the list items, or for kInQuery the
        // subquery, all inside one pair of parentheses: x NOT IN (1, 2).
        for (size_t i = 1; i < kids.size(); ++i) {
          if (i > 1) out_ += ", ";
          Any(kids[i]);
        }
        out_ += ')';
        return;
      case NodeKind::kExists:
        out_ += "EXISTS (";
        Any(kids[0]);
        out_ += ')';
        return;
      case NodeKind::kCase:
        out_ += "CASE";
        // The parts print in tree order, each after a blank: an operand x, one WHEN and an ELSE
        // give CASE x WHEN 1 THEN 'a' ELSE 'b' END.
        for (const Node& part : kids) {
          out_ += ' ';
          Any(part);
        }
        out_ += " END";
        return;
      case NodeKind::kCaseOperand:
        return Any(kids[0]);
      case NodeKind::kWhen:
        out_ += "WHEN ";
        Any(kids[0]);
        out_ += " THEN ";
        return Any(kids[1]);
      case NodeKind::kElse:
        out_ += "ELSE ";
        return Any(kids[0]);
      case NodeKind::kCast:
        out_ += "CAST(";
        Any(kids[0]);
        out_ += " AS ";
        Any(kids[1]);
        out_ += ')';
        return;
      case NodeKind::kConvert:
        out_ += "CONVERT(";
        Joined(kids, ", ");
        out_ += ')';
        return;
      case NodeKind::kFunction:
        // flag puts DISTINCT inside the parentheses, as in COUNT(DISTINCT x).
        FunctionName(node.text);
        out_ += '(';
        if (node.flag) out_ += "DISTINCT ";
        Joined(kids, ", ");
        out_ += ')';
        return;
      case NodeKind::kNextValue:
        out_ += "NEXT VALUE FOR ";
        return Any(kids[0]);
      case NodeKind::kDataType:
        Identifier(node.text);
        // Arguments print only when the tree has them: varchar(20), decimal(18, 4), or int alone.
        if (!kids.empty()) {
          out_ += '(';
          Joined(kids, ", ");
          out_ += ')';
        }
        return;
      default:
        return Query(node);
    }
  }

  // Query expressions, SELECT and their clauses; every other kind goes on to Statement.
  void Query(const Node& node) {
    const auto& kids = node.children;
    switch (node.kind) {
      case NodeKind::kQuery:
        // Child 0 is the body; the remaining children follow it, each after a blank.
        UnionOperand(kids[0]);
        for (size_t i = 1; i < kids.size(); ++i) {
          out_ += ' ';
          Any(kids[i]);
        }
        return;
      case NodeKind::kUnion:
        UnionOperand(kids[0]);
        out_ += node.flag ? " UNION ALL " : " UNION ";
        return UnionOperand(kids[1]);
      case NodeKind::kSelect:
        out_ += node.flag ? "SELECT DISTINCT" : "SELECT";
        for (const Node& clause : kids) {
          out_ += ' ';
          Any(clause);
        }
        return;
      case NodeKind::kTop:
        // TOP always prints its count in parentheses: TOP (5) or TOP (10) PERCENT.
        out_ += "TOP (";
        Any(kids[0]);
        out_ += node.flag ? ") PERCENT" : ")";
        return;
      case NodeKind::kSelectList:
      case NodeKind::kGroupBy:
      case NodeKind::kOrderBy:
        if (node.kind == NodeKind::kGroupBy) out_ += "GROUP BY ";
        if (node.kind == NodeKind::kOrderBy) out_ += "ORDER BY ";
        return Joined(kids, ", ");
      case NodeKind::kSelectItem:
        // With an alias, an expression that prints as "name = ..." would read back with that name
        // as the alias if "AS alias" trailed it, so the alias goes in front: alias x over a = 1
        // prints x = a = 1.
        if (!node.text.empty() && StartsWithNameEquals(kids[0])) {
          Identifier(node.text);
          out_ += " = ";
          return Any(kids[0]);
        }
        Any(kids[0]);
        return AsAlias(node.text);
      case NodeKind::kFrom:
        out_ += "FROM ";
        return Joined(kids, ", ");
      case NodeKind::kTable:
        Any(kids[0]);
        return AsAlias(node.text);
      case NodeKind::kDerivedTable:
        out_ += '(';
        Any(kids[0]);
        out_ += ')';
        return AsAlias(node.text);
      case NodeKind::kJoin:
        Any(kids[0]);
        // text holds the words before JOIN, such as LEFT; the ON condition is a third child,
        // printed only when present.
        out_ += ' ' + node.text + " JOIN ";
        Any(kids[1]);
        if (kids.size() > 2) {
          out_ += " ON ";
          Any(kids[2]);
        }
        return;
      case NodeKind::kWhere:
        out_ += "WHERE ";
        return Any(kids[0]);
      case NodeKind::kHaving:
        out_ += "HAVING ";
        return Any(kids[0]);
      case NodeKind::kOrderItem:
        Any(kids[0]);
        // text is the sort direction when one was given, giving a DESC.
        if (!node.text.empty()) out_ += ' ' + node.text;
        return;
      default:
        return Statement(node);
    }
  }

  // Statements and their parts; a kind printed nowhere ends at the marker in default.
  void Statement(const Node& node) {
    const auto& kids = node.children;
    switch (node.kind) {
      case NodeKind::kInsert:
        out_ += "INSERT INTO ";
        // The children follow one another separated by single blanks.
        return Spaced(kids);
      case NodeKind::kColumnList:
        out_ += '(';
        Joined(kids, ", ");
        out_ += ')';
        return;
      case NodeKind::kValues:
        out_ += "VALUES ";
        return Joined(kids, ", ");
      case NodeKind::kRow:
        out_ += '(';
        Joined(kids, ", ");
        out_ += ')';
        return;
      case NodeKind::kUpdate:
        out_ += "UPDATE ";
        return Spaced(kids);
      case NodeKind::kSetList:
        out_ += "SET ";
        return Joined(kids, ", ");
      case NodeKind::kAssignment:
        Any(kids[0]);
        out_ += " = ";
        return Any(kids[1]);
      case NodeKind::kDelete:
        out_ += "DELETE ";
        // An optional TOP is child 0 and goes before FROM; the loop then starts past it, so DELETE
        // TOP (1) FROM t ... keeps its order.
        if (kids[0].kind == NodeKind::kTop) {
          Any(kids[0]);
          out_ += ' ';
        }
        out_ += "FROM ";
        for (size_t i = kids[0].kind == NodeKind::kTop ? 1 : 0; i < kids.size(); ++i) {
          Any(kids[i]);
          if (i + 1 < kids.size()) out_ += ' ';
        }
        return;
      case NodeKind::kIf:
        out_ += "IF ";
        Any(kids[0]);
        out_ += ' ';
        Any(kids[1]);
        // ELSE and its statement come from an optional third child.
        if (kids.size() > 2) {
          out_ += " ELSE ";
          Any(kids[2]);
        }
        return;
      case NodeKind::kBlock:
        out_ += "BEGIN ";
        // Inside BEGIN ... END each statement is ended by "; ", so a block of one statement s
        // prints BEGIN s; END.
        for (const Node& statement : kids) {
          Any(statement);
          out_ += "; ";
        }
        out_ += "END";
        return;
      case NodeKind::kDeclare:
        out_ += "DECLARE ";
        return Joined(kids, ", ");
      case NodeKind::kVariableDeclaration:
        // text is the variable's name, child 0 its type and an optional child 1 its initial value:
        // @n int = 0.
        out_ += node.text + ' ';
        Any(kids[0]);
        if (kids.size() > 1) {
          out_ += " = ";
          Any(kids[1]);
        }
        return;
      case NodeKind::kSetVariable:
        out_ += "SET " + node.text + " = ";
        return Any(kids[0]);
      case NodeKind::kSetNoCount:
        out_ += "SET NOCOUNT " + node.text;
        return;
      case NodeKind::kSetIdentityInsert:
        out_ += "SET IDENTITY_INSERT ";
        Any(kids[0]);
        out_ += ' ' + node.text;
        return;
      case NodeKind::kSetIsolation:
        out_ += "SET TRANSACTION ISOLATION LEVEL " + node.text;
        return;
      case NodeKind::kBeginTransaction:
        return Transaction("BEGIN TRANSACTION", node.text);
      case NodeKind::kCommit:
        return Transaction("COMMIT TRANSACTION", node.text);
      case NodeKind::kRollback:
        return Transaction("ROLLBACK TRANSACTION", node.text);
      case NodeKind::kSaveTransaction:
        return Transaction("SAVE TRANSACTION", node.text);
      case NodeKind::kCreateTable:
      case NodeKind::kAlterTableAdd:
        // Both kinds take child 0 as the table and the rest as its items; CREATE wraps the items
        // in parentheses, ALTER lists them after ADD without.
        out_ += node.kind == NodeKind::kCreateTable ? "CREATE TABLE " : "ALTER TABLE ";
        Any(kids[0]);
        out_ += node.kind == NodeKind::kCreateTable ? " (" : " ADD ";
        for (size_t i = 1; i < kids.size(); ++i) {
          if (i > 1) out_ += ", ";
          Any(kids[i]);
        }
        if (node.kind == NodeKind::kCreateTable) out_ += ')';
        return;
      case NodeKind::kCreateIndex:
        out_ += node.flag ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
        Identifier(node.text);
        out_ += " ON ";
        return Spaced(kids);
      case NodeKind::kCreateSequence:
        out_ += "CREATE SEQUENCE ";
        Any(kids[0]);
        for (size_t i = 1; i < kids.size(); ++i) {
          // A data type child is written after AS; every other child follows a single blank.
          out_ += kids[i].kind == NodeKind::kDataType ? " AS " : " ";
          Any(kids[i]);
        }
        return;
      case NodeKind::kDropTable:
        out_ += node.flag ? "DROP TABLE IF EXISTS " : "DROP TABLE ";
        return Any(kids[0]);
      case NodeKind::kSequenceOption:
        out_ += node.text + ' ';
        return Any(kids[0]);
      case NodeKind::kColumnDefinition:
        Identifier(node.text);
        out_ += ' ';
        return Spaced(kids);
      case NodeKind::kIdentity:
        out_ += "IDENTITY";
        if (!kids.empty()) {
          out_ += '(';
          Joined(kids, ", ");
          out_ += ')';
        }
        return;
      case NodeKind::kNullability:
        out_ += node.text;
        return;
      case NodeKind::kPrimaryKey:
        Constraint(node.text);
        out_ += "PRIMARY KEY";
        if (!kids.empty()) {
          out_ += ' ';
          Any(kids[0]);
        }
        return;
      case NodeKind::kDefaultValue:
        Constraint(node.text);
        out_ += "DEFAULT ";
        return Any(kids[0]);
      default:
        out_ += "/* ? */";  // every kind is printed above; this marks a gap loudly
        return;
    }
  }

  // Brackets any name that is not plain and doubles each ']' inside it, so a]b prints as [a]]b].
  void Identifier(std::string_view name) {
    if (IsPlainName(name)) {
      out_ += name;
      return;
    }
    out_ += '[';
    for (char c : name) {
      out_ += c;
      if (c == ']') out_ += ']';
    }
    out_ += ']';
  }

  // LEFT, RIGHT, COALESCE and NULLIF are reserved words that name functions; CAST and
  // its kin followed by '(' would be read as their own syntax.
  void FunctionName(std::string_view name) {
    std::string upper = text::AsciiUpper(name);
    if (upper == "LEFT" || upper == "RIGHT" || upper == "COALESCE" || upper == "NULLIF") {
      out_ += name;
      return;
    }
    // Example: a function named iif prints as [iif](a, b, c), the name kept as written.
    if (IsSyntaxFunctionName(name)) {
      out_ += '[';
      out_ += name;
      out_ += ']';
      return;
    }
    Identifier(name);
  }

  // No alias prints nothing; an alias is always introduced by AS.
  void AsAlias(const std::string& alias) {
    if (alias.empty()) return;
    out_ += " AS ";
    Identifier(alias);
  }

  // An unnamed constraint prints nothing; a named one puts "CONSTRAINT name " before its keywords.
  void Constraint(const std::string& name) {
    if (name.empty()) return;
    out_ += "CONSTRAINT ";
    Identifier(name);
    out_ += ' ';
  }

  void Transaction(std::string_view words, const std::string& name) {
    out_ += words;
    if (name.empty()) return;
    out_ += ' ';
    // A name beginning with '@' is a variable and is printed as written; Identifier would bracket
    // it as [@x], turning it into a name.
    if (name.front() == '@') {
      out_ += name;
    } else {
      Identifier(name);
    }
  }

  // A query in parentheses inside UNION or another query gets its parentheses back.
  void UnionOperand(const Node& operand) {
    // Only a kQuery operand gets parentheses; any other operand prints bare.
    if (operand.kind != NodeKind::kQuery) return Any(operand);
    out_ += '(';
    Any(operand);
    out_ += ')';
  }

  // Prints nothing for an empty list, and the separator only between items.
  void Joined(const std::vector<Node>& nodes, std::string_view separator) {
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (i > 0) out_ += separator;
      Any(nodes[i]);
    }
  }

  void Spaced(const std::vector<Node>& nodes) { Joined(nodes, " "); }

  std::string out_;
};

}  // namespace

// A fresh Printer per call, so calls share no state.
std::string Print(const Node& node) {
  Printer printer;
  printer.Any(node);
  return printer.Take();
}

}  // namespace impexp::ado::tsql
