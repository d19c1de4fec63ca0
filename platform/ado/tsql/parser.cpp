#include "platform/ado/tsql/parser.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/ado/tsql_lexer.h"
#include "platform/text/strings.h"

namespace impexp::ado::tsql {

namespace {

// How deep statements, queries and parenthesised expressions may nest, and how many
// operators one statement may hold (an operator chain is as deep as it is long): the
// parser and the walks over its tree recurse that deep, so these bound their stack.
constexpr int kMaxNesting = 128;
constexpr int kMaxOperators = 3000;

// clang-format off
const std::unordered_set<std::string>& ReservedWords() {
  // SQL Server's reserved keywords, and LIMIT and OFFSET, which would otherwise be read
  // as aliases in SQLite's `LIMIT n`.
  static const std::unordered_set<std::string> words = {
      "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUTHORIZATION", "BACKUP", "BEGIN",
      "BETWEEN", "BREAK", "BROWSE", "BULK", "BY", "CASCADE", "CASE", "CHECK", "CHECKPOINT",
      "CLOSE", "CLUSTERED", "COALESCE", "COLLATE", "COLUMN", "COMMIT", "COMPUTE", "CONSTRAINT",
      "CONTAINS", "CONTAINSTABLE", "CONTINUE", "CONVERT", "CREATE", "CROSS", "CURRENT",
      "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASE",
      "DBCC", "DEALLOCATE", "DECLARE", "DEFAULT", "DELETE", "DENY", "DESC", "DISK", "DISTINCT",
      "DISTRIBUTED", "DOUBLE", "DROP", "DUMP", "ELSE", "END", "ERRLVL", "ESCAPE", "EXCEPT",
      "EXEC", "EXECUTE", "EXISTS", "EXIT", "EXTERNAL", "FETCH", "FILE", "FILLFACTOR", "FOR",
      "FOREIGN", "FREETEXT", "FREETEXTTABLE", "FROM", "FULL", "FUNCTION", "GOTO", "GRANT",
      "GROUP", "HAVING", "HOLDLOCK", "IDENTITY", "IDENTITY_INSERT", "IDENTITYCOL", "IF", "IN",
      "INDEX", "INNER", "INSERT", "INTERSECT", "INTO", "IS", "JOIN", "KEY", "KILL", "LEFT",
      "LIKE", "LIMIT", "LINENO", "LOAD", "MERGE", "NATIONAL", "NOCHECK", "NONCLUSTERED", "NOT",
      "NULL", "NULLIF", "OF", "OFF", "OFFSET", "OFFSETS", "ON", "OPEN", "OPENDATASOURCE",
      "OPENQUERY", "OPENROWSET", "OPENXML", "OPTION", "OR", "ORDER", "OUTER", "OVER", "PERCENT",
      "PIVOT", "PLAN", "PRECISION", "PRIMARY", "PRINT", "PROC", "PROCEDURE", "PUBLIC",
      "RAISERROR", "READ", "READTEXT", "RECONFIGURE", "REFERENCES", "REPLICATION", "RESTORE",
      "RESTRICT", "RETURN", "REVERT", "REVOKE", "RIGHT", "ROLLBACK", "ROWCOUNT", "ROWGUIDCOL",
      "RULE", "SAVE", "SCHEMA", "SECURITYAUDIT", "SELECT", "SESSION_USER", "SET", "SETUSER",
      "SHUTDOWN", "SOME", "STATISTICS", "SYSTEM_USER", "TABLE", "TABLESAMPLE", "TEXTSIZE",
      "THEN", "TO", "TOP", "TRAN", "TRANSACTION", "TRIGGER", "TRUNCATE", "TRY_CONVERT",
      "TSEQUAL", "UNION", "UNIQUE", "UNPIVOT", "UPDATE", "UPDATETEXT", "USE", "USER", "VALUES",
      "VARYING", "VIEW", "WAITFOR", "WHEN", "WHERE", "WHILE", "WITH", "WITHIN", "WRITETEXT"};
  return words;
}

// Statements of T-SQL outside the subset, named by their first word (CREATE, ALTER and
// DROP also by their second), and SQLite's own statements.
const std::unordered_set<std::string>& UnsupportedStatementWords() {
  static const std::unordered_set<std::string> words = {
      "ANALYZE", "ATTACH", "BACKUP", "BREAK", "BULK", "CHECKPOINT", "CLOSE", "CONTINUE", "DBCC",
      "DEALLOCATE", "DENY", "DETACH", "DROP", "DUMP", "EXEC", "EXECUTE", "EXPLAIN", "FETCH",
      "GOTO", "GRANT", "KILL", "LOAD", "MERGE", "OPEN", "PRAGMA", "PRINT", "RAISERROR",
      "READTEXT", "RECONFIGURE", "REINDEX", "REPLACE", "RESTORE", "RETURN", "RETURNING",
      "REVERT", "REVOKE", "SETUSER", "SHUTDOWN", "THROW", "TRUNCATE", "UPDATETEXT", "USE",
      "VACUUM", "WAITFOR", "WHILE", "WITH", "WRITETEXT"};
  return words;
}
// clang-format on

// Words that stand for a value of their own (no parentheses) in T-SQL.
bool IsNiladicFunction(std::string_view upper) {
  return upper == "CURRENT_TIMESTAMP" || upper == "CURRENT_DATE" || upper == "CURRENT_TIME" ||
         upper == "CURRENT_USER" || upper == "SESSION_USER" || upper == "SYSTEM_USER" ||
         upper == "USER";
}

// Reserved words that name a function when a '(' follows.
bool IsReservedFunctionName(std::string_view upper) {
  return upper == "LEFT" || upper == "RIGHT" || upper == "COALESCE" || upper == "NULLIF";
}

// `s` with each doubled `quote` made single.
std::string Undoubled(std::string_view s, char quote) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == quote && i + 1 < s.size() && s[i + 1] == quote) ++i;
  }
  return out;
}

struct Failure {
  ParseError error;
};

class Parser {
 public:
  explicit Parser(std::string_view sql)
      : sql_(sql), tokens_(SignificantTokens(sql, Brackets::kDoubledClose)) {
    end_.kind = TokenKind::kOther;
    end_.text = sql.substr(sql.size());
    CheckClosed();
  }

  Node Batch() {
    Node batch = MakeNode(NodeKind::kBatch, 0);
    while (true) {
      while (AcceptPunct(';')) {
      }
      if (AtEnd()) break;
      batch.children.push_back(Statement());
    }
    return batch;
  }

  Node SearchCondition() {
    Node condition = Expression();
    if (!AtEnd()) SyntaxError();
    return condition;
  }

 private:
  // --- tokens ---------------------------------------------------------------------

  const Token& Peek(size_t ahead = 0) const {
    return pos_ + ahead < tokens_.size() ? tokens_[pos_ + ahead] : end_;
  }
  bool AtEnd() const { return pos_ >= tokens_.size(); }
  const Token& Next() {
    const Token& token = Peek();
    if (!AtEnd()) ++pos_;
    return token;
  }
  size_t OffsetOf(const Token& token) const {
    return static_cast<size_t>(token.text.data() - sql_.data());
  }
  size_t Here() const { return OffsetOf(Peek()); }

