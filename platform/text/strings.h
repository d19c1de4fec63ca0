#pragma once
// Byte-wise text helpers for the ASCII parts of SQL, keys and connection strings: trimming
// blanks, folding letter case and quoting names and literals. A byte outside ASCII (every
// byte of a multi-byte UTF-8 sequence) is never a blank or a letter and is never changed.
#include <array>
#include <cstddef>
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

// `s` with a-z as capitals, on the stack when it fits (names and keys do): for looking a
// name up in a table of folded names without allocating a copy.
class AsciiUpperView {
 public:
  explicit AsciiUpperView(std::string_view s);
  AsciiUpperView(const AsciiUpperView&) = delete;
  AsciiUpperView& operator=(const AsciiUpperView&) = delete;
  std::string_view view() const { return view_; }

 private:
  std::array<char, 64> buffer_;
  std::string spill_;
  std::string_view view_;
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
