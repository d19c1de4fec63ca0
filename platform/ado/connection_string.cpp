#include "platform/ado/connection_string.h"

#include "platform/tovan/dictionary.h"

namespace impexp::ado {

namespace {
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsSecretKey(std::string_view key) {
  std::string folded = tovan::FoldCase(Trim(key));
  return folded == "PWD" || folded.find("PASSWORD") != std::string::npos ||
         folded.find("SECRET") != std::string::npos;
}
}  // namespace

std::vector<ConnectionStringPair> ParseConnectionString(std::string_view text) {
  std::vector<ConnectionStringPair> pairs;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eq = text.find('=', pos);
    size_t semi = text.find(';', pos);
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      // A piece without "=": skip it.
      if (semi == std::string_view::npos) break;
      pos = semi + 1;
      continue;
    }
    ConnectionStringPair pair;
    pair.key = std::string(Trim(text.substr(pos, eq - pos)));
    pos = eq + 1;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos < text.size() && text[pos] == '{') {
      ++pos;
      std::string value;
      while (pos < text.size()) {
        if (text[pos] == '}') {
          if (pos + 1 < text.size() && text[pos + 1] == '}') {
            value += '}';
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        value += text[pos++];
      }
      pair.value = std::move(value);
      size_t next = text.find(';', pos);
      pos = next == std::string_view::npos ? text.size() : next + 1;
    } else {
      size_t next = text.find(';', pos);
      size_t end = next == std::string_view::npos ? text.size() : next;
      pair.value = std::string(Trim(text.substr(pos, end - pos)));
      pos = next == std::string_view::npos ? text.size() : next + 1;
    }
    if (!pair.key.empty()) pairs.push_back(std::move(pair));
  }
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

std::string RedactConnectionString(std::string_view text) {
  // Works on the raw text so that everything but the secret values stays as written.
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eq = text.find('=', pos);
    size_t semi = text.find(';', pos);
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      size_t end = semi == std::string_view::npos ? text.size() : semi + 1;
      out.append(text.substr(pos, end - pos));
      pos = end;
      continue;
    }
    std::string_view key = text.substr(pos, eq - pos);
    out.append(text.substr(pos, eq - pos + 1));
    pos = eq + 1;
    size_t value_start = pos;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    size_t end;
    bool braced = pos < text.size() && text[pos] == '{';
    bool quoted = pos < text.size() && (text[pos] == '"' || text[pos] == '\'');
    size_t close = pos;
    if (quoted) {
      // An OLE DB value in quotes (the quote doubled inside) may hold ";".
      char quote = text[pos];
      close = pos + 1;
      while (close < text.size()) {
        if (text[close] == quote) {
          if (close + 1 < text.size() && text[close + 1] == quote) {
            close += 2;
            continue;
          }
          break;
        }
        ++close;
      }
      size_t next = text.find(';', close);
      end = next == std::string_view::npos ? text.size() : next;
    } else if (braced) {
      close = pos + 1;
      while (close < text.size()) {
        if (text[close] == '}') {
          if (close + 1 < text.size() && text[close + 1] == '}') {
            close += 2;
            continue;
          }
          break;
        }
        ++close;
      }
      size_t next = text.find(';', close);
      end = next == std::string_view::npos ? text.size() : next;
    } else {
      size_t next = text.find(';', pos);
      end = next == std::string_view::npos ? text.size() : next;
    }
    if (IsSecretKey(key)) {
      out += "***";
    } else if (braced && close < text.size()) {
      // A braced value may itself be a connection string (ConnectString={...}).
      out.append(text.substr(value_start, pos + 1 - value_start));
      out += RedactConnectionString(text.substr(pos + 1, close - pos - 1));
      out.append(text.substr(close, end - close));
    } else {
      out.append(text.substr(value_start, end - value_start));
    }
    pos = end;
    if (pos < text.size()) {
      out += ';';
      ++pos;
    }
  }
  return out;
}

}  // namespace impexp::ado
