#include "platform/ado/connection_string.h"

#include <algorithm>

#include "impexp/tovan_dictionary.h"
#include "platform/text/strings.h"

namespace impexp::ado {

namespace {

constexpr char kHidden[] = "***";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads an enclosed value that opens at text[pos]; returns the index just past its
// closing character (text.size() when it never closes) and appends the value to `value`.
size_t ReadEnclosed(std::string_view text, size_t pos, std::string& value, bool& closed) {
  char close = text[pos] == '{' ? '}' : text[pos];
  for (++pos; pos < text.size(); ++pos) {
    if (text[pos] == close) {
      if (pos + 1 < text.size() && text[pos + 1] == close) {
        value += close;
        ++pos;
        continue;
      }
      closed = true;
      return pos + 1;
    }
    value += text[pos];
  }
  closed = false;
  return text.size();
}

// "***" that stands where a value was hidden (ending the value: a delimiter follows, or
// the ":" or "," with which a message goes on after a masked string), so that a second
// pass leaves it and what follows it alone.
bool IsHiddenAlready(std::string_view text, size_t start) {
  if (text.substr(start, 3) != kHidden) return false;
  return start + 3 == text.size() ||
         std::string_view(";}) \t\n'\":,").find(text[start + 3]) != std::string_view::npos;
}

}  // namespace

std::vector<ConnectionStringPiece> TokenizeConnectionString(std::string_view text,
                                                            ConnectionQuoting quoting) {
  std::vector<ConnectionStringPiece> pieces;
  size_t pos = 0;
  while (pos < text.size()) {
    ConnectionStringPiece piece;
    size_t eq = text.find('=', pos);
    size_t semi = text.find(';', pos);
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      size_t end = semi == std::string_view::npos ? text.size() : semi;
      piece.raw_key = text.substr(pos, end - pos);
      piece.key = std::string(text::TrimBlanks(piece.raw_key));
      pieces.push_back(std::move(piece));
      pos = end + 1;
      continue;
    }
    piece.has_equals = true;
    piece.raw_key = text.substr(pos, eq - pos);
    piece.key = std::string(text::TrimBlanks(piece.raw_key));
    size_t value_begin = eq + 1;
    size_t start = value_begin;
    while (start < text.size() && IsBlank(text[start])) ++start;
    char open = start < text.size() ? text[start] : '\0';
    bool enclosed =
        open == '{' || (quoting == ConnectionQuoting::kOleDb && (open == '"' || open == '\''));
    size_t end;
    if (enclosed) {
      piece.quote = open;
      bool closed = false;
      size_t after = ReadEnclosed(text, start, piece.value, closed);
      size_t next = text.find(';', after);
      end = next == std::string_view::npos ? text.size() : next;
      piece.readable = closed && text::TrimBlanks(text.substr(after, end - after)).empty();
    } else {
      size_t next = text.find(';', value_begin);
      end = next == std::string_view::npos ? text.size() : next;
      piece.value = std::string(text::TrimBlanks(text.substr(value_begin, end - value_begin)));
    }
    piece.raw_value = text.substr(value_begin, end - value_begin);
    pieces.push_back(std::move(piece));
    pos = end + 1;
  }
  return pieces;
}

std::vector<ConnectionStringPair> ParseConnectionString(std::string_view text) {
  std::vector<ConnectionStringPair> pairs;
  for (ConnectionStringPiece& piece : TokenizeConnectionString(text, ConnectionQuoting::kOdbc))
    if (piece.has_equals && !piece.key.empty())
      pairs.push_back({std::move(piece.key), std::move(piece.value)});
  return pairs;
}

std::optional<std::string> FindConnectionValue(const std::vector<ConnectionStringPair>& pairs,
                                               std::string_view key) {
  std::string folded = tovan::FoldCase(key);
  for (const auto& p : pairs)
    if (tovan::FoldCase(p.key) == folded) return p.value;
  return std::nullopt;
}

bool IsEmbeddedConnectionString(std::string_view text) {
  auto driver = FindConnectionValue(ParseConnectionString(text), "Driver");
  return driver && tovan::FoldCase(*driver) == "SQLITE";
}

bool IsSecretKey(std::string_view key) {
  std::string folded = tovan::FoldCase(key);
  for (std::string_view part : {"PWD", "PASS", "SECRET", "TOKEN", "KEY"})
    if (folded.find(part) != std::string::npos) return true;
  return false;
}

