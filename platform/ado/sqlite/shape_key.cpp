// Literals lifted out of a text so that one compiled statement serves every text that
// differs only in its values.
#include "platform/ado/sqlite/shape_key.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/ado/tsql_lexer.h"
#include "platform/text/strings.h"

namespace impexp::ado::sqlite {

namespace {

// Beyond this many literals a statement keeps them in its text. Binding them costs more
// than it saves there: SQLite looks up the name of each numbered parameter ?N by a walk
// of the list of them while it compiles the statement, so n of them take time n * n (a
// filter's IN list of 20,000 numbers took seconds), while literals in the text are read
// in time n. (SQLite's own limit is 32766 bound values.)
constexpr size_t kMaxLiftedValues = 1000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The words that move the lifting from one clause to another.
enum class Keyword { kNone, kSelect, kOrderOrGroup, kEndsList, kAs, kCast, kRaise };

Keyword KeywordOf(std::string_view word) {
  static constexpr struct {
    std::string_view word;
    Keyword keyword;
  } kKeywords[] = {
      {"SELECT", Keyword::kSelect},      {"ORDER", Keyword::kOrderOrGroup},
      {"GROUP", Keyword::kOrderOrGroup}, {"AS", Keyword::kAs},
      {"CAST", Keyword::kCast},          {"RAISE", Keyword::kRaise},
      {"FROM", Keyword::kEndsList},      {"WHERE", Keyword::kEndsList},
      {"LIMIT", Keyword::kEndsList},     {"OFFSET", Keyword::kEndsList},
      {"HAVING", Keyword::kEndsList},    {"WINDOW", Keyword::kEndsList},
      {"UNION", Keyword::kEndsList},     {"EXCEPT", Keyword::kEndsList},
      {"INTERSECT", Keyword::kEndsList}, {"VALUES", Keyword::kEndsList},
      {"SET", Keyword::kEndsList},       {"ON", Keyword::kEndsList},
  };
  // Every word of a statement passes here: only the entries of its length and first
  // letter are compared.
  const char first = text::AsciiUpper(word.front());
  for (const auto& k : kKeywords)
    if (k.word.size() == word.size() && k.word.front() == first &&
        text::EqualsIgnoringAsciiCase(k.word, word))
      return k.keyword;
  return Keyword::kNone;
}

// The value of a number token when binding it means the same: a decimal integer that
// fits 64 bits, or a decimal fraction. Hexadecimal and oversized numbers stay literal.
std::optional<Literal> NumberValue(std::string_view text) {
  if (text.find_first_of("xX") != std::string_view::npos) return std::nullopt;
  const char* b = text.data();
  const char* e = b + text.size();
  if (text.find_first_of(".eE") == std::string_view::npos) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(b, e, v);
    if (ec == std::errc() && end == e) return Literal(v);
  } else if (text.find_first_of("eE") == std::string_view::npos &&
             std::count_if(b, e, [](char c) { return IsDigit(c); }) <= 15) {
    // Up to 15 digits every parser reads the same double; longer fractions travel as
    // text (IsLongDecimal).
    double v = 0;
    auto [end, ec] = std::from_chars(b, e, v);
    if (ec == std::errc() && end == e) return Literal(v);
  }
  return std::nullopt;
}

// A fraction in plain notation with more digits than a double holds (money and decimals
// at their full size): SQLite would parse it into a double and lose its last digits, so
// it goes to SQLite as text, which a money or decimal column stores exactly and which
// compares, computes and converts as the number it spells.
bool IsLongDecimal(std::string_view text) {
  return text.find('.') != std::string_view::npos &&
         text.find_first_not_of("0123456789.") == std::string_view::npos &&
         std::count_if(text.begin(), text.end(), [](char c) { return IsDigit(c); }) > 15;
}

// True when a '-' that follows `previous` (the last significant token) is a sign, not
// a subtraction: after an operator, an opening parenthesis, a comma or a keyword.
bool IsSignPosition(const Token* previous) {
  if (!previous) return true;
  if (previous->kind == TokenKind::kOther) return !IsPunct(*previous, ')');
  if (previous->kind != TokenKind::kWord) return false;
  static constexpr std::string_view kBeforeOperand[] = {
      "SELECT", "VALUES", "WHERE", "AND", "OR",   "NOT",     "WHEN", "THEN",
      "ELSE",   "CASE",   "IN",    "IS",  "LIKE", "BETWEEN", "SET",  "RETURN"};
  for (std::string_view word : kBeforeOperand)
    if (text::EqualsIgnoringAsciiCase(previous->text, word)) return true;
  return false;
}

// A statement's text as lifted: `text` (with '?' for each lifted literal), and the
// values with their kinds and places.
struct Lifted {
  std::string text;
  std::vector<Literal> values;
  std::vector<size_t> offsets;
  std::string kinds;
};

// How a statement's literals are written out: `lift` lifts them; `plain_strings` writes
// N'...' as '...' (as SQLite reads it) and `quoted_fractions` an unlifted long fraction as
// its quoted text; otherwise the text stays as written.
struct LiftOptions {
  bool lift = true;
  bool plain_strings = false;
  bool quoted_fractions = false;
};

// Appends statement `tokens` (beginning at byte `base` of `whole`) to `out`, lifted as
// `options` say. Returns false, with `out` as it was, when the statement may not be
// lifted (a CAST or RAISE, too many values): the caller writes it again unlifted.
bool LiftStatement(std::string_view whole, const Token* tokens, size_t count, LiftOptions options,
                   Lifted& out) {
  // kInSelectList: inside parentheses of a select list, where a literal is part of the
  // text that names the column, whatever clause a subquery there is in.
  enum class Clause { kOther, kSelectList, kInSelectList, kOrderBy };
  const size_t text_before = out.text.size(), values_before = out.values.size();
  auto undo = [&] {
    out.text.resize(text_before);
    out.values.resize(values_before);
    out.offsets.resize(values_before);
    out.kinds.resize(values_before);
    return false;
  };
  const bool lift = options.lift;
  std::vector<Clause> clauses{Clause::kOther};
  bool after_as = false;
  // The text goes out in runs: the tokens that stay as written are copied together,
  // up to the next token that changes.
  size_t copied = count ? static_cast<size_t>(tokens[0].text.data() - whole.data()) : 0;
  auto replace = [&](size_t begin, size_t end, std::string_view with) {
    out.text.append(whole.substr(copied, begin - copied));
    out.text.append(with);
    copied = end;
  };
  auto add = [&](Literal value, size_t offset, char kind) {
    out.values.push_back(std::move(value));
    out.offsets.push_back(offset);
    out.kinds += kind;
  };
  const Token* previous = nullptr;     // the last significant token
  size_t sign_at = std::string::npos;  // offset of the '-' just before, when it is a sign
  for (size_t i = 0; i < count; ++i) {
    const Token& t = tokens[i];
    const size_t begin = static_cast<size_t>(t.text.data() - whole.data());
    const size_t end = begin + t.text.size();
    Keyword keyword = t.kind == TokenKind::kWord ? KeywordOf(t.text) : Keyword::kNone;
    // A type inside CAST, a message inside RAISE: literals that must stay as written.
    if (lift && (keyword == Keyword::kCast || keyword == Keyword::kRaise)) return undo();
    bool value_place = !after_as && clauses.back() == Clause::kOther;
    // A long fraction travels as text (IsLongDecimal), its sign with it: the negation
    // of a text would turn it into a double again.
    bool long_decimal = value_place && t.kind == TokenKind::kNumber && IsLongDecimal(t.text) &&
                        (lift || options.quoted_fractions);
    if (long_decimal) {
      bool negative = sign_at != std::string::npos;
      std::string signed_text = (negative ? "-" : "") + std::string(t.text);
      size_t from = negative ? sign_at : begin;
      if (lift) {
        replace(from, end, "?");
        add(std::move(signed_text), from, 'd');
      } else {
        replace(from, end, "'" + signed_text + "'");
      }
    } else if (lift && value_place && t.kind == TokenKind::kString) {
      replace(begin, end, "?");
      add(StringValue(t), begin, t.text.front() == '\'' ? 's' : 'n');
    } else if (lift && value_place && t.kind == TokenKind::kNumber) {
      if (auto value = NumberValue(t.text)) {
        replace(begin, end, "?");
        char kind = std::holds_alternative<int64_t>(*value) ? 'i' : 'f';
        add(std::move(*value), begin, kind);
      }
    } else if (options.plain_strings && t.kind == TokenKind::kString && t.text.front() != '\'') {
      replace(begin, end, t.text.substr(1));  // N'...' is '...'
    }
    sign_at = IsPunct(t, '-') && IsSignPosition(previous) ? begin : std::string::npos;
    if (!IsSignificant(t)) continue;
    previous = &t;
    after_as = keyword == Keyword::kAs;
    bool in_select_list =
        clauses.back() == Clause::kSelectList || clauses.back() == Clause::kInSelectList;
    if (IsPunct(t, '(')) {
      clauses.push_back(in_select_list ? Clause::kInSelectList : Clause::kOther);
    } else if (IsPunct(t, ')')) {
      if (clauses.size() > 1) clauses.pop_back();
    } else if (clauses.back() == Clause::kInSelectList) {
      // stays until its parenthesis closes
    } else if (keyword == Keyword::kSelect) {
      clauses.back() = Clause::kSelectList;
    } else if (keyword == Keyword::kOrderOrGroup) {
      clauses.back() = Clause::kOrderBy;
    } else if (keyword == Keyword::kEndsList) {
      clauses.back() = Clause::kOther;
    }
  }
  if (count) {
    const Token& last = tokens[count - 1];
    size_t end = static_cast<size_t>(last.text.data() - whole.data()) + last.text.size();
    out.text.append(whole.substr(copied, end - copied));
  }
  if (out.values.size() - values_before > kMaxLiftedValues) return undo();
  return true;
}

// True when a statement beginning with the word `verb` is a query or data change, whose
// literals may be lifted.
bool IsLiftable(std::string_view verb, bool guards) {
  for (std::string_view v : {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH", "REPLACE"})
    if (text::EqualsIgnoringAsciiCase(verb, v)) return true;
  return guards && text::EqualsIgnoringAsciiCase(verb, "IF");
}

// The first significant token of tokens[from, to), or nullptr.
const Token* FirstSignificant(const std::vector<Token>& tokens, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (IsSignificant(tokens[i])) return &tokens[i];
  return nullptr;
}

}  // namespace

void MakeShapeKey(std::string_view text, bool lift, ShapeKey& out) {
  out.values.clear();
  out.offsets.clear();
  if (!lift) {
    out.key.assign(text);
    return;
  }
  thread_local Lifted lifted;
  lifted.text.clear();
  lifted.values.clear();
  lifted.offsets.clear();
  lifted.kinds.clear();
  std::vector<Token> tokens = Tokenize(text, Brackets::kDoubledClose);
  // Statement by statement, each ended by a ';' outside parentheses; what lies between
  // them (the ';' itself) is copied as it is.
  size_t start = 0, depth = 0;
  auto statement = [&](size_t end) {
    const Token* first = FirstSignificant(tokens, start, end);
    bool liftable =
        first && first->kind == TokenKind::kWord && IsLiftable(first->text, /*guards=*/true);
    if (!liftable || !LiftStatement(text, tokens.data() + start, end - start, {}, lifted))
      LiftStatement(text, tokens.data() + start, end - start, {false}, lifted);
  };
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (IsPunct(tokens[i], '(')) ++depth;
    if (IsPunct(tokens[i], ')') && depth > 0) --depth;
    if (depth == 0 && IsPunct(tokens[i], ';')) {
      statement(i);
      lifted.text += ';';
      start = i + 1;
    }
  }
  statement(tokens.size());
  out.key.swap(lifted.text);
  if (!lifted.values.empty()) {
    out.key += '\x1f';
    out.key += lifted.kinds;
  }
  out.values.swap(lifted.values);
  out.offsets.swap(lifted.offsets);
}

Parameterized Parameterize(std::string_view statement, bool lift) {
  Parameterized out;
  out.cacheable = IsLiftable(FirstWord(statement), /*guards=*/false);
  std::vector<Token> tokens = Tokenize(statement);
  Lifted lifted;
  if (!out.cacheable || !lift ||
      !LiftStatement(statement, tokens.data(), tokens.size(), {true, true, true}, lifted))
    LiftStatement(statement, tokens.data(), tokens.size(), {false, true, out.cacheable}, lifted);
  out.text = std::move(lifted.text);
  out.values = std::move(lifted.values);
  return out;
}

}  // namespace impexp::ado::sqlite
