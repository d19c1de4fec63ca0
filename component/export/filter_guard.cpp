#include "component/export/filter_guard.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "impexp/error.h"
#include "impexp/pa_imp_exp_info.h"
#include "impexp/service_object.h"
#include "platform/ado/tsql/parser.h"
#include "platform/ado/tsql/typer.h"
#include "platform/ado/tsql_lexer.h"
#include "platform/text/strings.h"
#include "platform/text/utf8.h"

namespace impexp::exporting {

namespace {

using ado::Token;
using ado::TokenKind;

// Nesting (parentheses, CASE, sub-queries) deeper than this is refused: no real filter
// comes near it, and the reader below recurses once per level.
constexpr int kMaxDepth = 64;

// Words that begin a statement of their own in T-SQL (reserved or not). Named in the
// refusal, so that a caller sees at once why the filter went no further.
constexpr std::string_view kStatementWords[] = {
    "alter",    "backup",    "begin",    "break",   "bulk",        "checkpoint", "close",
    "commit",   "continue",  "create",   "dbcc",    "deallocate",  "declare",    "delete",
    "deny",     "disable",   "drop",     "enable",  "exec",        "execute",    "fetch",
    "goto",     "grant",     "if",       "insert",  "kill",        "merge",      "open",
    "print",    "raiserror", "readtext", "receive", "reconfigure", "restore",    "return",
    "revoke",   "rollback",  "save",     "send",    "set",         "shutdown",   "throw",
    "truncate", "update"};

// Words that can never be a column, table or alias name in a filter: T-SQL's reserved
// words, the statement words above and the few that reach outside the database.
constexpr std::string_view kReservedWords[] = {"add",
                                               "all",
                                               "and",
                                               "any",
                                               "as",
                                               "asc",
                                               "authorization",
                                               "between",
                                               "browse",
                                               "by",
                                               "cascade",
                                               "case",
                                               "check",
                                               "clustered",
                                               "coalesce",
                                               "collate",
                                               "column",
                                               "compute",
                                               "constraint",
                                               "contains",
                                               "containstable",
                                               "convert",
                                               "cross",
                                               "current",
                                               "current_date",
                                               "current_time",
                                               "current_timestamp",
                                               "current_user",
                                               "cursor",
                                               "database",
                                               "default",
                                               "desc",
                                               "disk",
                                               "distinct",
                                               "distributed",
                                               "double",
                                               "dump",
                                               "else",
                                               "end",
                                               "errlvl",
                                               "escape",
                                               "except",
                                               "exists",
                                               "exit",
                                               "external",
                                               "file",
                                               "fillfactor",
                                               "for",
                                               "foreign",
                                               "freetext",
                                               "freetexttable",
                                               "from",
                                               "full",
                                               "function",
                                               "go",
                                               "group",
                                               "having",
                                               "holdlock",
                                               "identity",
                                               "identity_insert",
                                               "identitycol",
                                               "in",
                                               "index",
                                               "inner",
                                               "intersect",
                                               "into",
                                               "is",
                                               "join",
                                               "key",
                                               "left",
                                               "like",
                                               "lineno",
                                               "load",
                                               "national",
                                               "nocheck",
                                               "nonclustered",
                                               "not",
                                               "null",
                                               "nullif",
                                               "of",
                                               "off",
                                               "offsets",
                                               "on",
                                               "opendatasource",
                                               "openquery",
                                               "openrowset",
                                               "openxml",
                                               "option",
                                               "or",
                                               "order",
                                               "outer",
                                               "over",
                                               "percent",
                                               "pivot",
                                               "plan",
                                               "precision",
                                               "primary",
                                               "proc",
                                               "procedure",
                                               "public",
                                               "read",
                                               "references",
                                               "replication",
                                               "restrict",
                                               "revert",
                                               "right",
                                               "rowcount",
                                               "rowguidcol",
                                               "rule",
                                               "schema",
                                               "select",
                                               "session_user",
                                               "setuser",
                                               "some"};
constexpr std::string_view kMoreReservedWords[] = {
    "statistics", "system_user", "table",       "tablesample", "textsize",    "then",    "to",
    "top",        "tran",        "transaction", "trigger",     "try_convert", "tsequal", "union",
    "unique",     "unpivot",     "updatetext",  "use",         "user",        "values",  "varying",
    "view",       "waitfor",     "when",        "where",       "while",       "with"};

template <size_t N>
bool Contains(const std::string_view (&words)[N], std::string_view word) {
  return std::any_of(std::begin(words), std::end(words),
                     [&](std::string_view w) { return text::EqualsIgnoringAsciiCase(w, word); });
}

bool IsReserved(std::string_view word) {
  return Contains(kReservedWords, word) || Contains(kMoreReservedWords, word) ||
         Contains(kStatementWords, word);
}

// A plain name as both servers read it: ASCII letters, digits, '_', '$', '@', '#', not
// starting with a digit, '@' (a variable) or '#' (a temporary table). Letters beyond
// ASCII are refused outside quotes: which of them a server takes for a blank is not
// something a filter should depend on.
bool IsPlainName(std::string_view word) {
  if (word.empty()) return false;
  char first = word.front();
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_'))
    return false;
  return std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '@' || c == '#';
  });
}

