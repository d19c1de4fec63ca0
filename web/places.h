#pragma once
// Where the page's databases and files come from: the data folder and the connections
// named in the server-side connections file. The browser only ever sees file names and
// connection names; the connection strings stay here.
#include <map>
#include <string>
#include <vector>

#include "impexp/error.h"
#include "web/data_folder.h"

namespace impexp::web {

// True when `e` is the ODBC driver's failure to reach a database: its own refusal of a
// connection string or server, or a failed call whose first diagnostic is of SQLSTATE
// class 08 (connection exception), 28 (invalid authorization), IM (no such driver or data
// source), 01 (a warning only: unixODBC's one record when a driver's library cannot be
// loaded) or HYT01 (connection timeout). Such messages name server, port, database and
// user, which the page shows of a named connection by its name only.
bool IsConnectionFailure(const com::Error& e);

// A database as the page names it: {"kind": "file"|"connection", "name": ...}.
struct PlaceName {
  std::string kind;
  std::string name;
};

struct Database {
  std::string dsn;    // the property string handed to the engine (holds secrets)
  std::string label;  // what the page and the log may show: the file or connection name
  std::string key;    // the same database gives the same key (one run per target)
};

class Places {
 public:
  // `connections_file` may be empty (no named connections). Throws std::runtime_error
  // for a folder or file that cannot be read, or a connections file that is not a JSON
  // object of names to strings.
  Places(const std::string& data_dir, const std::string& connections_file);

  const DataFolder& folder() const { return folder_; }
  std::vector<std::string> ConnectionNames() const;
  // Throws WebError for an unknown kind, a name refused by the data folder, a file that
  // is not a database file, or an unknown connection name.
  Database Resolve(const PlaceName& place) const;
  // The property string of a database file in the data folder.
  static std::string FileDsn(const std::string& path);

 private:
  DataFolder folder_;
  std::map<std::string, std::string> connections_;  // name -> connection or property string
};

}  // namespace impexp::web