  bool IsKeyword(std::string_view word, size_t ahead = 0) const {
    return IsWord(Peek(ahead), word);
  }
  bool Accept(std::string_view word) {
    if (!IsKeyword(word)) return false;
    ++pos_;
    return true;
  }
  void Expect(std::string_view word) {
    if (!Accept(word)) SyntaxError();
  }
  bool IsPunctAt(char c, size_t ahead = 0) const { return IsPunct(Peek(ahead), c); }
  bool AcceptPunct(char c) {
    if (!IsPunctAt(c)) return false;
    ++pos_;
    return true;
  }
  void ExpectPunct(char c) {
    if (!AcceptPunct(c)) SyntaxError();
  }
  bool IsOperator(std::string_view op, size_t ahead = 0) const {
    const Token& token = Peek(ahead);
    return token.kind == TokenKind::kOther && token.text == op;
  }

  // --- failures -------------------------------------------------------------------

  [[noreturn]] void Fail(ParseError::Kind kind, size_t offset, std::string message,
                         int number = 0) const {
    ParseError error;
    error.kind = kind;
    error.number = number;
    error.offset = offset;
    error.position = PositionOf(sql_, offset);
    error.message = std::move(message);
    throw Failure{std::move(error)};
  }

  // SQL Server's words for a text it cannot read, about the current token (the last
  // one when the text ended too early).
  [[noreturn]] void SyntaxError() const {
    SyntaxErrorAt(!AtEnd() || tokens_.empty() ? Peek() : tokens_.back());
  }
  [[noreturn]] void SyntaxErrorAt(const Token& token) const {
    size_t offset = OffsetOf(token);
    std::string at = " at " + ToString(PositionOf(sql_, offset)) + ".";
    if (token.kind == TokenKind::kWord && IsReservedWord(token.text))
      Fail(ParseError::Kind::kSyntax, offset,
           "Incorrect syntax near the keyword '" + std::string(token.text) + "'" + at,
           kIncorrectSyntax);
    Fail(ParseError::Kind::kSyntax, offset,
         "Incorrect syntax near '" + std::string(token.text) + "'" + at, kIncorrectSyntax);
  }

  [[noreturn]] void Unsupported(std::string_view what, size_t offset) const {
    Fail(ParseError::Kind::kUnsupported, offset,
         "not supported by the embedded database: " + std::string(what) + " at " +
             ToString(PositionOf(sql_, offset)));
  }

  // An unclosed quote or comment anywhere fails the whole text, as SQL Server does.
  void CheckClosed() const {
    for (const Token& token : Tokenize(sql_, Brackets::kDoubledClose)) {
      if (token.closed) continue;
      size_t offset = OffsetOf(token);
      std::string at = " at " + ToString(PositionOf(sql_, offset)) + ".";
      if (token.kind == TokenKind::kComment)
        Fail(ParseError::Kind::kSyntax, offset, "Missing end comment mark '*/'" + at,
             kMissingEndComment);
      std::string_view rest = token.text.substr(token.text.find_first_of("'\"[`") + 1);
      Fail(ParseError::Kind::kSyntax, offset,
           "Unclosed quotation mark after the character string '" + std::string(rest) + "'" + at,
           kUnclosedQuotation);
    }
  }

  class Nesting {
   public:
    explicit Nesting(Parser& parser) : parser_(parser) {
      if (++parser_.nesting_ > kMaxNesting) parser_.TooDeep();
    }
    ~Nesting() { --parser_.nesting_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    Parser& parser_;
  };

  [[noreturn]] void TooDeep() const {
    size_t offset = Here();
    Fail(ParseError::Kind::kTooDeep, offset,
         "Some part of your SQL statement is nested too deeply at " +
             ToString(PositionOf(sql_, offset)) +
             ". Rewrite the query or break it up into smaller queries.",
         kNestedTooDeeply);
  }

  void CountOperator() {
    if (++operators_ > kMaxOperators) TooDeep();
  }

  static Node MakeNode(NodeKind kind, size_t offset, std::string text = {}) {
    Node node;
    node.kind = kind;
    node.offset = offset;
    node.text = std::move(text);
    return node;
  }

  // --- names ----------------------------------------------------------------------

  // True when the current token can be a name: a quoted name or a word that is neither
  // reserved nor a variable.
  bool IsNameAt(size_t ahead = 0) const {
    const Token& token = Peek(ahead);
    if (token.kind == TokenKind::kQuotedName) return true;
    return token.kind == TokenKind::kWord && token.text.front() != '@' &&
           !IsReservedWord(token.text);
  }

  Node Identifier() {
    const Token& token = Peek();
    size_t offset = Here();
    if (token.kind == TokenKind::kQuotedName) {
      if (token.text.front() == '`') Unsupported("a name quoted with `", offset);
      ++pos_;
      std::string_view inner = token.text.substr(1, token.text.size() - 2);
      if (inner.empty()) SyntaxErrorAt(token);
      return MakeNode(NodeKind::kIdentifier, offset,
                      Undoubled(inner, token.text.front() == '"' ? '"' : ']'));
    }
    if (!IsNameAt()) SyntaxError();
    ++pos_;
    return MakeNode(NodeKind::kIdentifier, offset, std::string(token.text));
  }

  // A name of one to four parts: [server.][database.][schema.]object, or table.column.
  Node Name() {
    Node name = MakeNode(NodeKind::kName, Here());
    name.children.push_back(Identifier());
    while (IsPunctAt('.')) {
      if (name.children.size() == 4) SyntaxError();
      ++pos_;
      name.children.push_back(Identifier());
    }
    return name;
  }

  // An alias after AS, or a bare one when a name follows; "" when none.
  std::string Alias(bool required) {
    if (Accept("AS")) {
      if (Peek().kind == TokenKind::kString) return StringValue(Next());
      RefuseSqliteWord();
      return Identifier().text;
    }
    RefuseSqliteWord();
    if (IsNameAt()) return Identifier().text;
    if (required) SyntaxError();
    return {};
  }

  // SQLite's LIMIT and OFFSET come where T-SQL would read an alias.
  void RefuseSqliteWord() const {
    if (IsKeyword("LIMIT")) Unsupported("LIMIT", Here());
    if (IsKeyword("OFFSET")) Unsupported("OFFSET", Here());
  }

  // --- statements -----------------------------------------------------------------