// A reason to refuse, found while reading.
struct Refusal {
  std::string reason;
};

class ConditionReader {
 public:
  explicit ConditionReader(std::string_view filter) : filter_(filter) {
    for (const Token& t : ado::Tokenize(filter)) {
      CheckToken(t);
      if (ado::IsSignificant(t)) tokens_.push_back(t);
    }
  }

  // Reads the whole filter as one search condition.
  void ReadFilter() {
    Condition();
    if (pos_ < tokens_.size()) Unexpected();
  }

 private:
  // What no filter holds, wherever it stands.
  void CheckToken(const Token& t) {
    char first = t.text.front();
    if (t.text.find('\0') != std::string_view::npos)
      throw Refusal{"a NUL character" + At(t.text.data() + t.text.find('\0'))};
    if (t.kind == TokenKind::kComment)
      throw Refusal{"a comment '" + std::string(t.text.substr(0, 2)) + "'" + At(t)};
    if (!t.closed) {
      if (first == '[') throw Refusal{"a bracket [ that is never closed" + At(t)};
      if (first == '`') throw Refusal{"a quote ` that is never closed" + At(t)};
      const char* quote = t.text.data() + t.text.find_first_of("'\"");
      throw Refusal{std::string("a quote ") + *quote + " that is never closed" + At(quote)};
    }
    if (t.kind == TokenKind::kQuotedName && first == '`')
      throw Refusal{"a name in backticks" + At(t) + ", which SQL Server does not read"};
    if (t.kind == TokenKind::kBlob)
      throw Refusal{"a blob literal" + At(t) + ", which SQL Server does not read"};
    if (t.kind == TokenKind::kOther && t.text == ";")
      throw Refusal{"a statement separator ';'" + At(t)};
  }

  // 1-based character (not byte) position, for messages about texts that may hold
  // Chinese characters.
  std::string At(const char* where) const {
    size_t before =
        text::CodePointCount(filter_.substr(0, static_cast<size_t>(where - filter_.data())));
    return " at character " + std::to_string(before + 1);
  }
  std::string At(const Token& t) const { return At(t.text.data()); }

  [[noreturn]] void Unexpected() const {
    if (pos_ >= tokens_.size()) throw Refusal{"an incomplete condition: it ends too early"};
    const Token& t = tokens_[pos_];
    if (t.kind == TokenKind::kWord) {
      if (Contains(kStatementWords, t.text))
        throw Refusal{"the word " + text::AsciiUpper(t.text) + At(t) +
                      ", which starts a statement of its own"};
      throw Refusal{"the word " + text::AsciiUpper(t.text) + At(t) +
                    ", which a condition cannot hold there"};
    }
    if (t.text == "(") throw Refusal{"a '(' that a condition cannot hold there" + At(t)};
    if (t.text == ")") throw Refusal{"a ')' without its '('" + At(t)};
    throw Refusal{"'" + std::string(t.text) + "'" + At(t) +
                  ", which a condition cannot hold there"};
  }

