// The T-SQL lexer and the statement cache's key on any text. Oracles: the tokens rebuild
// the input exactly; a closed string's value quotes back to its literal; a parameterized
// statement has one '?' more than the text it came from for each lifted value; the shape
// key lifts values at increasing places inside the text, each with its kind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ado/sqlite/shape_key.h"
#include "platform/ado/tsql_lexer.h"
#include "platform/text/strings.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace impexp::ado;
  std::string_view sql(reinterpret_cast<const char*>(data), size);
  std::string rebuilt;
  for (const Token& t : Tokenize(sql)) {
    if (t.text.empty()) impexp::fuzz::Finding("an empty token", sql);
    rebuilt += t.text;
    // A closed string's value, quoted again, is the literal as written.
    if (t.kind == TokenKind::kString && t.closed) {
      std::string_view literal = t.text.front() == '\'' ? t.text : t.text.substr(1);
      if (impexp::text::QuoteDoubled(StringValue(t), '\'') != literal)
        impexp::fuzz::Finding("a string value that does not quote back to its literal", sql);
    }
  }
  if (rebuilt != sql) impexp::fuzz::Finding("the tokens do not rebuild the input", sql);
  rebuilt.clear();
  for (const Token& t : Tokenize(sql, Brackets::kDoubledClose)) rebuilt += t.text;
  if (rebuilt != sql) impexp::fuzz::Finding("T-SQL's tokens do not rebuild the input", sql);

  sqlite::Parameterized p = sqlite::Parameterize(sql);
  sqlite::Parameterized plain = sqlite::Parameterize(sql, false);
  if (!plain.values.empty()) impexp::fuzz::Finding("values lifted without lifting", sql);
  size_t marks = 0, plain_marks = 0;
  for (const Token& t : Tokenize(p.text)) marks += t.text == "?";
  for (const Token& t : Tokenize(plain.text)) plain_marks += t.text == "?";
  if (marks != plain_marks + p.values.size())
    impexp::fuzz::Finding("a lifted value without its '?'", sql);
  // The shape key lifts values at increasing places inside the text, one kind letter each.
  sqlite::ShapeKey key;
  sqlite::MakeShapeKey(sql, true, key);
  for (size_t i = 0; i < key.offsets.size(); ++i)
    if (key.offsets[i] >= sql.size() || (i > 0 && key.offsets[i] <= key.offsets[i - 1]))
      impexp::fuzz::Finding("a lifted value's place out of order or past the text", sql);
  if (key.values.size() != key.offsets.size() ||
      (!key.values.empty() && key.key.size() < key.values.size() + 1))
    impexp::fuzz::Finding("a lifted value without its place or kind", sql);

  return 0;
}