  Node Statement() {
    Nesting nesting(*this);
    operators_ = 0;
    const Token& first = Peek();
    size_t offset = Here();
    if (first.kind != TokenKind::kWord) {
      if (IsPunctAt('(')) return Query();
      SyntaxError();
    }
    std::string verb = text::AsciiUpper(first.text);
    if (verb == "SELECT") return Query();
    if (verb == "INSERT") return Insert();
    if (verb == "UPDATE") return Update();
    if (verb == "DELETE") return Delete();
    if (verb == "IF") return If();
    if (verb == "BEGIN") return Begin();
    if (verb == "DECLARE") return Declare();
    if (verb == "SET") return Set();
    if (verb == "COMMIT" || verb == "ROLLBACK") return EndTransaction();
    if (verb == "SAVE") return SaveTransaction();
    if (verb == "CREATE") return Create();
    if (verb == "ALTER") return Alter();
    if (verb == "DROP" && IsKeyword("TABLE", 1)) return DropTable();
    if (UnsupportedStatementWords().count(verb)) {
      if (verb == "DROP" && Peek(1).kind == TokenKind::kWord)
        Unsupported("DROP " + text::AsciiUpper(Peek(1).text), offset);
      if (verb == "WITH") Unsupported("WITH (common table expressions)", offset);
      if (verb == "REPLACE" && IsKeyword("INTO", 1)) Unsupported("REPLACE INTO", offset);
      Unsupported(verb, offset);
    }
    SyntaxError();
  }

  // DROP TABLE [IF EXISTS] name: one table a statement.
  Node DropTable() {
    Node drop = MakeNode(NodeKind::kDropTable, Here());
    Expect("DROP");
    Expect("TABLE");
    if (Accept("IF")) {
      Expect("EXISTS");
      drop.flag = true;
    }
    drop.children.push_back(Name());
    if (IsPunctAt(',')) Unsupported("DROP TABLE of several tables", Here());
    return drop;
  }

  Node Insert() {
    Node insert = MakeNode(NodeKind::kInsert, Here());
    Expect("INSERT");
    if (IsKeyword("OR")) Unsupported("INSERT OR ...", insert.offset);
    if (IsKeyword("TOP")) Unsupported("INSERT TOP", Here());
    Accept("INTO");
    insert.children.push_back(Name());
    if (IsKeyword("WITH")) Unsupported("table hints", Here());
    if (IsPunctAt('(')) {
      Node columns = MakeNode(NodeKind::kColumnList, Here());
      ++pos_;
      do columns.children.push_back(Identifier());
      while (AcceptPunct(','));
      ExpectPunct(')');
      insert.children.push_back(std::move(columns));
    }
    if (IsKeyword("OUTPUT")) Unsupported("OUTPUT", Here());
    if (IsKeyword("DEFAULT")) Unsupported("DEFAULT VALUES", Here());
    if (IsKeyword("EXEC") || IsKeyword("EXECUTE")) Unsupported("INSERT ... EXEC", Here());
    if (IsKeyword("VALUES")) {
      Node values = MakeNode(NodeKind::kValues, Here());
      ++pos_;
      do values.children.push_back(Row());
      while (AcceptPunct(','));
      insert.children.push_back(std::move(values));
    } else if (IsKeyword("SELECT") || IsPunctAt('(')) {
      insert.children.push_back(Query());
    } else {
      SyntaxError();
    }
    return insert;
  }

  Node Row() {
    Node row = MakeNode(NodeKind::kRow, Here());
    ExpectPunct('(');
    do row.children.push_back(ValueOrDefault());
    while (AcceptPunct(','));
    ExpectPunct(')');
    return row;
  }

  Node ValueOrDefault() {
    if (IsKeyword("DEFAULT")) return MakeNode(NodeKind::kDefault, OffsetOf(Next()));
    return Expression();
  }

  // TOP (n) of UPDATE and DELETE: the parentheses are required there.
  void ParenthesisedTop(Node& statement) {
    if (!IsKeyword("TOP")) return;
    Node top = MakeNode(NodeKind::kTop, Here());
    ++pos_;
    ExpectPunct('(');
    top.children.push_back(Expression());
    ExpectPunct(')');
    if (IsKeyword("PERCENT")) Unsupported("TOP ... PERCENT outside SELECT", Here());
    statement.children.push_back(std::move(top));
  }

  Node Update() {
    Node update = MakeNode(NodeKind::kUpdate, Here());
    Expect("UPDATE");
    if (IsKeyword("OR")) Unsupported("UPDATE OR ...", update.offset);
    ParenthesisedTop(update);
    update.children.push_back(Name());
    if (IsKeyword("WITH")) Unsupported("table hints", Here());
    Node set_list = MakeNode(NodeKind::kSetList, Here());
    Expect("SET");
    do set_list.children.push_back(Assignment());
    while (AcceptPunct(','));
    update.children.push_back(std::move(set_list));
    if (IsKeyword("OUTPUT")) Unsupported("OUTPUT", Here());
    FromWhere(update);
    return update;
  }

  Node Assignment() {
    Node assignment = MakeNode(NodeKind::kAssignment, Here());
    if (Peek().kind == TokenKind::kWord && Peek().text.front() == '@')
      Unsupported("assigning a variable in UPDATE", Here());
    assignment.children.push_back(Name());
    CompoundAssignment();
    ExpectPunct('=');
    assignment.children.push_back(ValueOrDefault());
    return assignment;
  }

  // `x += 1` and its kin: T-SQL, but not part of the subset.
  void CompoundAssignment() const {
    const Token& token = Peek();
    if (token.kind == TokenKind::kOther && token.text.size() == 1 &&
        std::string_view("+-*/%&|^").find(token.text[0]) != std::string_view::npos &&
        IsPunct(Peek(1), '=') && Peek(1).text.data() == token.text.data() + 1)
      Unsupported("compound assignment " + std::string(token.text) + "=", Here());
  }

  Node Delete() {
    Node statement = MakeNode(NodeKind::kDelete, Here());
    Expect("DELETE");
    ParenthesisedTop(statement);
    Accept("FROM");
    statement.children.push_back(Name());
    if (IsKeyword("WITH")) Unsupported("table hints", Here());
    if (IsKeyword("OUTPUT")) Unsupported("OUTPUT", Here());
    FromWhere(statement);
    return statement;
  }

  // The [FROM ...] [WHERE ...] that ends UPDATE and DELETE.
  void FromWhere(Node& statement) {
    if (IsKeyword("FROM")) statement.children.push_back(From());
    if (IsKeyword("WHERE")) {
      if (IsKeyword("CURRENT", 1)) Unsupported("WHERE CURRENT OF", Here());
      statement.children.push_back(Where());
    }
    RefuseSqliteWord();
    if (IsKeyword("ORDER")) Unsupported("ORDER BY in UPDATE or DELETE", Here());
  }

  Node If() {
    Node statement = MakeNode(NodeKind::kIf, Here());
    Expect("IF");
    statement.children.push_back(Expression());
    statement.children.push_back(Statement());
    if (Accept("ELSE")) statement.children.push_back(Statement());
    return statement;
  }

  Node Begin() {
    size_t offset = Here();
    if (IsKeyword("TRAN", 1) || IsKeyword("TRANSACTION", 1)) {
      pos_ += 2;
      Node begin = MakeNode(NodeKind::kBeginTransaction, offset, TransactionName());
      if (IsKeyword("WITH")) Unsupported("BEGIN TRANSACTION ... WITH MARK", Here());
      return begin;
    }
    if (IsKeyword("TRY", 1)) Unsupported("BEGIN TRY", offset);
    if (IsKeyword("DISTRIBUTED", 1)) Unsupported("BEGIN DISTRIBUTED TRANSACTION", offset);
    if (IsKeyword("CONVERSATION", 1) || IsKeyword("DIALOG", 1)) Unsupported("BEGIN DIALOG", offset);
    Node block = MakeNode(NodeKind::kBlock, offset);
    Expect("BEGIN");
    while (true) {
      while (AcceptPunct(';')) {
      }
      if (IsKeyword("END")) break;
      if (AtEnd()) SyntaxError();
      block.children.push_back(Statement());
    }
    if (block.children.empty()) SyntaxError();
    ++pos_;
    return block;
  }

