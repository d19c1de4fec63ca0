#pragma once
// Reading one payroll class out of a database the way the export side does: the
// GetList result of every section, and the natural keys of the ids its rows carry.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "impexp/dictionary.h"
#include "impexp/references.h"
#include "impexp/runtime.h"
#include "impexp/transfer_file.h"

namespace impexp::transfer {

// The sections of a request, by the request keys of the export ("Dep", "Emp", ...).
struct Sections {
  bool dep = false, emp = false, bank = false, pa_item = false, formula = false, zero = false,
       tax = false, ref = false;
  static Sections All();
  bool Any() const;
  std::vector<std::string> Names() const;  // the request keys that are set
};

struct ClassExport {
  std::shared_ptr<tovan::Dictionary> list;  // the GetList result
  References references;
};

// Runs GetList for `payroll_class` on the database of `dsn` (a property string) in
// `runtime`, with optional section filters, and collects the references of its rows.
ClassExport ExportClass(host::Runtime& runtime, const std::string& dsn, int32_t payroll_class,
                        const Sections& sections, const std::string& dep_filter = {},
                        const std::string& emp_filter = {});

// The same export written straight into a transfer file at `path` with `origin`: each
// section's rows go to the file as its statement steps, and only the ids they refer to
// are kept. Returns the rows of each section, in the file's order. Fails as ExportClass
// and WriteTransferFile do, leaving no file behind.
std::vector<std::pair<std::string, int64_t>> ExportClassToFile(
    host::Runtime& runtime, const std::string& dsn, int32_t payroll_class, const Sections& sections,
    const std::string& dep_filter, const std::string& emp_filter, const ExportOrigin& origin,
    const std::string& path);

}  // namespace impexp::transfer