  const Token* Peek(size_t ahead = 0) const {
    return pos_ + ahead < tokens_.size() ? &tokens_[pos_ + ahead] : nullptr;
  }
  bool PeekWord(std::string_view word, size_t ahead = 0) const {
    const Token* t = Peek(ahead);
    return t && ado::IsWord(*t, word);
  }
  bool PeekText(std::string_view text, size_t ahead = 0) const {
    const Token* t = Peek(ahead);
    return t && t->kind == TokenKind::kOther && t->text == text;
  }
  bool AcceptWord(std::string_view word) {
    if (!PeekWord(word)) return false;
    ++pos_;
    return true;
  }
  bool AcceptText(std::string_view text) {
    if (!PeekText(text)) return false;
    ++pos_;
    return true;
  }
  void ExpectWord(std::string_view word) {
    if (!AcceptWord(word)) Unexpected();
  }
  void ExpectText(std::string_view text) {
    if (!AcceptText(text)) Unexpected();
  }

  // Keeps the reader's recursion bounded.
  struct Level {
    explicit Level(ConditionReader& r) : reader(r) {
      if (++reader.depth_ > kMaxDepth) {
        const Token* t = reader.Peek();
        throw Refusal{"nesting deeper than " + std::to_string(kMaxDepth) + " levels" +
                      (t ? reader.At(*t) : std::string())};
      }
    }
    ~Level() { --reader.depth_; }
    ConditionReader& reader;
  };

  void Condition() {
    Level level(*this);
    do {
      do NotCondition();
      while (AcceptWord("AND"));
    } while (AcceptWord("OR"));
  }

  void NotCondition() {
    while (AcceptWord("NOT")) {
    }
    Predicate();
  }

  void Predicate() {
    if (AcceptWord("EXISTS")) {
      ExpectText("(");
      Subquery();
      ExpectText(")");
      return;
    }
    Value();
    bool negated = AcceptWord("NOT");
    static constexpr std::string_view kComparisons[] = {"=", "<>", "!=", "<", ">", "<=", ">="};
    if (!negated && std::any_of(std::begin(kComparisons), std::end(kComparisons),
                                [&](std::string_view op) { return PeekText(op); })) {
      ++pos_;
      if ((PeekWord("ALL") || PeekWord("ANY") || PeekWord("SOME")) && PeekText("(", 1)) {
        pos_ += 2;
        Subquery();
        ExpectText(")");
      } else {
        Value();
      }
    } else if (AcceptWord("LIKE")) {
      Value();
      if (AcceptWord("ESCAPE")) Value();
    } else if (AcceptWord("IN")) {
      ExpectText("(");
      if (PeekWord("SELECT")) {
        Subquery();
      } else {
        InList();
      }
      ExpectText(")");
    } else if (AcceptWord("BETWEEN")) {
      Value();
      ExpectWord("AND");
      Value();
    } else if (!negated && AcceptWord("IS")) {
      AcceptWord("NOT");
      ExpectWord("NULL");
    } else if (negated) {
      Unexpected();
    }
  }

  void InList() {
    const Token& first = tokens_[pos_ - 1];  // the '('
    size_t items = 0;
    do {
      if (++items > kMaxInListItems)
        throw Refusal{"an IN list" + At(first) + " with more than " +
                      std::to_string(kMaxInListItems) +
                      " values (put the values in a table and read them with IN (SELECT ...))"};
      Value();
    } while (AcceptText(","));
  }

  void Value() {
    Level level(*this);
    static constexpr std::string_view kOperators[] = {"+", "-", "*", "/", "%"};
    for (;;) {
      while (AcceptText("-") || AcceptText("+") || AcceptText("~")) {
      }
      Primary();
      if (!std::any_of(std::begin(kOperators), std::end(kOperators),
                       [&](std::string_view op) { return PeekText(op); }))
        return;
      ++pos_;
    }
  }

  void Primary() {
    const Token* t = Peek();
    if (!t) Unexpected();
    switch (t->kind) {
      case TokenKind::kString:
      case TokenKind::kNumber:
        ++pos_;
        return;
      case TokenKind::kQuotedName:
        ColumnReference();
        return;
      case TokenKind::kWord:
        break;
      default:
        if (AcceptText("(")) {
          if (PeekWord("SELECT")) {
            Subquery();
          } else {
            Condition();
          }
          ExpectText(")");
          return;
        }
        Unexpected();
    }
    if (AcceptWord("NULL")) return;
    if (AcceptWord("CASE")) {
      Case();
      return;
    }
    if (PeekText("(", 1)) {
      FunctionCall();
      return;
    }
    ColumnReference();
  }

