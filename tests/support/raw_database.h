#pragma once
// A reader of payroll database files written for the tests, apart from the project's
// drivers: plain SQL through the sqlite3 C library, every value as SQLite stores it.
#include <map>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace impexp::testing {

// One stored value: nullopt for NULL, else its text as sqlite3_column_text gives it.
struct Cell {
  std::optional<std::string> text;
  bool number = false;  // stored as INTEGER or REAL

  bool IsNull() const { return !text; }
  bool operator==(const Cell&) const = default;
};

// Column names folded to lower case -> value.
using RawRow = std::map<std::string, Cell>;

class RawDatabase {
 public:
  // Opens the file read-only. With `extension`, loads it first, so that statements may
  // compare under the database's own collations.
  explicit RawDatabase(const std::string& path, const std::string& extension = {});
  ~RawDatabase();
  RawDatabase(const RawDatabase&) = delete;
  RawDatabase& operator=(const RawDatabase&) = delete;

  std::vector<RawRow> Rows(const std::string& sql) const;
  // Every row of every table, by table name and rowid.
  std::map<std::string, std::map<int64_t, RawRow>> Snapshot() const;
  // The columns of `table`.
  std::vector<std::string> Columns(const std::string& table) const;

 private:
  sqlite3* db_ = nullptr;
};

// Whether two stored values hold the same data: NULL only equals NULL; numbers by their
// decimal digits (trailing zeros of a fraction aside); texts byte for byte.
bool SameCell(const Cell& a, const Cell& b);
std::string ShowCell(const Cell& c);

}  // namespace impexp::testing