  // The optional name after BEGIN TRAN, COMMIT, ROLLBACK: a name or a variable.
  std::string TransactionName() {
    const Token& token = Peek();
    if (token.kind == TokenKind::kWord && token.text.size() > 1 && token.text[0] == '@' &&
        token.text[1] != '@')
      return std::string(Next().text);
    if (IsNameAt()) return Identifier().text;
    return {};
  }

  Node EndTransaction() {
    size_t offset = Here();
    NodeKind kind = IsKeyword("COMMIT") ? NodeKind::kCommit : NodeKind::kRollback;
    ++pos_;
    bool named = Accept("TRAN") || Accept("TRANSACTION");
    if (!named) Accept("WORK");
    return MakeNode(kind, offset, named ? TransactionName() : std::string());
  }

  Node SaveTransaction() {
    size_t offset = Here();
    Expect("SAVE");
    if (!Accept("TRAN")) Expect("TRANSACTION");
    std::string name = TransactionName();
    if (name.empty()) SyntaxError();
    return MakeNode(NodeKind::kSaveTransaction, offset, std::move(name));
  }

  Node Declare() {
    Node declare = MakeNode(NodeKind::kDeclare, Here());
    Expect("DECLARE");
    do {
      const Token& token = Peek();
      if (token.kind != TokenKind::kWord || token.text.size() < 2 || token.text[0] != '@' ||
          token.text[1] == '@')
        SyntaxError();
      Node variable = MakeNode(NodeKind::kVariableDeclaration, Here(), std::string(token.text));
      ++pos_;
      Accept("AS");
      if (IsKeyword("TABLE")) Unsupported("table variables", Here());
      if (IsKeyword("CURSOR")) Unsupported("cursors", Here());
      variable.children.push_back(DataType());
      if (AcceptPunct('=')) variable.children.push_back(Expression());
      declare.children.push_back(std::move(variable));
    } while (AcceptPunct(','));
    return declare;
  }

  Node Set() {
    size_t offset = Here();
    Expect("SET");
    const Token& token = Peek();
    if (token.kind == TokenKind::kWord && token.text.front() == '@') {
      if (token.text.size() < 2 || token.text[1] == '@') SyntaxError();
      Node set = MakeNode(NodeKind::kSetVariable, offset, std::string(token.text));
      ++pos_;
      CompoundAssignment();
      ExpectPunct('=');
      set.children.push_back(Expression());
      return set;
    }
    if (Accept("NOCOUNT")) return MakeNode(NodeKind::kSetNoCount, offset, OnOff());
    if (Accept("IDENTITY_INSERT")) {
      Node set = MakeNode(NodeKind::kSetIdentityInsert, offset);
      set.children.push_back(Name());
      set.text = OnOff();
      return set;
    }
    if (Accept("TRANSACTION")) {
      Expect("ISOLATION");
      Expect("LEVEL");
      return MakeNode(NodeKind::kSetIsolation, offset, IsolationLevel());
    }
    if (token.kind == TokenKind::kWord) Unsupported("SET " + text::AsciiUpper(token.text), offset);
    SyntaxError();
  }

  std::string OnOff() {
    if (Accept("ON")) return "ON";
    Expect("OFF");
    return "OFF";
  }

  std::string IsolationLevel() {
    if (Accept("READ")) {
      if (Accept("COMMITTED")) return "READ COMMITTED";
      Expect("UNCOMMITTED");
      return "READ UNCOMMITTED";
    }
    if (Accept("REPEATABLE")) {
      Expect("READ");
      return "REPEATABLE READ";
    }
    if (Accept("SNAPSHOT")) return "SNAPSHOT";
    Expect("SERIALIZABLE");
    return "SERIALIZABLE";
  }

  Node Create() {
    size_t offset = Here();
    Expect("CREATE");
    if (IsKeyword("INDEX") || IsKeyword("UNIQUE") || IsKeyword("CLUSTERED") ||
        IsKeyword("NONCLUSTERED"))
      return CreateIndex(offset);
    if (IsKeyword("SEQUENCE")) return CreateSequence(offset);
    if (!IsKeyword("TABLE")) {
      if (Peek().kind == TokenKind::kWord)
        Unsupported("CREATE " + text::AsciiUpper(Peek().text), offset);
      SyntaxError();
    }
    ++pos_;
    Node create = MakeNode(NodeKind::kCreateTable, offset);
    create.children.push_back(Name());
    ExpectPunct('(');
    do create.children.push_back(TableElement(true));
    while (AcceptPunct(','));
    ExpectPunct(')');
    if (IsKeyword("ON") || IsKeyword("WITH") || IsKeyword("TEXTIMAGE_ON"))
      Unsupported("storage options of CREATE TABLE", Here());
    if (IsKeyword("WITHOUT") || IsKeyword("STRICT")) Unsupported(Peek().text, Here());
    return create;
  }

  Node CreateIndex(size_t offset) {
    Node index = MakeNode(NodeKind::kCreateIndex, offset);
    index.flag = Accept("UNIQUE");
    if (!Accept("CLUSTERED")) Accept("NONCLUSTERED");
    if (IsKeyword("COLUMNSTORE")) Unsupported("COLUMNSTORE indexes", Here());
    Expect("INDEX");
    index.text = Identifier().text;
    Expect("ON");
    index.children.push_back(Name());
    Node columns = MakeNode(NodeKind::kColumnList, Here());
    ExpectPunct('(');
    do {
      columns.children.push_back(Identifier());
      if (IsKeyword("ASC") || IsKeyword("DESC")) Unsupported("ordered key columns", Here());
    } while (AcceptPunct(','));
    ExpectPunct(')');
    index.children.push_back(std::move(columns));
    if (IsKeyword("INCLUDE") || IsKeyword("WHERE") || IsKeyword("WITH") || IsKeyword("ON"))
      Unsupported("CREATE INDEX ... " + text::AsciiUpper(Peek().text), Here());
    return index;
  }

  Node CreateSequence(size_t offset) {
    Node sequence = MakeNode(NodeKind::kCreateSequence, offset);
    Expect("SEQUENCE");
    sequence.children.push_back(Name());
    if (Accept("AS")) sequence.children.push_back(DataType());
    while (true) {
      size_t at = Here();
      std::string option;
      if (IsKeyword("START") && IsKeyword("WITH", 1)) {
        option = "START WITH";
      } else if (IsKeyword("INCREMENT") && IsKeyword("BY", 1)) {
        option = "INCREMENT BY";
      } else if (IsKeyword("MINVALUE") || IsKeyword("MAXVALUE") || IsKeyword("CYCLE") ||
                 IsKeyword("CACHE") || IsKeyword("NO")) {
        Unsupported("CREATE SEQUENCE ... " + text::AsciiUpper(Peek().text), at);
      } else {
        return sequence;
      }
      pos_ += 2;
      Node node = MakeNode(NodeKind::kSequenceOption, at, std::move(option));
      node.children.push_back(SignedNumber());
      sequence.children.push_back(std::move(node));
    }
  }

