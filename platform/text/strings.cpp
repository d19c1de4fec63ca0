#include "platform/text/strings.h"

#include <algorithm>

namespace impexp::text {

namespace {

// Plain loops over a predicate: T-SQL's text comparison trims both sides on every call.
template <typename IsBlank>
std::string_view TrimEndIf(std::string_view s, IsBlank blank) {
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

template <typename IsBlank>
std::string_view TrimIf(std::string_view s, IsBlank blank) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  return TrimEndIf(s, blank);
}

bool IsSpace(char c) { return c == ' '; }
bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
// ' ' and \t \n \v \f \r, which are 9 to 13.
bool IsWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void AppendDoubled(std::string& out, std::string_view s, char quote) {
  for (char c : s) {
    out += c;
    if (c == quote) out += quote;
  }
}

}  // namespace

std::string_view TrimSpaces(std::string_view s) { return TrimIf(s, IsSpace); }

std::string_view TrimTrailingSpaces(std::string_view s) { return TrimEndIf(s, IsSpace); }

std::string_view TrimBlanks(std::string_view s) { return TrimIf(s, IsSpaceOrTab); }

std::string_view TrimWhitespace(std::string_view s) { return TrimIf(s, IsWhitespace); }

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

uint32_t HashIgnoringAsciiCase(std::string_view s) {
  uint32_t hash = 2166136261u;
  for (char c : s) {
    hash ^= static_cast<unsigned char>(AsciiUpper(c));
    hash *= 16777619u;
  }
  return hash;
}

std::string Doubled(std::string_view s, char quote) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendDoubled(out, s, quote);
  return out;
}

std::string QuoteDoubled(std::string_view s, char quote) {
  std::string out;
  out.reserve(s.size() + 4);
  out += quote;
  AppendDoubled(out, s, quote);
  out += quote;
  return out;
}

}  // namespace impexp::text
