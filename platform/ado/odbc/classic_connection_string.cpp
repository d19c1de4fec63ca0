/*
 * Turns a classic OLE DB connection string for SQL Server into an ODBC one.
 * ParseClassicConnectionString reads it with OLE DB quoting and keeps the last value of a repeated
 * key. MapClassicConnectionString first refuses any piece that cannot be read to its end, then
 * sorts each pair through MeaningOf into one slot per meaning, checks the provider and server, and
 * writes the ODBC keys in a fixed order with every value passed through OdbcValue. For FreeTDS,
 * AddFreeTdsServer reshapes the server and two settings are added. Every refusal goes through
 * Refuse, whose messages carry key names and fixed text only.
 */
#include "platform/ado/odbc/classic_connection_string.h"

#include <cstdlib>
#include <optional>

#include "impexp/error.h"
#include "impexp/tovan_dictionary.h"
#include "platform/text/strings.h"

namespace impexp::ado::odbc {

namespace {

constexpr char kSource[] = "impexp.ODBC";

// Callers pass key names and fixed wording only, so a value such as a password never reaches the
// thrown message.
[[noreturn]] void Refuse(const std::string& why) {
  throw com::Error(com::kErrDatabase, kSource, "Cannot use the OLE DB connection string: " + why);
}

// What an OLE DB key means for the ODBC string.
enum class Meaning {
  kProvider,
  kServer,
  kDatabase,
  kUser,
  kPassword,
  kIntegrated,
  kApp,
  kWsid,
  kDrop
};

// The key is folded before a linear search, so "data source" and "DATA SOURCE" both give kServer;
// table entries must be written in folded form or they never match. kDrop keys are known but
// ignored, while a key missing from the table gives nullopt, which the mapping turns into a
// refusal.
std::optional<Meaning> MeaningOf(std::string_view key) {
  static const struct {
    const char* key;  // folded
    Meaning meaning;
  } kKeys[] = {
      {"PROVIDER", Meaning::kProvider},
      {"DATA SOURCE", Meaning::kServer},
      {"SERVER", Meaning::kServer},
      {"ADDRESS", Meaning::kServer},
      {"ADDR", Meaning::kServer},
      {"NETWORK ADDRESS", Meaning::kServer},
      {"INITIAL CATALOG", Meaning::kDatabase},
      {"DATABASE", Meaning::kDatabase},
      {"USER ID", Meaning::kUser},
      {"UID", Meaning::kUser},
      {"PASSWORD", Meaning::kPassword},
      {"PWD", Meaning::kPassword},
      {"INTEGRATED SECURITY", Meaning::kIntegrated},
      {"TRUSTED_CONNECTION", Meaning::kIntegrated},
      {"APPLICATION NAME", Meaning::kApp},
      {"WORKSTATION ID", Meaning::kWsid},
      // OLE DB settings without an effect on where and as whom the connection goes.
      {"PERSIST SECURITY INFO", Meaning::kDrop},
      {"AUTO TRANSLATE", Meaning::kDrop},
      {"PACKET SIZE", Meaning::kDrop},
      {"USE PROCEDURE FOR PREPARE", Meaning::kDrop},
      {"OLE DB SERVICES", Meaning::kDrop},
      {"TAG WITH COLUMN COLLATION WHEN POSSIBLE", Meaning::kDrop},
      {"NETWORK LIBRARY", Meaning::kDrop},
      {"CONNECT TIMEOUT", Meaning::kDrop},
      {"CONNECTION TIMEOUT", Meaning::kDrop},
      {"GENERAL TIMEOUT", Meaning::kDrop},
      {"DATATYPECOMPATIBILITY", Meaning::kDrop},
      {"LOCALE IDENTIFIER", Meaning::kDrop},
      {"CURRENT LANGUAGE", Meaning::kDrop},
      {"MODE", Meaning::kDrop},
  };
  std::string folded = tovan::FoldCase(key);
  for (const auto& k : kKeys)
    if (folded == k.key) return k.meaning;
  return std::nullopt;
}

// FreeTDS takes the port as a key of its own and knows no "(local)" or "tcp:".
void AddFreeTdsServer(std::string& out, std::string server) {
  // `folded` is kept in step with `server` so every test ignores letter case. Example:
  // "tcp:srv,1433" loses "tcp:", then splits at the comma into server "srv" and port "1433",
  // giving ";Server=srv;Port=1433".
  std::string folded = tovan::FoldCase(server);
  if (folded.starts_with("TCP:")) {
    server.erase(0, 4);
    folded.erase(0, 4);
  }
  std::string port;
  // rfind splits at the last comma, and both halves are trimmed, so "srv , 1433" also works.
  if (size_t comma = server.rfind(','); comma != std::string::npos) {
    port = std::string(text::TrimBlanks(std::string_view(server).substr(comma + 1)));
    server = std::string(text::TrimBlanks(std::string_view(server).substr(0, comma)));
    folded = tovan::FoldCase(server);
    // "srv," (empty port) and "srv,abc" are refused rather than passed on.
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos)
      Refuse("the port in Data Source is not a number");
  }
  for (std::string_view local : {"(LOCAL)", "."}) {
    // The original suffix is kept: "(local)\inst" becomes "localhost\inst" and "." becomes
    // "localhost".
    if (folded == local || folded.starts_with(std::string(local) + "\\"))
      server = "localhost" + server.substr(local.size());
  }
  out += ";Server=" + OdbcValue(server);
  if (!port.empty()) out += ";Port=" + port;
}

}  // namespace