  Node Alter() {
    size_t offset = Here();
    Expect("ALTER");
    if (!IsKeyword("TABLE")) {
      if (Peek().kind == TokenKind::kWord)
        Unsupported("ALTER " + text::AsciiUpper(Peek().text), offset);
      SyntaxError();
    }
    ++pos_;
    Node alter = MakeNode(NodeKind::kAlterTableAdd, offset);
    alter.children.push_back(Name());
    if (!IsKeyword("ADD")) {
      if (Peek().kind == TokenKind::kWord)
        Unsupported("ALTER TABLE ... " + text::AsciiUpper(Peek().text), Here());
      SyntaxError();
    }
    ++pos_;
    if (IsKeyword("COLUMN")) Unsupported("ADD COLUMN", Here());
    do alter.children.push_back(TableElement(false));
    while (AcceptPunct(','));
    return alter;
  }

  // A column definition, or (in CREATE TABLE) a PRIMARY KEY of the table.
  Node TableElement(bool table_constraints) {
    size_t offset = Here();
    if (IsKeyword("CONSTRAINT") || IsKeyword("PRIMARY")) {
      if (!table_constraints) Unsupported("ALTER TABLE ... ADD CONSTRAINT", offset);
      std::string name = ConstraintName();
      if (!IsKeyword("PRIMARY")) Unsupported(Peek().text, Here());
      Node key = PrimaryKey(std::move(name), offset);
      Node columns = MakeNode(NodeKind::kColumnList, Here());
      ExpectPunct('(');
      do {
        columns.children.push_back(Identifier());
        if (IsKeyword("ASC") || IsKeyword("DESC")) Unsupported("ordered key columns", Here());
      } while (AcceptPunct(','));
      ExpectPunct(')');
      key.children.push_back(std::move(columns));
      return key;
    }
    if (IsKeyword("UNIQUE") || IsKeyword("FOREIGN") || IsKeyword("CHECK") || IsKeyword("INDEX"))
      Unsupported(text::AsciiUpper(Peek().text) + " constraints", offset);
    Node column = MakeNode(NodeKind::kColumnDefinition, offset, Identifier().text);
    if (IsKeyword("AS")) Unsupported("computed columns", Here());
    column.children.push_back(DataType());
    while (true) {
      size_t at = Here();
      if (Accept("NULL")) {
        column.children.push_back(MakeNode(NodeKind::kNullability, at, "NULL"));
      } else if (IsKeyword("NOT") && IsKeyword("NULL", 1)) {
        pos_ += 2;
        column.children.push_back(MakeNode(NodeKind::kNullability, at, "NOT NULL"));
      } else if (Accept("IDENTITY")) {
        column.children.push_back(Identity(at));
      } else if (IsKeyword("CONSTRAINT") || IsKeyword("PRIMARY") || IsKeyword("DEFAULT")) {
        std::string name = ConstraintName();
        if (IsKeyword("PRIMARY")) {
          column.children.push_back(PrimaryKey(std::move(name), at));
        } else if (Accept("DEFAULT")) {
          Node value = MakeNode(NodeKind::kDefaultValue, at, std::move(name));
          value.children.push_back(Expression());
          column.children.push_back(std::move(value));
        } else {
          Unsupported(Peek().text, Here());
        }
      } else if (IsKeyword("UNIQUE") || IsKeyword("REFERENCES") || IsKeyword("CHECK") ||
                 IsKeyword("FOREIGN") || IsKeyword("COLLATE") || IsKeyword("AUTOINCREMENT") ||
                 IsKeyword("ROWGUIDCOL") || IsKeyword("SPARSE")) {
        Unsupported(text::AsciiUpper(Peek().text), at);
      } else {
        return column;
      }
    }
  }

  std::string ConstraintName() {
    if (!Accept("CONSTRAINT")) return {};
    return Identifier().text;
  }

  Node PrimaryKey(std::string name, size_t offset) {
    Expect("PRIMARY");
    Expect("KEY");
    if (!Accept("CLUSTERED")) Accept("NONCLUSTERED");
    return MakeNode(NodeKind::kPrimaryKey, offset, std::move(name));
  }

  Node Identity(size_t offset) {
    Node identity = MakeNode(NodeKind::kIdentity, offset);
    if (AcceptPunct('(')) {
      identity.children.push_back(SignedNumber());
      ExpectPunct(',');
      identity.children.push_back(SignedNumber());
      ExpectPunct(')');
    }
    return identity;
  }

  Node SignedNumber() {
    size_t offset = Here();
    if (IsOperator("-") || IsOperator("+")) {
      Node sign = MakeNode(NodeKind::kUnary, offset, std::string(Next().text));
      sign.children.push_back(Number());
      return sign;
    }
    return Number();
  }

  Node Number() {
    const Token& token = Peek();
    if (token.kind != TokenKind::kNumber || IsHexNumber(token)) SyntaxError();
    ++pos_;
    return MakeNode(NodeKind::kNumber, OffsetOf(token), std::string(token.text));
  }

  static bool IsHexNumber(const Token& token) {
    return token.text.size() > 1 && (token.text[1] == 'x' || token.text[1] == 'X');
  }

  Node DataType() {
    size_t offset = Here();
    const Token& token = Peek();
    if (token.kind != TokenKind::kQuotedName &&
        !(token.kind == TokenKind::kWord && token.text.front() != '@' &&
          (!IsReservedWord(token.text) || IsWord(token, "DOUBLE") || IsWord(token, "NATIONAL"))))
      SyntaxError();
    if (IsKeyword("DOUBLE") || IsKeyword("NATIONAL") || IsPunctAt('.', 1))
      Unsupported("the type " + std::string(token.text), offset);
    Node type = MakeNode(NodeKind::kDataType, offset, text::AsciiLower(Identifier().text));
    if (IsKeyword("VARYING")) Unsupported("the type " + type.text + " VARYING", offset);
    if (AcceptPunct('(')) {
      if (IsKeyword("MAX")) {
        type.children.push_back(MakeNode(NodeKind::kIdentifier, Here(), "max"));
        ++pos_;
      } else {
        type.children.push_back(Number());
        if (AcceptPunct(',')) type.children.push_back(Number());
      }
      ExpectPunct(')');
    }
    return type;
  }

  // --- queries --------------------------------------------------------------------

