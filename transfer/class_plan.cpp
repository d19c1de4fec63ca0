#include "transfer/class_plan.h"

#include <fstream>

#include "impexp/error.h"
#include "impexp/host_runtime.h"
#include "platform/ado/connection.h"
#include "transfer/parent_departments.h"
#include "transfer/references.h"

namespace impexp::transfer {

void RequireFilterSections(const Sections& sections, const std::string& dep_filter,
                           const std::string& emp_filter, const std::string& dep_option,
                           const std::string& emp_option) {
  if (!dep_filter.empty() && !sections.dep)
    throw UsageError(dep_option + "-filter needs " + dep_option);
  if (!emp_filter.empty() && !sections.emp)
    throw UsageError(emp_option + "-filter needs " + emp_option);
}

PlannedRun PlanFromDatabase(const Database& from, const Database& to, int32_t source_class,
                            int32_t target_class, const Sections& sections,
                            const std::string& dep_filter, const std::string& emp_filter,
                            const PlanStep& step, bool with_parents) {
  if (target_class == 0) target_class = source_class;
  PlannedRun planned;
  {
    // The exported recordsets live in the plan; the list and the host go here.
    ClassExport exported = [&] {
      host::Runtime runtime;
      return ExportClass(runtime, from.dsn, source_class, sections, dep_filter, emp_filter,
                         with_parents);
    }();
    if (step) step("building rows");
    planned.plan = BuildImportPlan(*exported.list, exported.references, target_class);
  }
  planned.run.verb = "transfer";
  planned.run.source = from.display;
  planned.run.target = to.display;
  planned.run.source_class = source_class;
  planned.run.target_class = target_class;
  planned.run.sections = sections.Names();
  planned.run.with_parents = with_parents;
  return planned;
}

void RequireTransferFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[16] = {};
  in.read(head, sizeof head);
  std::string start(head, static_cast<size_t>(in.gcount()));
  // A UTF-8 byte-order mark, as some editors write, is skipped by the reader as well.
  if (start.starts_with("\xEF\xBB\xBF")) start.erase(0, 3);
  std::string why;
  if (start.starts_with("SQLite format 3"))
    why = "it is a SQLite database; to carry a class out of it use impexp transfer --from " + path;
  else if (start.find_first_not_of(" \t\r\n") == std::string::npos)
    why = "it is empty";
  else if (start[start.find_first_not_of(" \t\r\n")] != '{')
    why = "a transfer file is the JSON that impexp export writes";
  if (!why.empty())
    throw com::Error(com::kErrInvalidArgument, "impexp",
                     path + ": not an impexp transfer file (" + why + ")");
}

PlannedRun PlanFromTransferFile(const std::string& path, const Database& to, int32_t target_class,
                                const PlanStep& step) {
  TransferFile file = ReadTransferFile(path);
  if (target_class == 0) target_class = file.origin.payroll_class;
  if (target_class <= 0)
    throw UsageError(path + " names no payroll class; name the target's class");
  if (step) step("building rows");
  PlannedRun planned;
  planned.plan = BuildImportPlan(*file.list, ReferencesFromList(*file.references), target_class,
                                 /*warn_unknown_columns=*/true);
  planned.run.verb = "import";
  planned.run.source = path;
  planned.run.target = to.display;
  planned.run.source_class = file.origin.payroll_class;
  planned.run.target_class = target_class;
  planned.run.sections = file.origin.sections;
  planned.run.with_parents = file.list->Exists(kParentDepartmentItems);
  return planned;
}

}  // namespace impexp::transfer
