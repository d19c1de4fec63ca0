#pragma once
// The database drivers that one behaviour suite runs against: the embedded SQLite
// driver, and the ODBC driver reaching the same kind of SQLite file through the SQLite3
// ODBC driver (the T-SQL emulation and the extension loaded by LoadExt). A suite takes
// a Backend as its gtest parameter and opens every database through
// `connection_string`.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace impexp::testing {

struct Backend {
  const char* name;          // the parameter's name in test names
  const char* error_source;  // the source of the driver's database errors
  std::string (*connection_string)(const std::string& path);
};

inline std::string EmbeddedConnectionString(const std::string& path) {
  return "Driver=SQLite;Database=" + path;
}
inline std::string SqliteOdbcConnectionString(const std::string& path) {
  return "Driver=SQLite3;Database=" + path;
}

inline const Backend kEmbedded{"Embedded", "impexp.SQLite", &EmbeddedConnectionString};
inline const Backend kSqliteOdbc{"SqliteOdbc", "impexp.ODBC", &SqliteOdbcConnectionString};

// Test output names the driver.
inline void PrintTo(const Backend& backend, std::ostream* os) { *os << backend.name; }

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param.name;
}

}  // namespace impexp::testing

// Runs every TEST_P of `suite` once per driver.
#define IMPEXP_INSTANTIATE_FOR_EVERY_DRIVER(suite)                                     \
  INSTANTIATE_TEST_SUITE_P(                                                            \
      Drivers, suite,                                                                  \
      ::testing::Values(::impexp::testing::kEmbedded, ::impexp::testing::kSqliteOdbc), \
      ::impexp::testing::BackendName)
