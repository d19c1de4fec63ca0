#include "platform/ado/sqlite/tsql_rewrite.h"

namespace impexp::ado::sqlite {

std::vector<std::string_view> SplitBatch(std::string_view sql) {
  std::vector<std::string_view> pieces;
  if (sql.find(';') == std::string_view::npos) {  // one statement, the common case
    if (SkipBlanksAndComments(sql) != std::string_view::npos) pieces.push_back(sql);
    return pieces;
  }
  std::vector<Token> tokens = Tokenize(sql);
  // Blocks (BEGIN ... END of a trigger or a T-SQL block, CASE ... END) hold their own
  // semicolons; BEGIN [TRAN | TRANSACTION | DEFERRED | ...] opens no block.
  auto opens_block = [&](size_t i) {
    if (IsWord(tokens[i], "CASE")) return true;
    if (!IsWord(tokens[i], "BEGIN")) return false;
    for (size_t j = i + 1; j < tokens.size(); ++j) {
      if (!IsSignificant(tokens[j])) continue;
      for (std::string_view w : {"TRAN", "TRANSACTION", "DEFERRED", "IMMEDIATE", "EXCLUSIVE"})
        if (IsWord(tokens[j], w)) return false;
      return !IsPunct(tokens[j], ';');
    }
    return false;
  };
  size_t start = 0, offset = 0;
  int depth = 0;
  bool meaningful = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (IsPunct(t, ';') && depth == 0) {
      if (meaningful) pieces.push_back(sql.substr(start, offset - start));
      start = offset + 1;
      meaningful = false;
    } else if (IsSignificant(t)) {
      meaningful = true;
      if (opens_block(i)) ++depth;
      if (IsWord(t, "END") && depth > 0) --depth;
    }
    offset += t.text.size();
  }
  if (meaningful) pieces.push_back(sql.substr(start));
  return pieces;
}

}  // namespace impexp::ado::sqlite