  void Case() {
    Level level(*this);
    if (!PeekWord("WHEN")) Value();
    if (!PeekWord("WHEN")) Unexpected();
    while (AcceptWord("WHEN")) {
      Condition();
      ExpectWord("THEN");
      Condition();
    }
    if (AcceptWord("ELSE")) Condition();
    ExpectWord("END");
  }

  void FunctionCall() {
    const Token& name = tokens_[pos_];
    bool syntax = text::EqualsIgnoringAsciiCase(name.text, "CAST") ||
                  text::EqualsIgnoringAsciiCase(name.text, "CONVERT");
    if (!syntax && !ado::tsql::IsBuiltInFunction(name.text)) {
      if (Contains(kStatementWords, name.text)) Unexpected();
      throw Refusal{"the function " + text::AsciiUpper(name.text) + At(name) +
                    ", which is not one a filter may call"};
    }
    pos_ += 2;  // the name and its '('
    if (text::EqualsIgnoringAsciiCase(name.text, "CAST")) {
      Condition();
      ExpectWord("AS");
      Type();
    } else if (text::EqualsIgnoringAsciiCase(name.text, "CONVERT")) {
      Type();
      ExpectText(",");
      Condition();
      if (AcceptText(",")) Value();
    } else if (!PeekText(")")) {
      if (!AcceptText("*")) {
        AcceptWord("DISTINCT");
        do Condition();
        while (AcceptText(","));
      }
    }
    ExpectText(")");
  }

  void Type() {
    Name();
    if (!AcceptText("(")) return;
    if (!AcceptWord("MAX")) {
      const Token* t = Peek();
      if (!t || t->kind != TokenKind::kNumber) Unexpected();
      ++pos_;
      if (AcceptText(",")) {
        t = Peek();
        if (!t || t->kind != TokenKind::kNumber) Unexpected();
        ++pos_;
      }
    }
    ExpectText(")");
  }

  // A name that is not a keyword: a plain word or one in "..." or [...].
  void Name() {
    const Token* t = Peek();
    if (!t) Unexpected();
    if (t->kind == TokenKind::kWord) {
      if (IsReserved(t->text)) Unexpected();
      if (!IsPlainName(t->text))
        throw Refusal{"the name " + std::string(t->text) + At(*t) +
                      ", which is no plain name (letters, digits and '_'; quote others)"};
    } else if (t->kind != TokenKind::kQuotedName) {
      Unexpected();
    }
    ++pos_;
  }

  // name[.name...]; with `star`, the last part may be '*' (a.* in a select list).
  void ColumnReference(bool star = false) {
    Name();
    while (AcceptText(".")) {
      if (star && AcceptText("*")) return;
      Name();
    }
  }

  bool IsNameAhead() const {
    const Token* t = Peek();
    return t && (t->kind == TokenKind::kQuotedName ||
                 (t->kind == TokenKind::kWord && !IsReserved(t->text)));
  }

  void Alias() {
    if (AcceptWord("AS")) {
      Name();
    } else if (IsNameAhead()) {
      Name();
    }
  }

  void Subquery() {
    Level level(*this);
    ExpectWord("SELECT");
    if (!AcceptWord("DISTINCT")) AcceptWord("ALL");
    if (AcceptWord("TOP")) {
      if (AcceptText("(")) {
        Value();
        ExpectText(")");
      } else {
        const Token* t = Peek();
        if (!t || t->kind != TokenKind::kNumber) Unexpected();
        ++pos_;
      }
      AcceptWord("PERCENT");
    }
    do SelectItem();
    while (AcceptText(","));
    ExpectWord("FROM");
    TableReferences();
    if (AcceptWord("WHERE")) Condition();
    if (AcceptWord("GROUP")) {
      ExpectWord("BY");
      do Value();
      while (AcceptText(","));
      if (AcceptWord("HAVING")) Condition();
    }
  }

  void SelectItem() {
    if (AcceptText("*")) return;
    // a.* or b.c.*
    size_t start = pos_;
    if (IsNameAhead()) {
      ColumnReference(/*star=*/true);
      if (pos_ > start && tokens_[pos_ - 1].text == "*") return;
      pos_ = start;
    }
    Condition();
    Alias();
  }

