#pragma once
// Reading one payroll class out of a database the way the export side does: the
// GetList result of every section, and the natural keys of the ids its rows carry.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "impexp/exporting_sections.h"
#include "impexp/host_runtime.h"
#include "impexp/references.h"
#include "impexp/tovan_dictionary.h"
#include "impexp/transfer_file.h"

namespace impexp::transfer {

// The sections of a request, one flag per row of exporting::kSections.
using Sections = exporting::SectionFlags;

struct ClassExport {
  std::shared_ptr<tovan::Dictionary> list;  // the GetList result
  References references;
};

// Runs GetList for `payroll_class` on the database of `dsn` (a property string) in
// `runtime`, with optional section filters, and collects the references of its rows.
// `with_parents` adds the departments above the class's departments and employees that
// the class does not hold (as "DepParentItem" and "DepParent"), so that they can be
// sent as tree nodes only.
ClassExport ExportClass(host::Runtime& runtime, const std::string& dsn, int32_t payroll_class,
                        const Sections& sections, const std::string& dep_filter = {},
                        const std::string& emp_filter = {}, bool with_parents = false);

// The same export written straight into a transfer file at `path` with `origin`: each
// section's rows go to the file as its statement steps, and only the ids they refer to
// are kept. Returns the rows of each section, in the file's order. Fails as ExportClass
// and WriteTransferFile do, leaving no file behind. `with_parents` writes the departments
// above the class's rows as ExportClass adds them, as two more sections.
// The same export written to `out` as a transfer file with `origin`, section by section
// as ExportClassToFile writes it.
std::vector<std::pair<std::string, int64_t>> ExportClassToStream(
    host::Runtime& runtime, const std::string& dsn, int32_t payroll_class, const Sections& sections,
    const std::string& dep_filter, const std::string& emp_filter, const ExportOrigin& origin,
    std::ostream& out, bool with_parents = false);

std::vector<std::pair<std::string, int64_t>> ExportClassToFile(
    host::Runtime& runtime, const std::string& dsn, int32_t payroll_class, const Sections& sections,
    const std::string& dep_filter, const std::string& emp_filter, const ExportOrigin& origin,
    const std::string& path, bool with_parents = false);

}  // namespace impexp::transfer