// A suffix after the first dot must be a non-empty run of digits and is then cut off: "SQLOLEDB.1"
// passes, while "SQLOLEDB." and "SQLOLEDB.x" give false.
bool IsSqlServerProvider(std::string_view provider) {
  std::string folded = tovan::FoldCase(text::TrimBlanks(provider));
  if (size_t dot = folded.find('.'); dot != std::string::npos) {
    std::string_view version = std::string_view(folded).substr(dot + 1);
    if (version.empty() || version.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    folded.erase(dot);
  }
  if (folded == "SQLOLEDB") return true;
  // After a family prefix only digits may follow, or nothing: "SQLNCLI11" and "MSOLEDBSQL" pass,
  // "SQLNCLIX" does not. The first matching prefix decides.
  for (std::string_view family : {"SQLNCLI", "MSOLEDBSQL"}) {
    if (!folded.starts_with(family)) continue;
    std::string_view version = std::string_view(folded).substr(family.size());
    return version.find_first_not_of("0123456789") == std::string_view::npos;
  }
  return false;
}

std::vector<ConnectionStringPair> ParseClassicConnectionString(std::string_view text) {
  std::vector<ConnectionStringPair> pairs;
  for (ConnectionStringPiece& piece : TokenizeConnectionString(text, ConnectionQuoting::kOleDb)) {
    if (!piece.has_equals || piece.key.empty()) continue;
    std::string folded = tovan::FoldCase(piece.key);
    // Removing an earlier pair with the same folded key before appending makes the last value win:
    // "Server=a;SERVER=b" yields the single pair SERVER=b.
    std::erase_if(pairs,
                  [&](const ConnectionStringPair& p) { return tovan::FoldCase(p.key) == folded; });
    pairs.push_back({std::move(piece.key), std::move(piece.value)});
  }
  return pairs;
}

std::string MapClassicConnectionString(std::string_view classic, std::string_view driver) {
  std::optional<std::string> provider, server, database, user, password, app, wsid;
  bool trusted = false;
  // This pass runs before any key is read, so an unclosed quote is refused even when the string
  // also holds an unknown key.
  for (const ConnectionStringPiece& piece :
       TokenizeConnectionString(classic, ConnectionQuoting::kOleDb))
    if (!piece.readable)
      Refuse("the value of the key \"" + piece.key + "\" is not closed where its piece ends");
  // Synonyms share one slot, so the later one in the text wins: "Data Source=a;Server=b" maps to
  // Server=b.
  for (const ConnectionStringPair& pair : ParseClassicConnectionString(classic)) {
    std::optional<Meaning> meaning = MeaningOf(pair.key);
    if (!meaning) Refuse("the key \"" + pair.key + "\" has no ODBC counterpart");
    switch (*meaning) {
      case Meaning::kProvider:
        provider = pair.value;
        break;
      case Meaning::kServer:
        server = pair.value;
        break;
      case Meaning::kDatabase:
        database = pair.value;
        break;
      case Meaning::kUser:
        user = pair.value;
        break;
      case Meaning::kPassword:
        password = pair.value;
        break;
      case Meaning::kIntegrated: {
        std::string folded = tovan::FoldCase(pair.value);
        // An empty value counts as false; anything outside SSPI, true, yes, false and no is
        // refused, not ignored.
        if (folded == "SSPI" || folded == "TRUE" || folded == "YES")
          trusted = true;
        else if (folded == "FALSE" || folded == "NO" || folded.empty())
          trusted = false;
        else
          Refuse("the key \"" + pair.key + "\" takes SSPI, true or false");
        break;
      }
      case Meaning::kApp:
        app = pair.value;
        break;
      case Meaning::kWsid:
        wsid = pair.value;
        break;
      case Meaning::kDrop:
        break;
    }
  }
  // The provider and server are checked only after every pair is read, so they may appear anywhere
  // in the string.
  if (!provider || !IsSqlServerProvider(*provider))
    Refuse("it names no SQL Server provider (SQLOLEDB, SQLNCLI, MSOLEDBSQL)");
  if (!server || server->empty()) Refuse("it names no server (Data Source)");

  bool freetds = IsFreeTdsDriver(driver);
  // The driver name is also passed through OdbcValue, so a name holding ";" is braced.
  std::string out = "Driver=" + OdbcValue(driver);
  if (freetds)
    AddFreeTdsServer(out, *server);
  else
    out += ";Server=" + OdbcValue(*server);
  if (database) out += ";Database=" + OdbcValue(*database);
  if (user) out += ";UID=" + OdbcValue(*user);
  if (password) out += ";PWD=" + OdbcValue(*password);
  if (trusted) out += ";Trusted_Connection=yes";
  if (app) out += ";APP=" + OdbcValue(*app);
  if (wsid) out += ";WSID=" + OdbcValue(*wsid);
  // These FreeTDS settings always come last, after every mapped key.
  if (freetds) out += ";TDS_Version=7.4;ClientCharset=UTF-8";
  return out;
}

std::string OdbcValue(std::string_view value) {
  // Blanks at either end force braces because the parser trims bare values, so a password " x"
  // would otherwise come back as "x". Example: "p;w}" becomes "{p;w}}}"; an empty value stays
  // empty.
  bool braced = value.find_first_of(";{}") != std::string_view::npos ||
                (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!braced) return std::string(value);
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

bool IsFreeTdsDriver(std::string_view driver) {
  // Matches the exact name "FreeTDS" after trimming, or any driver value, such as a library path,
  // that holds libtdsodbc.
  std::string folded = tovan::FoldCase(text::TrimBlanks(driver));
  return folded == "FREETDS" || folded.find("LIBTDSODBC") != std::string::npos;
}

std::string SqlServerDriverSetting() {
  // The variable is read on every call, and an empty value counts as unset.
  const char* setting = std::getenv("IMPEXP_ODBC_SQLSERVER_DRIVER");
  return setting && *setting ? std::string(setting) : std::string("FreeTDS");
}

}  // namespace impexp::ado::odbc