  // A query with its ORDER BY: SELECT ... [UNION [ALL] SELECT ...] [ORDER BY ...].
  Node Query() {
    Nesting nesting(*this);
    Node query = MakeNode(NodeKind::kQuery, Here());
    Node body = QueryTerm();
    while (IsKeyword("UNION") || IsKeyword("EXCEPT") || IsKeyword("INTERSECT")) {
      if (!IsKeyword("UNION")) Unsupported(text::AsciiUpper(Peek().text), Here());
      Node combined = MakeNode(NodeKind::kUnion, Here());
      ++pos_;
      combined.flag = Accept("ALL");
      combined.children.push_back(std::move(body));
      combined.children.push_back(QueryTerm());
      body = std::move(combined);
    }
    query.children.push_back(std::move(body));
    if (IsKeyword("ORDER")) {
      Node order = MakeNode(NodeKind::kOrderBy, Here());
      ++pos_;
      Expect("BY");
      do {
        Node item = MakeNode(NodeKind::kOrderItem, Here());
        item.children.push_back(Expression());
        if (Accept("ASC"))
          item.text = "ASC";
        else if (Accept("DESC"))
          item.text = "DESC";
        order.children.push_back(std::move(item));
      } while (AcceptPunct(','));
      query.children.push_back(std::move(order));
    }
    RefuseSqliteWord();
    if (IsKeyword("FOR")) Unsupported("FOR XML / FOR BROWSE", Here());
    if (IsKeyword("OPTION")) Unsupported("OPTION (query hints)", Here());
    return query;
  }

  Node QueryTerm() {
    if (IsPunctAt('(')) {
      ++pos_;
      Node inner = Query();
      ExpectPunct(')');
      return inner;
    }
    return Select();
  }

  Node Select() {
    Node select = MakeNode(NodeKind::kSelect, Here());
    Expect("SELECT");
    if (!Accept("ALL")) select.flag = Accept("DISTINCT");
    if (IsKeyword("TOP")) select.children.push_back(SelectTop());
    Node list = MakeNode(NodeKind::kSelectList, Here());
    do list.children.push_back(SelectItem());
    while (AcceptPunct(','));
    select.children.push_back(std::move(list));
    if (IsKeyword("INTO")) Unsupported("SELECT ... INTO", Here());
    if (IsKeyword("FROM")) select.children.push_back(From());
    if (IsKeyword("WHERE")) select.children.push_back(Where());
    if (IsKeyword("GROUP")) {
      Node group = MakeNode(NodeKind::kGroupBy, Here());
      ++pos_;
      Expect("BY");
      if (IsKeyword("ALL")) Unsupported("GROUP BY ALL", Here());
      do {
        if (IsKeyword("ROLLUP") || IsKeyword("CUBE") || IsKeyword("GROUPING"))
          Unsupported(text::AsciiUpper(Peek().text), Here());
        group.children.push_back(Expression());
      } while (AcceptPunct(','));
      if (IsKeyword("WITH")) Unsupported("GROUP BY ... WITH", Here());
      select.children.push_back(std::move(group));
    }
    if (IsKeyword("HAVING")) {
      Node having = MakeNode(NodeKind::kHaving, Here());
      ++pos_;
      having.children.push_back(Expression());
      select.children.push_back(std::move(having));
    }
    return select;
  }

  Node SelectTop() {
    Node top = MakeNode(NodeKind::kTop, Here());
    Expect("TOP");
    if (AcceptPunct('(')) {
      top.children.push_back(Expression());
      ExpectPunct(')');
    } else {
      top.children.push_back(Number());
    }
    top.flag = Accept("PERCENT");
    if (IsKeyword("WITH")) Unsupported("TOP ... WITH TIES", Here());
    return top;
  }

  Node SelectItem() {
    Node item = MakeNode(NodeKind::kSelectItem, Here());
    if (std::optional<Node> star = Star()) {
      item.children.push_back(std::move(*star));
      return item;
    }
    const Token& first = Peek();
    if (first.kind == TokenKind::kWord && first.text.front() == '@' && IsPunct(Peek(1), '='))
      Unsupported("assigning a variable in SELECT", Here());
    if (IsNameAt() && IsPunct(Peek(1), '=')) {  // alias = expression
      item.text = Identifier().text;
      ++pos_;
      item.children.push_back(Expression());
      return item;
    }
    item.children.push_back(Expression());
    if (Peek().kind == TokenKind::kString) {
      item.text = StringValue(Next());
    } else {
      item.text = Alias(false);
    }
    return item;
  }

  // `*` or `name.*` at the current token, or nullopt (nothing consumed).
  std::optional<Node> Star() {
    size_t start = pos_;
    Node star = MakeNode(NodeKind::kStar, Here());
    while (IsNameAt() && IsPunctAt('.', 1)) {
      star.children.push_back(Identifier());
      ++pos_;
    }
    if (IsOperator("*")) {
      ++pos_;
      return star;
    }
    pos_ = start;
    return std::nullopt;
  }

  Node From() {
    Node from = MakeNode(NodeKind::kFrom, Here());
    Expect("FROM");
    do from.children.push_back(TableSource());
    while (AcceptPunct(','));
    return from;
  }

  Node Where() {
    Node where = MakeNode(NodeKind::kWhere, Here());
    Expect("WHERE");
    where.children.push_back(Expression());
    return where;
  }

  Node TableSource() {
    Node left = TablePrimary();
    while (true) {
      size_t offset = Here();
      std::string type;
      if (Accept("JOIN")) {
        type = "INNER";
      } else if (IsKeyword("INNER") || IsKeyword("CROSS")) {
        type = text::AsciiUpper(Next().text);
        if (IsKeyword("APPLY")) Unsupported(type + " APPLY", offset);
        Expect("JOIN");
      } else if (IsKeyword("LEFT") || IsKeyword("RIGHT") || IsKeyword("FULL")) {
        type = text::AsciiUpper(Next().text);
        Accept("OUTER");
        Expect("JOIN");
      } else if (IsKeyword("OUTER") && IsKeyword("APPLY", 1)) {
        Unsupported("OUTER APPLY", offset);
      } else if (IsKeyword("NATURAL")) {
        Unsupported("NATURAL JOIN", offset);
      } else {
        return left;
      }
      Node join = MakeNode(NodeKind::kJoin, offset, type);
      join.children.push_back(std::move(left));
      join.children.push_back(TablePrimary());
      if (type != "CROSS") {
        Expect("ON");
        join.children.push_back(Expression());
      }
      left = std::move(join);
    }
  }

  Node TablePrimary() {
    size_t offset = Here();
    if (IsPunctAt('(')) {
      if (!IsKeyword("SELECT", 1) && !IsPunctAt('(', 1))
        Unsupported("a join in parentheses", offset);
      ++pos_;
      Node derived = MakeNode(NodeKind::kDerivedTable, offset);
      derived.children.push_back(Query());
      ExpectPunct(')');
      derived.text = Alias(true);
      if (IsPunctAt('(')) Unsupported("column aliases of a derived table", Here());
      return derived;
    }
    if (Peek().kind == TokenKind::kWord && Peek().text.front() == '@')
      Unsupported("table variables", offset);
    Node table = MakeNode(NodeKind::kTable, offset);
    table.children.push_back(Name());
    if (IsPunctAt('(')) {
      // SQLite's pragma_* functions read and change what PRAGMA does: named as such.
      const std::string& name = table.children[0].children.back().text;
      bool pragma = text::AsciiLower(name.substr(0, 7)) == "pragma_";
      Unsupported(pragma ? "PRAGMA function" : "table-valued functions", offset);
    }
    table.text = Alias(false);
    if (IsKeyword("WITH") && IsPunctAt('(', 1)) ReadingHints();
    if (IsKeyword("TABLESAMPLE")) Unsupported("TABLESAMPLE", Here());
    return table;
  }

