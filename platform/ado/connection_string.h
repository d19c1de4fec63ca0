#pragma once
// Connection strings: key=value;key={value with ;};... as ODBC writes them, and the
// classic OLE DB form that may also quote a value "..." or '...'. One tokenizer reads
// both; parsing, the classic mapping and redaction all go through it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace impexp::ado {

struct ConnectionStringPair {
  std::string key;
  std::string value;
};

// Which quotes open a value: ODBC knows only braces; OLE DB also "..." and '...'.
enum class ConnectionQuoting { kOdbc, kOleDb };

// One piece of a connection string, up to the ';' that ends it (a ';' inside braces or
// quotes does not end a piece).
struct ConnectionStringPiece {
  std::string_view raw_key;    // the text before '=', as written
  std::string_view raw_value;  // the text after '=', as written (braces or quotes included)
  std::string key;             // trimmed
  std::string value;           // braces or quotes removed ("}}" -> "}"), or trimmed when bare
  char quote = '\0';           // '{', '"' or '\'' when the value is enclosed
  bool has_equals = false;     // false for a piece without '=' (raw_key holds all of it)
  // False when the piece cannot be read to its end: a brace or quote never closed (the
  // value then runs to the end of the text), or text between the closing one and ';'.
  bool readable = true;
};
std::vector<ConnectionStringPiece> TokenizeConnectionString(std::string_view text,
                                                            ConnectionQuoting quoting);

// Splits an ODBC connection string into pairs; braces around a value are removed ("}}"
// inside braces stands for one "}"). Keys and bare values are trimmed; pieces without
// "=" or without a key are skipped.
std::vector<ConnectionStringPair> ParseConnectionString(std::string_view text);
// The value of `key` (case-insensitive), or nullopt.
std::optional<std::string> FindConnectionValue(const std::vector<ConnectionStringPair>& pairs,
                                               std::string_view key);
// True for the embedded form: a Driver value of "SQLite" (any case).
bool IsEmbeddedConnectionString(std::string_view text);

// True for a key whose value is hidden: its name holds PWD, PASS, SECRET, TOKEN or KEY
// in any letter case.
bool IsSecretKey(std::string_view key);

// A connection string fit for messages and traces: the value of every secret key is
// "***", read with the quotes of both forms; a piece without "=" (which could be part of
// a secret written without braces) is "***". Fails closed: a string that cannot be read
// to its end shows its first key only ("Server=*** (the rest is not shown)").
std::string RedactConnectionString(std::string_view text);

// A message that may quote connection strings anywhere in it: after every "key=" whose
// key is a secret key, the value (to the next ';' or line end, or its closing brace or
// quote; to the end of the text when that never comes) becomes "***".
std::string RedactMessage(std::string_view text);

}  // namespace impexp::ado
