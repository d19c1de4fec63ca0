/*
 * Turns the page's place names into the property strings the engine takes. A "file" must exist in
 * the data folder and carry a database extension, and it becomes a SQLite property string. A
 * "connection" is looked up in the map read once from the connections file at construction. Each
 * Database gets a key, "file:<path>" or "connection:<name>", so the same target always yields the
 * same key. IsConnectionFailure sorts ODBC errors by their SQLSTATE.
 */
#include "web/places.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "component/frame/c_parse.h"
#include "web/web_error.h"

namespace impexp::web {

namespace {

std::map<std::string, std::string> ReadConnections(const std::string& path) {
  std::map<std::string, std::string> connections;
  if (path.empty()) return connections;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the connections file " + path);
  // Parsing without exceptions turns malformed JSON into a discarded value, which fails the object
  // check below and so gets the same message.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (!doc.is_object())
    throw std::runtime_error("the connections file " + path +
                             " must hold a JSON object of names to connection strings");
  for (const auto& [name, value] : doc.items()) {
    if (!value.is_string())
      throw std::runtime_error("the connections file " + path + ": \"" + name +
                               "\" is not a connection string");
    connections[name] = value.get<std::string>();
  }
  return connections;
}

// A property string holding "ConnectString" is taken as it is; anything else is a
// plain connection string wrapped into one, as the command's options do.
std::string DsnOf(const std::string& text) {
  frame::CParse parse;
  parse.ParseString(text);
  // If ConStr throws, the text is treated like a plain connection string and is wrapped.
  try {
    if (!parse.ConStr().empty()) return text;
  } catch (const std::exception&) {
  }
  return "ConnectString={" + text + "};Language=CHS";
}

}  // namespace

Places::Places(const std::string& data_dir, const std::string& connections_file)
    : folder_(data_dir), connections_(ReadConnections(connections_file)) {}

std::vector<std::string> Places::ConnectionNames() const {
  std::vector<std::string> names;
  for (const auto& [name, value] : connections_) names.push_back(name);
  return names;
}

std::string Places::FileDsn(const std::string& path) {
  // These characters would let a file name close the braces or add properties to the property
  // string built below.
  if (path.find_first_of("{};") != std::string::npos)
    throw WebError(400, "a database file name must not contain '{', '}' or ';'");
  return "ConnectString={Driver=SQLite;Database=" + path + ";Links=Refuse};Language=CHS";
}

Database Places::Resolve(const PlaceName& place) const {
  if (place.kind == "file") {
    std::filesystem::path path = folder_.Existing(place.name);
    if (!IsDatabaseName(path))
      throw WebError(400, "\"" + place.name + "\" is not a database file (.db, .sqlite)");
    return {FileDsn(path.string()), place.name, "file:" + path.string()};
  }
  if (place.kind == "connection") {
    auto found = connections_.find(place.name);
    if (found == connections_.end())
      throw WebError(404, "no connection named \"" + place.name + "\"");
    return {DsnOf(found->second), place.name, "connection:" + place.name};
  }
  throw WebError(400, "a database is a \"file\" or a \"connection\", not \"" + place.kind + "\"");
}

bool IsConnectionFailure(const com::Error& e) {
  const com::DatabaseCode& code = e.database_code();
  if (code.origin != com::DatabaseOrigin::kOdbc) return false;
  const std::string& state = code.sql_state;
  // An ODBC error with no SQLSTATE at all also counts as a connection failure.
  return state.empty() || state.starts_with("08") || state.starts_with("28") ||
         state.starts_with("IM") || state.starts_with("01") || state == "HYT01";
}

}  // namespace impexp::web
