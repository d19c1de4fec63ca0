#pragma once
// A small payroll database for the export tests: two payroll classes, deleted items and
// memberships, and values that are easy to damage on the way (Chinese text, apostrophes,
// surrounding blanks, NULL beside '', money, floats, dates with milliseconds, bits in
// user-defined property columns). Lives in its own temporary folder.
#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"

namespace impexp::testing {

class ExportTestDatabase {
 public:
  ExportTestDatabase();  // creates and fills the database
  ExportTestDatabase(const ExportTestDatabase&) = delete;
  ExportTestDatabase& operator=(const ExportTestDatabase&) = delete;

  const std::filesystem::path& dir() const { return folder_.path(); }
  std::string path() const { return folder_.File("source.db"); }
  std::string connect_string() const { return "Driver=SQLite;Database=" + path(); }
  // The property string a service object takes.
  std::string dsn() const { return "ConnectString={" + connect_string() + "};Language=CHS"; }

 private:
  TempFolder folder_;
};

}  // namespace impexp::testing
