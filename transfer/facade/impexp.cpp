// The one-call entry points of the library: each does what its verb of the command does,
// in the same order of refusals, over the same engine.
#include "impexp/impexp.h"

#include <filesystem>
#include <string>
#include <string_view>

#include "impexp/class_export.h"
#include "impexp/error.h"
#include "impexp/exporting_sections.h"
#include "impexp/host_runtime.h"
#include "impexp/transfer_file.h"
#include "platform/text/strings.h"
#include "transfer/census_json.h"
#include "transfer/class_plan.h"
#include "transfer/database_name.h"
#include "transfer/default_services.h"
#include "transfer/refusals.h"
#include "transfer/target_access.h"

namespace impexp {

namespace {

using transfer::UsageError;

// The engine refuses a request with UsageError, which the command turns into its exit
// status 2; a program using the library meets one error type for every refusal.
template <typename Call>
auto Refusing(Call call) -> decltype(call()) {
  try {
    return call();
  } catch (const UsageError& e) {
    throw com::Error(com::kErrInvalidArgument, "impexp", e.what());
  }
}

// The language goes into the property string as it is, so it must be a plain name.
void RequireLanguage(const std::string& language) {
  if (language.empty() || language.find_first_of("{};= \t") != std::string::npos)
    throw UsageError("language must be a plain name such as CHS, CHT or EN, not \"" + language +
                     "\"");
}

// The engine's form of a database, named in messages and reports as the caller named it.
transfer::Database Resolved(const Database& db) {
  transfer::Database resolved = transfer::ResolveDatabase(db.Properties());
  resolved.display = db.Display();
  return resolved;
}

transfer::Sections SectionsOf(const std::vector<std::string>& names) {
  if (names.empty()) return transfer::Sections::All();
  transfer::Sections chosen;
  for (const std::string& name : names) {
    const exporting::SectionInfo* named = nullptr;
    std::string known;
    for (const exporting::SectionInfo& section : exporting::kSections) {
      if (text::EqualsIgnoringAsciiCase(name, section.key) ||
          text::EqualsIgnoringAsciiCase(name, section.page_name))
        named = &section;
      known += (known.empty() ? "" : ", ") + std::string(section.page_name);
    }
    if (!named)
      throw UsageError("unknown section \"" + name + "\" in sections (known: " + known + ")");
    chosen.*named->wanted = true;
  }
  return chosen;
}

void RequireClasses(const TransferOptions& o) {
  transfer::RequireClassNumber(o.payroll_class, "payroll_class");
  if (o.to_class != 0) transfer::RequireClassNumber(o.to_class, "to_class");
}

// The sections chosen, refusing a filter whose section is not among them.
transfer::Sections FilteredSections(const TransferOptions& o) {
  transfer::Sections sections = SectionsOf(o.sections);
  if (!o.dep_filter.empty() && !sections.dep)
    throw UsageError("dep_filter needs the section \"dep\" in sections");
  if (!o.emp_filter.empty() && !sections.emp)
    throw UsageError("emp_filter needs the section \"emp\" in sections");
  return sections;
}

void RequireLockWait(const TransferOptions& o) {
  if (o.lock_wait_seconds < 0 || o.lock_wait_seconds > transfer::kLongestLockWait)
    throw UsageError("lock_wait_seconds " + std::to_string(o.lock_wait_seconds) +
                     ": seconds from 0 to " + std::to_string(transfer::kLongestLockWait));
}

// What a transfer or an import checks of its target before anything is written, in the
// command's order: the payroll tables, that it takes writes and no other writer holds
// it (waited for as asked), the report's path.
void RequireTarget(const transfer::Database& target, const TransferOptions& o) {
  transfer::RequirePayrollTarget(target);
  transfer::RequireWritableTarget(target, o.lock_wait_seconds);
  if (!o.report.empty()) transfer::CheckReportPath(o.report);
}

// Sends a plan as the command does, writing the report file when one is asked for.
transfer::TransferReport RunPlanned(transfer::PlannedRun planned, const transfer::Database& to,
                                    const TransferOptions& o) {
  transfer::TransferOptions engine;
  engine.dry_run = o.dry_run;
  engine.per_call = o.per_call;
  engine.lock_wait_seconds = o.lock_wait_seconds;
  engine.target_name = to.display;
  engine.progress = o.progress;
  engine.stop_requested = o.stop_requested;
  transfer::TransferReport report = transfer::RunImport(planned.plan, to.dsn, engine);
  report.run = std::move(planned.run);
  if (!o.report.empty()) transfer::WriteReportFile(report, o.report);
  return report;
}

}  // namespace

Database Database::File(const std::string& path, const std::string& language) {
  return Refusing([&] {
    RequireLanguage(language);
    if (path.find('=') != std::string::npos)
      throw UsageError("database path must not contain '=': " + path);
    transfer::Database db = transfer::ResolveDatabase(path, language);
    return Database(db.dsn, db.display);
  });
}

Database Database::ConnectionString(const std::string& connection_string,
                                    const std::string& language) {
  return Refusing([&] {
    RequireLanguage(language);
    if (connection_string.find('=') == std::string::npos)
      throw UsageError(
          "a connection string holds KEY=VALUE pairs; for a database file use "
          "Database::File");
    transfer::Database db = transfer::ResolveDatabase(connection_string, language);
    return Database(db.dsn, db.display);
  });
}

Database Database::PropertyString(const std::string& property_string) {
  return Refusing([&] {
    if (property_string.find('=') != std::string::npos) {
      transfer::Database db = transfer::ResolveDatabase(property_string);
      if (db.dsn == property_string) return Database(db.dsn, db.display);
    }
    throw UsageError("a property string names its database as ConnectString={...}");
  });
}

Database Database::Named(const std::string& name, const std::string& language) {
  return Refusing([&] {
    RequireLanguage(language);
    transfer::Database db = transfer::ResolveDatabase(name, language);
    return Database(db.dsn, db.display);
  });
}

transfer::TransferReport Transfer(const Database& from, const Database& to,
                                  const TransferOptions& options) {
  transfer::RegisterMissingServices();
  return Refusing([&] {
    RequireClasses(options);
    RequireLockWait(options);
    const transfer::Sections sections = FilteredSections(options);
    transfer::Database source = Resolved(from), target = Resolved(to);
    transfer::RequireDistinctDatabases(source, target);
    transfer::RequireSourceClass(source, options.payroll_class);
    RequireTarget(target, options);
    return RunPlanned(transfer::PlanFromDatabase(source, target, options.payroll_class,
                                                 options.to_class, sections, options.dep_filter,
                                                 options.emp_filter, {}, options.with_parents),
                      target, options);
  });
}

transfer::TransferReport Import(const std::string& path, const Database& to,
                                const TransferOptions& options) {
  transfer::RegisterMissingServices();
  return Refusing([&] {
    if (!options.sections.empty() || !options.dep_filter.empty() || !options.emp_filter.empty())
      throw UsageError(
          "an import takes the sections of its transfer file: give no sections "
          "or filters");
    if (options.with_parents)
      throw UsageError(
          "an import brings the parent departments its transfer file holds: give "
          "with_parents to the export");
    if (options.to_class != 0) transfer::RequireClassNumber(options.to_class, "to_class");
    RequireLockWait(options);
    transfer::Database target = Resolved(to);
    transfer::RequireTransferFile(path);
    RequireTarget(target, options);
    return RunPlanned(transfer::PlanFromTransferFile(path, target, options.to_class), target,
                      options);
  });
}

SectionCounts Export(const Database& from, const std::string& path,
                     const TransferOptions& options) {
  transfer::RegisterMissingServices();
  return Refusing([&] {
    transfer::RequireClassNumber(options.payroll_class, "payroll_class");
    const transfer::Sections sections = FilteredSections(options);
    transfer::Database source = Resolved(from);
    std::error_code ec;
    if (!options.overwrite && std::filesystem::exists(path, ec))
      throw com::Error(com::kErrInvalidArgument, "impexp",
                       path + " exists already; set overwrite to replace it");
    transfer::RequireSourceClass(source, options.payroll_class);
    host::Runtime runtime;
    return transfer::ExportClassToFile(runtime, source.dsn, options.payroll_class, sections,
                                       options.dep_filter, options.emp_filter,
                                       transfer::MakeOrigin(options.payroll_class, sections.Names(),
                                                            options.dep_filter, options.emp_filter),
                                       path, options.with_parents);
  });
}

transfer::VerifyResult Verify(const Database& from, const Database& to,
                              const TransferOptions& options) {
  transfer::RegisterMissingServices();
  return Refusing([&] {
    RequireClasses(options);
    transfer::VerifyOptions compare;
    compare.sections = FilteredSections(options);
    compare.dep_filter = options.dep_filter;
    compare.emp_filter = options.emp_filter;
    transfer::Database source = Resolved(from), target = Resolved(to);
    transfer::RequireSourceClass(source, options.payroll_class);
    transfer::RequirePayrollTarget(target);
    return transfer::Verify(source.dsn, options.payroll_class, target.dsn,
                            options.to_class != 0 ? options.to_class : options.payroll_class,
                            compare);
  });
}

transfer::Census Census(const Database& db) {
  transfer::RegisterMissingServices();
  return Refusing([&] { return transfer::TakeCensusOf(Resolved(db)); });
}

}  // namespace impexp
