// Which parameters of a parameterized statement a column takes as they are: the place
// where a bound value can be put in the column's stored form before the statement runs.
#include "platform/ado/sqlite/tsql_rewrite.h"

namespace impexp::ado::sqlite {

namespace {

// A table or column name token without its quotes; "" for a token that names nothing.
std::string NameOf(const Token& t) {
  if (t.kind == TokenKind::kWord) return t.text.front() == '@' ? "" : std::string(t.text);
  if (t.kind != TokenKind::kQuotedName || !t.closed || t.text.size() < 2) return "";
  std::string_view inner = t.text.substr(1, t.text.size() - 2);
  if (t.text.front() == '[') return std::string(inner);
  std::string name;
  for (size_t i = 0; i < inner.size(); ++i) {
    name += inner[i];
    if (inner[i] == t.text.front()) ++i;  // a doubled quote stands for one
  }
  return name;
}

bool IsMark(const Token& t) { return IsPunct(t, '?'); }

// True when every parameter of the text is a bare '?', so that the n-th mark is
// parameter n: a numbered (?3) or named (:a, @a, $a) parameter would change the count.
bool OnlyBareMarks(const std::vector<Token>& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (IsPunct(t[i], ':') || IsPunct(t[i], '$') ||
        (t[i].kind == TokenKind::kWord && t[i].text.front() == '@'))
      return false;
    if (IsMark(t[i]) && i + 1 < t.size() && t[i + 1].kind == TokenKind::kNumber &&
        t[i + 1].text.data() == t[i].text.data() + 1)
      return false;
  }
  return true;
}

// INSERT [INTO] t (c1, ..., cn) VALUES (e1, ..., en): each ei that is a mark.
std::optional<AssignedParameters> FromInsert(const std::vector<Token>& t) {
  size_t i = 1;
  if (i < t.size() && IsWord(t[i], "INTO")) ++i;
  if (i >= t.size()) return std::nullopt;
  AssignedParameters out;
  out.table = NameOf(t[i++]);
  if (out.table.empty() || i >= t.size() || !IsPunct(t[i++], '(')) return std::nullopt;
  std::vector<std::string> columns;
  for (; i < t.size(); i += 2) {
    columns.push_back(NameOf(t[i]));
    if (columns.back().empty() || i + 1 >= t.size()) return std::nullopt;
    if (IsPunct(t[i + 1], ')')) break;
    if (!IsPunct(t[i + 1], ',')) return std::nullopt;
  }
  i += 2;
  if (i + 1 >= t.size() || !IsWord(t[i], "VALUES") || !IsPunct(t[i + 1], '(')) return std::nullopt;
  // One value per column up to the closing parenthesis, which ends the statement; a
  // value that is the mark alone goes to its column.
  int mark = 0, depth = 0;
  size_t column = 0, value = i + 2;
  for (i = value; i < t.size(); ++i) {
    if (IsPunct(t[i], '(')) ++depth;
    bool closes = IsPunct(t[i], ')') && depth-- == 0;
    if (IsMark(t[i])) ++mark;
    if (!closes && !(depth == 0 && IsPunct(t[i], ','))) continue;
    if (column >= columns.size()) return std::nullopt;
    if (i == value + 1 && IsMark(t[value])) out.columns.emplace_back(mark, columns[column]);
    ++column;
    value = i + 1;
    if (closes) break;
  }
  if (column != columns.size() || i + 1 != t.size()) return std::nullopt;
  return out;
}

// UPDATE t SET c1 = e1, ... [FROM ...] [WHERE ...]: each "c = ?" whose value is the mark
// alone. The marks of the other values and clauses are counted, not assigned.
std::optional<AssignedParameters> FromUpdate(const std::vector<Token>& t) {
  if (t.size() < 3 || !IsWord(t[2], "SET")) return std::nullopt;
  AssignedParameters out;
  out.table = NameOf(t[1]);
  if (out.table.empty()) return std::nullopt;
  int mark = 0, depth = 0;
  bool in_set = true;
  size_t item = 3;  // where the current assignment of the SET list begins
  for (size_t i = 3; i < t.size(); ++i) {
    if (IsPunct(t[i], '(')) ++depth;
    if (IsPunct(t[i], ')')) --depth;
    if (in_set && depth == 0 && (IsWord(t[i], "FROM") || IsWord(t[i], "WHERE"))) in_set = false;
    if (!IsMark(t[i])) {
      if (in_set && depth == 0 && IsPunct(t[i], ',')) item = i + 1;
      continue;
    }
    ++mark;
    bool alone = i == item + 2 && IsPunct(t[item + 1], '=') &&
                 (i + 1 == t.size() || IsPunct(t[i + 1], ',') || IsWord(t[i + 1], "FROM") ||
                  IsWord(t[i + 1], "WHERE"));
    if (in_set && depth == 0 && alone && !NameOf(t[item]).empty())
      out.columns.emplace_back(mark, NameOf(t[item]));
  }
  return out;
}

}  // namespace

std::optional<AssignedParameters> FindAssignedParameters(std::string_view statement) {
  std::vector<Token> t = SignificantTokens(statement);
  if (t.empty() || !OnlyBareMarks(t)) return std::nullopt;
  if (IsWord(t[0], "INSERT")) return FromInsert(t);
  if (IsWord(t[0], "UPDATE")) return FromUpdate(t);
  return std::nullopt;
}

}  // namespace impexp::ado::sqlite