  void TableReferences() {
    TableReference();
    for (;;) {
      if (AcceptText(",")) {
        TableReference();
        continue;
      }
      size_t before = pos_;
      bool cross = AcceptWord("CROSS");
      if (!cross && !AcceptWord("INNER") &&
          (AcceptWord("LEFT") || AcceptWord("RIGHT") || AcceptWord("FULL")))
        AcceptWord("OUTER");
      if (!AcceptWord("JOIN")) {
        if (pos_ != before) Unexpected();
        return;
      }
      TableReference();
      if (!cross) {
        ExpectWord("ON");
        Condition();
      }
    }
  }

  void TableReference() {
    if (AcceptText("(")) {
      Subquery();
      ExpectText(")");
      AcceptWord("AS");
      Name();
      return;
    }
    ColumnReference();  // [schema.]table
    Alias();
  }

  std::string_view filter_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  int depth_ = 0;
};

// What a filter's tree may be made of: one search condition over columns, literals,
// operators, predicates, CASE, CAST/CONVERT, the built-in functions the embedded database
// runs, and sub-queries. Variables, parameters and every statement are not.
bool IsFilterNode(const ado::tsql::Node& node) {
  using ado::tsql::NodeKind;
  switch (node.kind) {
    case NodeKind::kFunction:
      if (!ado::tsql::IsBuiltInFunction(node.text)) return false;
      break;
    case NodeKind::kIdentifier:
    case NodeKind::kName:
    case NodeKind::kStar:
    case NodeKind::kString:
    case NodeKind::kNumber:
    case NodeKind::kMoney:
    case NodeKind::kNull:
    case NodeKind::kUnary:
    case NodeKind::kOperator:
    case NodeKind::kParens:
    case NodeKind::kBetween:
    case NodeKind::kLike:
    case NodeKind::kIsNull:
    case NodeKind::kInList:
    case NodeKind::kInQuery:
    case NodeKind::kExists:
    case NodeKind::kSubquery:
    case NodeKind::kCase:
    case NodeKind::kCaseOperand:
    case NodeKind::kWhen:
    case NodeKind::kElse:
    case NodeKind::kCast:
    case NodeKind::kConvert:
    case NodeKind::kDataType:
    case NodeKind::kQuery:
    case NodeKind::kUnion:
    case NodeKind::kSelect:
    case NodeKind::kTop:
    case NodeKind::kSelectList:
    case NodeKind::kSelectItem:
    case NodeKind::kFrom:
    case NodeKind::kTable:
    case NodeKind::kDerivedTable:
    case NodeKind::kJoin:
    case NodeKind::kWhere:
    case NodeKind::kGroupBy:
    case NodeKind::kHaving:
    case NodeKind::kOrderBy:
    case NodeKind::kOrderItem:
      break;
    default:
      return false;
  }
  return std::all_of(node.children.begin(), node.children.end(), IsFilterNode);
}

// The first node of `node` that a filter may not hold, or nullptr.
const ado::tsql::Node* RefusedNode(const ado::tsql::Node& node) {
  if (!IsFilterNode(node)) {
    for (const ado::tsql::Node& child : node.children)
      if (const ado::tsql::Node* refused = RefusedNode(child)) return refused;
    return &node;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> FilterProblem(std::string_view filter) {
  if (text::TrimSpaces(filter).empty()) return std::nullopt;  // unused
  try {
    ConditionReader reader(filter);
    reader.ReadFilter();
  } catch (const Refusal& refusal) {
    return refusal.reason;
  }
  // The reader's words aside, the filter must be what the embedded database's front-end
  // reads as one search condition made of the kinds above.
  ado::tsql::ParseResult parsed = ado::tsql::ParseSearchCondition(filter);
  if (!parsed.ok()) return "what the T-SQL grammar refuses: " + parsed.error->message;
  if (const ado::tsql::Node* refused = RefusedNode(parsed.tree))
    return "something a condition cannot hold at " +
           ado::tsql::ToString(ado::tsql::PositionOf(filter, refused->offset));
  return std::nullopt;
}

void CheckFilter(std::string_view key, std::string_view filter) {
  if (auto problem = FilterProblem(filter))
    throw com::Error(com::kErrInvalidArgument, PaImpExpInfo::kProgId,
                     std::string(key) + " refused: it holds " + *problem +
                         "; a filter must be a single condition");
}

}  // namespace impexp::exporting