  // WITH (NOLOCK, ...) after a table that a query reads: hints that let the read wait for
  // no writer or say how fine its locks are. The embedded database's readers never wait
  // for the writer nor block it, so they ask for nothing more and are passed over; a hint
  // that asks for more (UPDLOCK, HOLDLOCK, ...) is refused by name.
  void ReadingHints() {
    static constexpr std::string_view kPassed[] = {"NOLOCK",  "READUNCOMMITTED", "READCOMMITTED",
                                                   "ROWLOCK", "PAGLOCK",         "NOWAIT"};
    Expect("WITH");
    ExpectPunct('(');
    do {
      size_t offset = Here();
      const Token& hint = Next();
      if (hint.kind != TokenKind::kWord) SyntaxErrorAt(hint);
      std::string upper = text::AsciiUpper(hint.text);
      if (std::find(std::begin(kPassed), std::end(kPassed), upper) == std::end(kPassed))
        Unsupported("the table hint " + upper, offset);
    } while (AcceptPunct(','));
    ExpectPunct(')');
  }

  // --- expressions ----------------------------------------------------------------

  Node Expression() {
    Nesting nesting(*this);
    return Or();
  }

  Node Combine(std::string op, size_t offset, Node left, Node right) {
    CountOperator();
    Node node = MakeNode(NodeKind::kOperator, offset, std::move(op));
    node.children.push_back(std::move(left));
    node.children.push_back(std::move(right));
    return node;
  }

  Node Or() {
    Node left = And();
    while (IsKeyword("OR")) {
      size_t offset = Here();
      ++pos_;
      left = Combine("OR", offset, std::move(left), And());
    }
    return left;
  }

  Node And() {
    Node left = Not();
    while (IsKeyword("AND")) {
      size_t offset = Here();
      ++pos_;
      left = Combine("AND", offset, std::move(left), Not());
    }
    return left;
  }

  Node Not() {
    if (!IsKeyword("NOT")) return Predicate();
    Nesting nesting(*this);
    CountOperator();
    Node node = MakeNode(NodeKind::kUnary, Here(), "NOT");
    ++pos_;
    node.children.push_back(Not());
    return node;
  }

  static bool IsComparison(const Token& token) {
    if (token.kind != TokenKind::kOther) return false;
    std::string_view t = token.text;
    return t == "=" || t == "<>" || t == "!=" || t == "<" || t == ">" || t == "<=" || t == ">=" ||
           t == "!<" || t == "!>";
  }

  Node Predicate() {
    Node left = Additive();
    size_t offset = Here();
    if (IsComparison(Peek())) {
      std::string op(Next().text);
      if (IsKeyword("ALL") || IsKeyword("ANY") || IsKeyword("SOME"))
        Unsupported(text::AsciiUpper(Peek().text) + " (subquery comparison)", Here());
      return Combine(std::move(op), offset, std::move(left), Additive());
    }
    if (IsOperator("==")) Unsupported("the operator ==", offset);
    if (IsKeyword("IS")) {
      CountOperator();
      ++pos_;
      Node node = MakeNode(NodeKind::kIsNull, offset);
      node.flag = Accept("NOT");
      if (IsKeyword("DISTINCT")) Unsupported("IS DISTINCT FROM", offset);
      Expect("NULL");
      node.children.push_back(std::move(left));
      return node;
    }
    bool negated =
        IsKeyword("NOT") && (IsKeyword("BETWEEN", 1) || IsKeyword("IN", 1) || IsKeyword("LIKE", 1));
    if (negated) ++pos_;
    if (Accept("BETWEEN")) {
      CountOperator();
      Node node = MakeNode(NodeKind::kBetween, offset);
      node.flag = negated;
      node.children.push_back(std::move(left));
      node.children.push_back(Additive());
      Expect("AND");
      node.children.push_back(Additive());
      return node;
    }
    if (Accept("LIKE")) {
      CountOperator();
      Node node = MakeNode(NodeKind::kLike, offset);
      node.flag = negated;
      node.children.push_back(std::move(left));
      node.children.push_back(Additive());
      if (Accept("ESCAPE")) node.children.push_back(Additive());
      return node;
    }
    if (Accept("IN")) return In(std::move(left), negated, offset);
    if (IsKeyword("GLOB") || IsKeyword("REGEXP") || IsKeyword("MATCH"))
      Unsupported(text::AsciiUpper(Peek().text), offset);
    return left;
  }

  Node In(Node value, bool negated, size_t offset) {
    CountOperator();
    ExpectPunct('(');
    if (IsKeyword("SELECT")) {
      Node node = MakeNode(NodeKind::kInQuery, offset);
      node.flag = negated;
      node.children.push_back(std::move(value));
      node.children.push_back(Query());
      ExpectPunct(')');
      return node;
    }
    Node node = MakeNode(NodeKind::kInList, offset);
    node.flag = negated;
    node.children.push_back(std::move(value));
    do node.children.push_back(Expression());
    while (AcceptPunct(','));
    ExpectPunct(')');
    return node;
  }

  Node Additive() {
    Node left = Multiplicative();
    while (true) {
      const Token& token = Peek();
      if (token.kind != TokenKind::kOther) return left;
      std::string_view t = token.text;
      if (t == "||") Unsupported("the operator ||", Here());
      if (t == "<<" || t == ">>") Unsupported("the operator " + std::string(t), Here());
      if (t != "+" && t != "-" && t != "&" && t != "|" && t != "^") return left;
      size_t offset = Here();
      ++pos_;
      left = Combine(std::string(t), offset, std::move(left), Multiplicative());
    }
  }

  Node Multiplicative() {
    Node left = Unary();
    while (IsOperator("*") || IsOperator("/") || IsOperator("%")) {
      size_t offset = Here();
      std::string op(Next().text);
      left = Combine(std::move(op), offset, std::move(left), Unary());
    }
    return left;
  }

  Node Unary() {
    if (IsOperator("-") || IsOperator("+") || IsOperator("~")) {
      Nesting nesting(*this);
      CountOperator();
      size_t offset = Here();  // before Next() moves on: the sign's own place
      Node node = MakeNode(NodeKind::kUnary, offset, std::string(Next().text));
      node.children.push_back(Unary());
      return node;
    }
    Node primary = Primary();
    if (IsKeyword("COLLATE")) Unsupported("COLLATE", Here());
    return primary;
  }

