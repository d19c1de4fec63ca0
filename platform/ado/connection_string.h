#pragma once
// Connection strings of the form key=value;key={value with ;};... (ODBC style).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace impexp::ado {

struct ConnectionStringPair {
  std::string key;
  std::string value;
};

// Splits a connection string into pairs; braces around a value are removed ("}}"
// inside braces stands for one "}"). Keys and values are trimmed.
std::vector<ConnectionStringPair> ParseConnectionString(std::string_view text);
// The value of `key` (case-insensitive), or nullopt.
std::optional<std::string> FindConnectionValue(const std::vector<ConnectionStringPair>& pairs,
                                               std::string_view key);
// True for the embedded form: a Driver value of "SQLite" (any case).
bool IsEmbeddedConnectionString(std::string_view text);
// The text with the values of password-like keys (Password, PWD, and any key that
// contains "password" or "secret") replaced by "***", for messages and traces. A value
// may be braced, or quoted "..." / '...' as OLE DB strings write it.
std::string RedactConnectionString(std::string_view text);

}  // namespace impexp::ado
