#pragma once
// impexp in one call per job: name the databases, choose the options, and get back what
// the command prints. Each call does what its verb of the `impexp` command does, refusals
// included, and registers the suite's default services for every ProgID the program has
// not registered itself.
//
//   impexp::TransferOptions options;
//   options.payroll_class = 1;
//   options.sections = {"dep", "emp"};
//   impexp::transfer::TransferReport report = impexp::Transfer(
//       impexp::Database::File("source.db"), impexp::Database::File("target.db"), options);
//
// Errors: com::Error (impexp/error.h). A request refused before anything is read or
// written (a class number below 1, an unknown section, a filter without its section, a
// path that cannot be, a source without the class, a target without the payroll tables)
// has number com::kErrInvalidArgument or, for a database, com::kErrDatabase; a transfer
// file that cannot be read throws transfer::TransferFileError. Before the first write,
// Transfer and Import refuse (com::kErrInvalidArgument, the database's code attached) a
// target that is the source itself, one that cannot be written, and one another writer
// holds: "<target> is in use by another process; nothing was written". Rows that fail
// are not thrown: the report lists them.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "impexp/census.h"
#include "impexp/transfer_engine.h"
#include "impexp/transfer_report.h"
#include "impexp/verify.h"

namespace impexp {

// A payroll database: a file of the embedded database, or one reached by a connection
// string (ODBC: "Driver=FreeTDS;Server=...;Database=...;UID=...;PWD=...", or
// "Driver=SQLite3;Database=/path/to/file.db"). Holds the connection string, password
// included, only for the calls; Display() never shows a password. `language` is the
// language of the component's messages ("CHS", "CHT", "EN").
class Database {
 public:
  // The embedded database file at `path` (taken from the current folder when relative).
  static Database File(const std::string& path, const std::string& language = "CHS");
  // A connection string, as an ODBC driver takes it.
  static Database ConnectionString(const std::string& connection_string,
                                   const std::string& language = "CHS");
  // A property string as the component's methods take it: "ConnectString={...};Language=EN".
  static Database PropertyString(const std::string& property_string);
  // As the command's --from and --to take it: a property string or a connection string
  // when it holds "=", a file path otherwise.
  static Database Named(const std::string& name, const std::string& language = "CHS");

  // The file path, or the connection string with its password hidden: for messages.
  const std::string& Display() const { return display_; }
  // The property string the component's methods take (it holds the password).
  const std::string& Properties() const { return properties_; }

 private:
  Database(std::string properties, std::string display)
      : properties_(std::move(properties)), display_(std::move(display)) {}
  std::string properties_, display_;
};

struct TransferOptions {
  int32_t payroll_class = 0;  // the source's class: Transfer, Export and Verify need it
  int32_t to_class = 0;       // the target's class; 0: the source's (Import: the file's)
  // Sections by name, in any letter case: "Dep" or "dep", "PaItem" or "pa-item", "Emp",
  // "Bank", "Formula", "Zero", "Tax", "Ref"; none named: all of them.
  std::vector<std::string> sections;
  // Extra SQL conditions on departments and employees (aliases a = t_pa_item,
  // v = t_pa_ItemClsv); each needs its section. Transfer and Export take them, and
  // Verify, to compare just the rows a transfer with them carries.
  std::string dep_filter, emp_filter;
  // Transfer and Export: bring the departments above the class's departments and
  // employees that the class does not hold, as tree nodes that join no payroll class
  // (an import brings what its transfer file holds).
  bool with_parents = false;
  bool dry_run = false;   // do all the work, then roll it back: the target is unchanged
  bool per_call = false;  // a transaction per call (otherwise one, committed every 2,000)
  // Transfer and Import: when set, every row's outcome is also written to this file as
  // the command's --report writes it (JSON for a .json name, CSV otherwise). The path is
  // checked before anything is written.
  std::string report;
  // Transfer and Import: how long to wait, once, for another writer holding the target,
  // in seconds from 0 (refuse at once) to 86400 (a day).
  int lock_wait_seconds = 0;
  bool overwrite = false;  // Export: replace a transfer file that exists already
  // Told now and then how far a transfer or import has come.
  std::function<void(const transfer::TransferProgress&)> progress;
  // Asked before every call; true stops the run between two calls, keeping what the
  // finished calls wrote, and the report covers the rows done (marked interrupted).
  std::function<bool()> stop_requested;
};

// The rows of each section an export wrote, in the file's order: {"Dep", 12}, ...
using SectionCounts = std::vector<std::pair<std::string, int64_t>>;

// Carries options.payroll_class of `from` into `to` (into options.to_class).
transfer::TransferReport Transfer(const Database& from, const Database& to,
                                  const TransferOptions& options);
// Imports the transfer file at `path` (written by Export) into `to`.
transfer::TransferReport Import(const std::string& path, const Database& to,
                                const TransferOptions& options = {});
// Writes options.payroll_class of `from` to the transfer file at `path`.
SectionCounts Export(const Database& from, const std::string& path, const TransferOptions& options);
// Compares every row of options.payroll_class of `from` with its counterpart in `to`.
transfer::VerifyResult Verify(const Database& from, const Database& to,
                              const TransferOptions& options);
// What `db` holds per payroll class and shared by all classes.
transfer::Census Census(const Database& db);

}  // namespace impexp
