#pragma once
// The import plan of a transfer or an import, from where its rows come: a payroll class
// read out of a source database, or a transfer file. What every caller of the engine
// does before RunImport, so that the command and the Python module read rows alike.
#include <cstdint>
#include <functional>
#include <string>

#include "impexp/class_export.h"
#include "impexp/import_plan.h"
#include "impexp/transfer_file.h"
#include "transfer/database_name.h"
#include "transfer/report_output.h"

namespace impexp::transfer {

// Told the name of each step of the reading ("building rows"), for a progress display.
using PlanStep = std::function<void(const char* step)>;

// What a transfer or an import sends, and the run as its report describes it.
struct PlannedRun {
  ImportPlan plan;
  RunDescription run;
};

// Throws UsageError when a filter is given for a section that is not chosen; the
// option names are the caller's own ("--dep-filter" / "--dep", "dep_filter" / "Dep").
void RequireFilterSections(const Sections& sections, const std::string& dep_filter,
                           const std::string& emp_filter, const std::string& dep_option,
                           const std::string& emp_option);

// Reads `sections` of `source_class` out of `from` and builds the rows for
// `target_class` of `to` (0: the source's class). Refuses nothing itself: the caller
// checks the class and the databases first (refusals.h). `with_parents`: the departments
// above the class's rows come along as tree nodes (ExportClass).
PlannedRun PlanFromDatabase(const Database& from, const Database& to, int32_t source_class,
                            int32_t target_class, const Sections& sections,
                            const std::string& dep_filter, const std::string& emp_filter,
                            const PlanStep& step = {}, bool with_parents = false);

// Refuses, before the parser sees it, a file that cannot be a transfer file at all
// (a SQLite database, an empty file, anything but JSON), saying what it is.
void RequireTransferFile(const std::string& path);

// Reads the transfer file at `path` and builds the rows for `target_class` of `to`
// (0: the class the file names; UsageError when it names none).
PlannedRun PlanFromTransferFile(const std::string& path, const Database& to, int32_t target_class,
                                const PlanStep& step = {});

}  // namespace impexp::transfer
