#include "tests/support/raw_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

#include "platform/text/strings.h"

namespace impexp::testing {

namespace {

std::string Digits(std::string s) {
  if (s.find_first_of("eE") != std::string::npos) return s;
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // erase, not s = "0": GCC 12 misreads that assignment under the sanitizers (-Wrestrict).
  if (s == "-0") s.erase(0, 1);
  return s;
}

}  // namespace

RawDatabase::RawDatabase(const std::string& path, const std::string& extension) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open " + path);
  if (!extension.empty()) {
    sqlite3_enable_load_extension(db_, 1);
    char* error = nullptr;
    if (sqlite3_load_extension(db_, extension.c_str(), nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error("cannot load " + extension + ": " + message);
    }
  }
}

RawDatabase::~RawDatabase() { sqlite3_close(db_); }

std::vector<RawRow> RawDatabase::Rows(const std::string& sql) const {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
  std::vector<RawRow> rows;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    RawRow row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      Cell cell;
      int type = sqlite3_column_type(stmt, c);
      if (type != SQLITE_NULL) {
        const unsigned char* text = sqlite3_column_text(stmt, c);
        cell.text = std::string(reinterpret_cast<const char*>(text),
                                static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
        cell.number = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
      }
      row.emplace(text::AsciiLower(sqlite3_column_name(stmt, c)), std::move(cell));
    }
    rows.push_back(std::move(row));
  }
  std::string error = sqlite3_errmsg(db_);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) throw std::runtime_error(error + " in: " + sql);
  return rows;
}

std::vector<std::string> RawDatabase::Columns(const std::string& table) const {
  std::vector<std::string> columns;
  for (const RawRow& r : Rows("pragma table_info(" + table + ")"))
    columns.push_back(*r.at("name").text);
  return columns;
}

std::map<std::string, std::map<int64_t, RawRow>> RawDatabase::Snapshot() const {
  std::map<std::string, std::map<int64_t, RawRow>> all;
  for (const RawRow& t : Rows("select name from sqlite_master where type='table' and name not "
                              "like 'sqlite_%'")) {
    const std::string& table = *t.at("name").text;
    for (RawRow& r : Rows("select rowid as rowid__, * from \"" + table + "\"")) {
      int64_t rowid = std::stoll(*r.at("rowid__").text);
      r.erase("rowid__");
      all[table].emplace(rowid, std::move(r));
    }
  }
  return all;
}

bool SameCell(const Cell& a, const Cell& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull();
  if (a.number || b.number) return Digits(*a.text) == Digits(*b.text);
  return *a.text == *b.text;
}

std::string ShowCell(const Cell& c) { return c.text ? "'" + *c.text + "'" : "NULL"; }

}  // namespace impexp::testing
