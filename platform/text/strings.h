#pragma once
// Byte-wise text helpers for the ASCII parts of SQL, keys and connection strings: trimming
// blanks, folding letter case and quoting names and literals. A byte outside ASCII (every
// byte of a multi-byte UTF-8 sequence) is never a blank or a letter and is never changed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace impexp::text {

// `s` without the spaces (' ' only) at either end.
std::string_view TrimSpaces(std::string_view s);
// `s` without the spaces (' ' only) at its end, as T-SQL compares text.
std::string_view TrimTrailingSpaces(std::string_view s);
// `s` without the spaces and tabs at either end.
std::string_view TrimBlanks(std::string_view s);
// `s` without ASCII white space (space, \t, \n, \v, \f, \r) at either end.
std::string_view TrimWhitespace(std::string_view s);

// `c` as a capital if it is one of a-z; any other byte unchanged.
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
// `c` as a small letter if it is one of A-Z; any other byte unchanged.
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// A copy of `s` with a-z as capitals / A-Z as small letters.
std::string AsciiUpper(std::string_view s);
std::string AsciiLower(std::string_view s);
// Whether `a` and `b` are the same once their ASCII letters are folded. Inline: names
// and keywords are compared this way on every statement and look-up.
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

// FNV-1a over `s` with a-z as capitals: texts that differ only by letter case hash alike.
uint32_t HashIgnoringAsciiCase(std::string_view s);

// Hash and key equality for an unordered map keyed by names that compare without regard
// to case; both transparent, so that the map can be searched with a std::string_view.
struct IgnoringAsciiCaseHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return HashIgnoringAsciiCase(s); }
};
struct IgnoringAsciiCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    return EqualsIgnoringAsciiCase(a, b);
  }
};

// Hashes a std::string and a std::string_view alike, so that an unordered map keyed by
// strings can be searched with a view (with std::equal_to<> as its key equality).
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// `s` with every `quote` written twice: the inside of a quoted SQL text or name.
std::string Doubled(std::string_view s, char quote);
// `s` between two `quote`s, every `quote` inside doubled: "name" for an SQL name (the default),
// 'text' for an SQL text, "field" for a CSV field.
std::string QuoteDoubled(std::string_view s, char quote = '"');

}  // namespace impexp::text
