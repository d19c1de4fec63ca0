// Simple parameterization: literals lifted out of a statement so that one prepared
// statement serves every text that differs only in its values.
#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/ado/sqlite/tsql_rewrite.h"
#include "platform/text/strings.h"

namespace impexp::ado::sqlite {

namespace {

// SQLite's limit on the number of bound values of one statement is 32766.
constexpr size_t kMaxLiftedValues = 30000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

namespace {

// The words that move Parameterize from one clause to another.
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

}  // namespace

Parameterized Parameterize(std::string_view statement, bool lift) {
  // kInSelectList: inside parentheses of a select list, where a literal is part of the
  // text that names the column, whatever clause a subquery there is in.
  enum class Clause { kOther, kSelectList, kInSelectList, kOrderBy };
  Parameterized out;
  std::string_view verb = FirstWord(statement);
  for (std::string_view v : {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH", "REPLACE"})
    if (text::EqualsIgnoringAsciiCase(verb, v)) out.cacheable = true;
  lift = lift && out.cacheable;

  std::vector<Clause> clauses{Clause::kOther};
  bool after_as = false;
  out.text.reserve(statement.size());
  // The text goes out in runs: the tokens that stay as written are copied together,
  // up to the next token that changes.
  size_t copied = 0;  // offset in `statement` up to which out.text holds it
  auto replace = [&](size_t begin, size_t end, std::string_view with) {
    out.text.append(statement.substr(copied, begin - copied));
    out.text.append(with);
    copied = end;
  };
  std::vector<Token> tokens = Tokenize(statement);
  const Token* previous = nullptr;     // the last significant token
  size_t sign_at = std::string::npos;  // offset of the '-' just before, when it is a sign
  for (const Token& t : tokens) {
    const size_t begin = static_cast<size_t>(t.text.data() - statement.data());
    const size_t end = begin + t.text.size();
    Keyword keyword = t.kind == TokenKind::kWord ? KeywordOf(t.text) : Keyword::kNone;
    // A type inside CAST, a message inside RAISE: literals that must stay as written.
    if (lift && (keyword == Keyword::kCast || keyword == Keyword::kRaise))
      return Parameterize(statement, false);
    bool value_place = !after_as && clauses.back() == Clause::kOther;
    // A long fraction travels as text (IsLongDecimal), its sign with it: the negation
    // of a text would turn it into a double again.
    bool long_decimal =
        out.cacheable && value_place && t.kind == TokenKind::kNumber && IsLongDecimal(t.text);
    if (long_decimal) {
      bool negative = sign_at != std::string::npos;
      std::string signed_text = (negative ? "-" : "") + std::string(t.text);
      size_t from = negative ? sign_at : begin;
      if (lift) {
        replace(from, end, "?");
        out.values.emplace_back(std::move(signed_text));
      } else {
        replace(from, end, "'" + signed_text + "'");
      }
    } else if (lift && value_place && t.kind == TokenKind::kString) {
      replace(begin, end, "?");
      out.values.emplace_back(StringValue(t));
    } else if (lift && value_place && t.kind == TokenKind::kNumber) {
      if (auto value = NumberValue(t.text)) {
        replace(begin, end, "?");
        out.values.push_back(std::move(*value));
      }
    } else if (t.kind == TokenKind::kString && t.text.front() != '\'') {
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
  out.text.append(statement.substr(copied));
  if (out.values.size() > kMaxLiftedValues) return Parameterize(statement, false);
  return out;
}

}  // namespace impexp::ado::sqlite