std::string RedactConnectionString(std::string_view text) {
  // Read with both forms' quotes at once: a value that either form would read as one
  // is hidden whole.
  std::vector<ConnectionStringPiece> pieces =
      TokenizeConnectionString(text, ConnectionQuoting::kOleDb);
  bool readable = std::all_of(pieces.begin(), pieces.end(),
                              [](const ConnectionStringPiece& p) { return p.readable; });
  if (!readable) {
    const ConnectionStringPiece& first = pieces.front();
    if (!first.has_equals || IsSecretKey(first.key)) return "*** (not shown: it cannot be read)";
    return std::string(first.raw_key) + "=*** (the rest is not shown: it cannot be read)";
  }
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const ConnectionStringPiece& p = pieces[i];
    if (i > 0) out += ';';
    if (!p.has_equals) {
      out += text::TrimBlanks(p.raw_key).empty() ? std::string(p.raw_key) : std::string(kHidden);
    } else if (IsSecretKey(p.key)) {
      out += std::string(p.raw_key) + "=" + kHidden;
    } else if (p.quote != '\0' && p.value.find('=') != std::string::npos) {
      // An enclosed value may itself be a connection string (ConnectString={...}).
      std::string inner = RedactConnectionString(p.value);
      if (inner == p.value) {
        out += std::string(p.raw_key) + "=" + std::string(p.raw_value);
      } else {
        char close = p.quote == '{' ? '}' : p.quote;
        out += std::string(p.raw_key) + "=" + p.quote + inner + close;
      }
    } else {
      out += std::string(p.raw_key) + "=" + std::string(p.raw_value);
    }
  }
  if (!text.empty() && text.back() == ';') out += ';';
  // Whatever still reads as "secret=..." inside a value (a missing ';') goes as well.
  return RedactMessage(out);
}

namespace {

bool IsKeyChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ' ' || c == '\t' || c == '-';
}

// Where the key before the '=' at `eq` begins: the name-like run ("PWD", "User
// Password"), or a name in quotes ("\"PWD\"", "'pwd'") with blanks around it.
size_t KeyBegin(std::string_view text, size_t eq) {
  size_t end = eq;
  while (end > 0 && IsBlank(text[end - 1])) --end;
  if (end >= 2 && (text[end - 1] == '"' || text[end - 1] == '\'')) {
    size_t open = text.rfind(text[end - 1], end - 2);
    if (open != std::string_view::npos) return open;
  }
  size_t begin = eq;
  while (begin > 0 && IsKeyChar(text[begin - 1])) --begin;
  return begin;
}

// How many braced values (a '{' right after a key's '=') are open at `pos`: a bare value
// inside one ends at the brace that closes it (ConnectString={...;PWD=p}), "}}" standing
// for a "}" of the value. Braces elsewhere in a message do not count.
int OpenBraces(std::string_view text, size_t pos) {
  int open = 0;
  for (size_t i = 0; i < pos; ++i) {
    if (text[i] == '{') {
      size_t before = i;
      while (before > 0 && IsBlank(text[before - 1])) --before;
      if (before > 0 && text[before - 1] == '=') ++open;
    }
    if (text[i] == '}' && open > 0) --open;
  }
  return open;
}

// The end of a bare value that starts at `start`: the next ';' or line end, or the brace
// that closes the braces around it; the end of the text when none comes.
size_t BareValueEnd(std::string_view text, size_t start, bool in_braces) {
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] == ';' || text[i] == '\n') return i;
    if (in_braces && text[i] == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') {
        ++i;
        continue;
      }
      return i;
    }
  }
  return text.size();
}

}  // namespace

std::string RedactMessage(std::string_view text) {
  std::string out;
  size_t copied = 0;
  for (size_t eq = text.find('='); eq != std::string_view::npos; eq = text.find('=', eq + 1)) {
    size_t key_begin = KeyBegin(text, eq);
    if (key_begin < copied || !IsSecretKey(text.substr(key_begin, eq - key_begin))) continue;
    size_t start = eq + 1;
    while (start < text.size() && IsBlank(text[start])) ++start;
    size_t end;
    if (IsHiddenAlready(text, start)) {
      end = start + 3;
    } else if (start < text.size() &&
               (text[start] == '{' || text[start] == '"' || text[start] == '\'')) {
      std::string ignored;
      bool closed = false;
      end = ReadEnclosed(text, start, ignored, closed);
      // Anything but a separator right after the closing quote means the quote did not
      // close the value as a driver would read it ("PWD='a;x='secret'"): the text
      // cannot be read with certainty from here on, so none of the rest is shown.
      size_t next = end;
      while (next < text.size() && IsBlank(text[next])) ++next;
      if (next < text.size() && text[next] != ';' && text[next] != '\n' &&
          !(text[next] == '}' && OpenBraces(text, key_begin) > 0))
        end = text.size();
    } else {
      end = BareValueEnd(text, start, OpenBraces(text, key_begin) > 0);
    }
    out.append(text.substr(copied, start - copied));
    out += kHidden;
    copied = end;
    if (end == text.size()) break;
    eq = end - 1;
  }
  out.append(text.substr(std::min(copied, text.size())));
  return out;
}

}  // namespace impexp::ado