  Node Primary() {
    const Token& token = Peek();
    size_t offset = Here();
    switch (token.kind) {
      case TokenKind::kString: {
        ++pos_;
        Node node = MakeNode(NodeKind::kString, offset, StringValue(token));
        node.flag = token.text.front() != '\'';
        return node;
      }
      case TokenKind::kNumber:
        ++pos_;
        return MakeNode(IsHexNumber(token) ? NodeKind::kBinary : NodeKind::kNumber, offset,
                        std::string(token.text));
      case TokenKind::kBlob:
        Unsupported("X'...' blob literals", offset);
      case TokenKind::kQuotedName:
        return NameOrCall();
      case TokenKind::kWord:
        return WordPrimary();
      default:
        break;
    }
    if (IsPunctAt('(')) return Parenthesised();
    if (IsPunctAt('?')) return MakeNode(NodeKind::kParameter, OffsetOf(Next()));
    if (IsPunctAt('$') && Peek(1).kind == TokenKind::kNumber && !IsHexNumber(Peek(1)) &&
        Peek(1).text.data() == token.text.data() + 1) {
      pos_ += 2;
      return MakeNode(NodeKind::kMoney, offset, std::string(tokens_[pos_ - 1].text));
    }
    if (IsPunctAt(':')) Unsupported("named parameters", offset);
    SyntaxError();
  }

  Node Parenthesised() {
    Nesting nesting(*this);
    size_t offset = Here();
    ++pos_;
    if (IsKeyword("SELECT")) {
      Node subquery = MakeNode(NodeKind::kSubquery, offset);
      subquery.children.push_back(Query());
      ExpectPunct(')');
      return subquery;
    }
    Node parens = MakeNode(NodeKind::kParens, offset);
    parens.children.push_back(Expression());
    ExpectPunct(')');
    return parens;
  }

  Node WordPrimary() {
    const Token& token = Peek();
    size_t offset = Here();
    std::string upper = text::AsciiUpper(token.text);
    if (token.text.front() == '@') {
      if (token.text.size() < 2 || (token.text[1] == '@' && token.text.size() < 3)) SyntaxError();
      ++pos_;
      return MakeNode(NodeKind::kVariable, offset, std::string(token.text));
    }
    if (upper == "NULL") return MakeNode(NodeKind::kNull, OffsetOf(Next()));
    if (upper == "CASE") return Case();
    if (upper == "CAST" && IsPunctAt('(', 1)) return Cast();
    if (upper == "CONVERT") return Convert();
    if (upper == "EXISTS") {
      ++pos_;
      Node exists = MakeNode(NodeKind::kExists, offset);
      ExpectPunct('(');
      exists.children.push_back(Query());
      ExpectPunct(')');
      return exists;
    }
    if (upper == "NEXT" && IsKeyword("VALUE", 1) && IsKeyword("FOR", 2)) {
      pos_ += 3;
      Node next = MakeNode(NodeKind::kNextValue, offset);
      next.children.push_back(Name());
      if (IsKeyword("OVER")) Unsupported("NEXT VALUE FOR ... OVER", Here());
      return next;
    }
    if (upper == "TRY_CONVERT") Unsupported(upper, offset);
    if (IsNiladicFunction(upper)) Unsupported(upper, offset);
    if (IsReservedFunctionName(upper) && IsPunctAt('(', 1)) {
      ++pos_;
      return Call(std::string(token.text), offset);
    }
    if (IsSyntaxFunctionName(upper) && IsPunctAt('(', 1)) Unsupported(upper, offset);
    return NameOrCall();
  }

  Node NameOrCall() {
    size_t offset = Here();
    if (IsPunctAt('(', 1)) return Call(Identifier().text, offset);
    Node name = Name();
    if (IsPunctAt('(')) Unsupported("user-defined functions", offset);
    return name;
  }

  // The argument list of a function whose name was read; the current token is '('.
  Node Call(std::string name, size_t offset) {
    Nesting nesting(*this);
    Node call = MakeNode(NodeKind::kFunction, offset, std::move(name));
    ExpectPunct('(');
    if (!AcceptPunct(')')) {
      if (IsOperator("*") && IsPunctAt(')', 1)) {
        call.children.push_back(MakeNode(NodeKind::kStar, Here()));
        ++pos_;
      } else {
        if (!Accept("ALL")) call.flag = Accept("DISTINCT");
        do call.children.push_back(Expression());
        while (AcceptPunct(','));
      }
      ExpectPunct(')');
    }
    if (IsKeyword("OVER")) Unsupported("OVER (window functions)", Here());
    if (IsKeyword("WITHIN")) Unsupported("WITHIN GROUP", Here());
    if (IsKeyword("FILTER")) Unsupported("FILTER", Here());
    return call;
  }

  Node Case() {
    Nesting nesting(*this);
    Node node = MakeNode(NodeKind::kCase, Here());
    Expect("CASE");
    if (!IsKeyword("WHEN")) {
      Node operand = MakeNode(NodeKind::kCaseOperand, Here());
      operand.children.push_back(Expression());
      node.children.push_back(std::move(operand));
    }
    if (!IsKeyword("WHEN")) SyntaxError();
    while (IsKeyword("WHEN")) {
      Node when = MakeNode(NodeKind::kWhen, Here());
      ++pos_;
      when.children.push_back(Expression());
      Expect("THEN");
      when.children.push_back(Expression());
      node.children.push_back(std::move(when));
    }
    if (IsKeyword("ELSE")) {
      Node otherwise = MakeNode(NodeKind::kElse, Here());
      ++pos_;
      otherwise.children.push_back(Expression());
      node.children.push_back(std::move(otherwise));
    }
    Expect("END");
    return node;
  }

  Node Cast() {
    Nesting nesting(*this);
    Node node = MakeNode(NodeKind::kCast, Here());
    Expect("CAST");
    ExpectPunct('(');
    node.children.push_back(Expression());
    Expect("AS");
    node.children.push_back(DataType());
    ExpectPunct(')');
    return node;
  }

  Node Convert() {
    Nesting nesting(*this);
    Node node = MakeNode(NodeKind::kConvert, Here());
    Expect("CONVERT");
    ExpectPunct('(');
    node.children.push_back(DataType());
    ExpectPunct(',');
    node.children.push_back(Expression());
    if (AcceptPunct(',')) node.children.push_back(Expression());
    ExpectPunct(')');
    return node;
  }

  std::string_view sql_;
  std::vector<Token> tokens_;
  Token end_{};
  size_t pos_ = 0;
  int nesting_ = 0;
  int operators_ = 0;
};

ParseResult Run(std::string_view sql, bool batch) {
  ParseResult result;
  try {
    Parser parser(sql);
    result.tree = batch ? parser.Batch() : parser.SearchCondition();
  } catch (Failure& failure) {
    result.error = std::move(failure.error);
  }
  return result;
}

}  // namespace

bool IsSyntaxFunctionName(std::string_view word) {
  std::string upper = text::AsciiUpper(word);
  return upper == "CAST" || upper == "TRY_CAST" || upper == "TRY_PARSE" || upper == "PARSE" ||
         upper == "IIF" || upper == "CHOOSE";
}

bool IsReservedWord(std::string_view word) {
  if (word.size() > 32) return false;
  return ReservedWords().count(text::AsciiUpper(word)) > 0;
}

ParseResult ParseBatch(std::string_view sql) { return Run(sql, true); }

ParseResult ParseSearchCondition(std::string_view sql) { return Run(sql, false); }

}  // namespace impexp::ado::tsql
