// The native half of the Python module (impexp._impexp): the verbs over the transfer
// engine, each resolving its databases and refusing what the command refuses. Long work
// runs without the GIL; results leave as the report's JSON or plain tuples, and the
// Python half (impexp/__init__.py) turns them into objects.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "impexp/error.h"
#include "impexp/runtime.h"
#include "impexp/transfer_engine.h"
#include "impexp/verify.h"
#include "platform/ado/connection.h"
#include "platform/ado/connection_string.h"
#include "platform/text/strings.h"
#include "sample/messy_database.h"
#include "sample/sample_database.h"
#include "schema/schema.h"
#include "transfer/census_json.h"
#include "transfer/class_plan.h"
#include "transfer/default_services.h"
#include "transfer/messages.h"
#include "transfer/refusals.h"
#include "transfer/target_access.h"

namespace py = pybind11;

namespace impexp::python {

namespace {

using Clock = std::chrono::steady_clock;
using transfer::Database;

// How often a long run looks at Python: for a pending Ctrl-C, and to report progress.
constexpr auto kSignalCheckEvery = std::chrono::milliseconds(100);
constexpr auto kProgressEvery = std::chrono::milliseconds(250);

// The exception classes of impexp/__init__.py, handed over when the package loads. They
// live as long as the interpreter, so they are never released.
struct ErrorClasses {
  py::object error, refused, database;
};
ErrorClasses& ErrorTypes() {
  static auto* classes = new ErrorClasses;
  return *classes;
}

// The database's code as the keyword arguments of impexp.Error: its text ("SQLite 2067")
// and its parts.
py::dict CodeArguments(const com::DatabaseCode& code) {
  py::dict arguments;
  arguments["code"] = code.Text();
  arguments["sqlite_code"] = code.sqlite_code;
  arguments["sql_server_number"] = code.sql_server_number;
  arguments["sql_state"] = code.sql_state;
  arguments["native_error"] = code.native_error;
  return arguments;
}

void SetError(const py::object& cls, int32_t number, const std::string& source,
              const std::string& message, const com::DatabaseCode& code = {}) {
  if (!cls) {
    PyErr_SetString(PyExc_RuntimeError, message.c_str());
    return;
  }
  py::object error = cls(number, source, ado::RedactMessage(message), **CodeArguments(code));
  PyErr_SetObject(cls.ptr(), error.ptr());
}

// The engine's errors as impexp.Error: a database error, a refused request, or (any
// other component error) the base class. Messages are redacted as the command's are.
void TranslateError(std::exception_ptr pending) {
  const ErrorClasses& c = ErrorTypes();
  try {
    if (pending) std::rethrow_exception(pending);
  } catch (const com::Error& e) {
    const py::object& cls = e.number() == com::kErrDatabase          ? c.database
                            : e.number() == com::kErrInvalidArgument ? c.refused
                                                                     : c.error;
    SetError(cls, e.number(), e.source(), e.description(), e.database_code());
  } catch (const transfer::UsageError& e) {
    SetError(c.refused, com::kErrInvalidArgument, "impexp", e.what());
  } catch (const transfer::TransferFileError& e) {
    SetError(c.refused, com::kErrInvalidArgument, "impexp.file", e.what());
  }
}

// Refuses a path or database argument with a NUL byte in it: the operating system would
// read it only up to that byte, a different file from the one named.
const std::string& Plain(const std::string& value, const char* argument) {
  if (value.find('\0') != std::string::npos)
    throw transfer::UsageError(std::string(argument) + " contains a NUL byte (\\0): " +
                               "a file name or database cannot hold one");
  return value;
}

// The sections a caller names ("Dep", "emp", ...: the request keys in any letter case);
// all of them when none is named.
transfer::Sections SectionsOf(const std::optional<std::vector<std::string>>& names) {
  transfer::Sections s;
  if (!names || names->empty()) return transfer::Sections::All();
  for (const std::string& name : *names) {
    const exporting::SectionInfo* named = nullptr;
    std::string known;
    for (const exporting::SectionInfo& section : exporting::kSections) {
      if (text::EqualsIgnoringAsciiCase(name, section.key)) named = &section;
      known += (known.empty() ? "" : ", ") + std::string(section.key);
    }
    if (!named) throw transfer::UsageError("unknown section " + name + " (" + known + ")");
    s.*named->wanted = true;
  }
  return s;
}

// A run of the engine from Python: progress goes to `progress` now and then, and a
// Ctrl-C (Python's own SIGINT handler, run by PyErr_CheckSignals) or an exception the
// callback raises stops it between two calls, as the command's Ctrl-C does. Called on
// the thread that released the GIL; takes it back only for those moments.
class PythonRun {
 public:
  explicit PythonRun(py::object progress) : progress_(std::move(progress)) {}

  transfer::TransferOptions Options(bool dry_run, bool per_call, int wait,
                                    const std::string& target) {
    transfer::TransferOptions options;
    options.dry_run = dry_run;
    options.per_call = per_call;
    options.lock_wait_seconds = wait;
    options.target_name = target;
    if (!progress_.is_none())
      options.progress = [this](const transfer::TransferProgress& p) { Progress(p); };
    options.stop_requested = [this] { return StopRequested(); };
    return options;
  }

  // The exception that stopped the run (KeyboardInterrupt, or the callback's), or None.
  py::object Stopper() {
    if (!stopper_) return py::none();
    py::object value = stopper_->value();
    return value;
  }

 private:
  void Progress(const transfer::TransferProgress& p) {
    auto now = Clock::now();
    if (stopper_ || (now - last_progress_ < kProgressEvery && p.done < p.total)) return;
    last_progress_ = now;
    py::gil_scoped_acquire gil;
    try {
      progress_(transfer::RowKindName(p.kind), p.done, p.total);
    } catch (py::error_already_set& e) {
      stopper_ = std::move(e);
    }
  }

  bool StopRequested() {
    if (stopper_) return true;
    auto now = Clock::now();
    if (now - last_check_ < kSignalCheckEvery) return false;
    last_check_ = now;
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) stopper_ = py::error_already_set();
    return stopper_.has_value();
  }

  py::object progress_;
  Clock::time_point last_progress_{}, last_check_{};
  std::optional<py::error_already_set> stopper_;
};

// Sends a plan with the GIL released; returns the report's JSON and what stopped it.
std::tuple<std::string, py::object> RunPlanned(transfer::PlannedRun planned, const Database& to,
                                               bool dry_run, bool per_call, int wait,
                                               py::object progress) {
  PythonRun run(std::move(progress));
  transfer::TransferOptions options = run.Options(dry_run, per_call, wait, to.display);
  std::string json;
  {
    py::gil_scoped_release released;
    transfer::TransferReport report = transfer::RunImport(planned.plan, to.dsn, options);
    report.run = std::move(planned.run);
    json = transfer::ReportJson(report);
  }
  return {std::move(json), run.Stopper()};
}

std::string CensusOf(const std::string& db) {
  Database d = transfer::ResolveDatabase(Plain(db, "db"));
  py::gil_scoped_release released;
  return transfer::CensusJson(d.display, transfer::TakeCensusOf(d));
}

void Init(const std::string& path, bool force) {
  Plain(path, "path");
  py::gil_scoped_release released;
  schema::CreatePayrollDatabase(path, force);
}

py::dict Sample(const std::string& path, int employees, uint64_t seed, bool messy, bool force) {
  Plain(path, "path");
  if (employees < 0) throw transfer::UsageError("employees must not be negative");
  sample::SampleSummary s;
  {
    py::gil_scoped_release released;
    if (messy) {
      sample::MessyOptions options;
      options.seed = seed;
      options.employees = employees;
      options.overwrite = force;
      s = sample::CreateMessyDatabase(path, options);
    } else {
      sample::SampleOptions options;
      options.seed = seed;
      options.employees = employees;
      options.overwrite = force;
      s = sample::CreateSampleDatabase(path, options);
    }
  }
  py::dict d;
  d["departments"] = s.departments;
  d["banks"] = s.banks;
  d["employees"] = s.employees;
  d["properties"] = s.properties;
  d["payroll_items"] = s.payroll_items;
  d["reference_codes"] = s.reference_codes;
  return d;
}

std::vector<std::pair<std::string, int64_t>> Export(
    const std::string& source, int32_t payroll_class, const std::string& path,
    const std::optional<std::vector<std::string>>& section_names, const std::string& dep_filter,
    const std::string& emp_filter, bool force) {
  transfer::RequireClassNumber(payroll_class, "payroll_class");
  const transfer::Sections sections = SectionsOf(section_names);
  transfer::RequireFilterSections(sections, dep_filter, emp_filter, "dep", "emp");
  Database db = transfer::ResolveDatabase(Plain(source, "source"));
  Plain(path, "path");
  std::error_code ec;
  if (!force && std::filesystem::exists(path, ec))
    throw com::Error(com::kErrInvalidArgument, "impexp",
                     path + " exists already; give force=True to replace it");
  py::gil_scoped_release released;
  transfer::RequireSourceClass(db, payroll_class);
  host::Runtime runtime;
  return transfer::ExportClassToFile(
      runtime, db.dsn, payroll_class, sections, dep_filter, emp_filter,
      transfer::MakeOrigin(payroll_class, sections.Names(), dep_filter, emp_filter), path);
}

// Refuses a wait for the target's lock that is not a number of seconds from 0 to a day.
void RequireWait(int wait) {
  if (wait < 0 || wait > transfer::kLongestLockWait)
    throw transfer::UsageError("wait " + std::to_string(wait) + ": seconds from 0 to " +
                               std::to_string(transfer::kLongestLockWait));
}

std::tuple<std::string, py::object> ImportFile(const std::string& path, const std::string& target,
                                               int32_t to_class, bool dry_run, bool per_call,
                                               int wait, py::object progress) {
  if (to_class != 0) transfer::RequireClassNumber(to_class, "to_class");
  RequireWait(wait);
  Plain(path, "path");
  Database to = transfer::ResolveDatabase(Plain(target, "target"));
  transfer::PlannedRun planned = [&] {
    py::gil_scoped_release released;
    transfer::RequireTransferFile(path);
    transfer::RequirePayrollTarget(to);
    transfer::RequireWritableTarget(to, wait);
    return transfer::PlanFromTransferFile(path, to, to_class);
  }();
  return RunPlanned(std::move(planned), to, dry_run, per_call, wait, std::move(progress));
}

std::tuple<std::string, py::object> Transfer(
    const std::string& source, const std::string& target, int32_t payroll_class, int32_t to_class,
    const std::optional<std::vector<std::string>>& section_names, const std::string& dep_filter,
    const std::string& emp_filter, bool dry_run, bool per_call, int wait, py::object progress,
    bool with_parents) {
  transfer::RequireClassNumber(payroll_class, "payroll_class");
  if (to_class != 0) transfer::RequireClassNumber(to_class, "to_class");
  RequireWait(wait);
  const transfer::Sections sections = SectionsOf(section_names);
  transfer::RequireFilterSections(sections, dep_filter, emp_filter, "dep", "emp");
  Database from = transfer::ResolveDatabase(Plain(source, "source")),
           to = transfer::ResolveDatabase(Plain(target, "target"));
  transfer::PlannedRun planned = [&] {
    py::gil_scoped_release released;
    transfer::RequireDistinctDatabases(from, to);
    transfer::RequireSourceClass(from, payroll_class);
    transfer::RequirePayrollTarget(to);
    transfer::RequireWritableTarget(to, wait);
    return transfer::PlanFromDatabase(from, to, payroll_class, to_class, sections, dep_filter,
                                      emp_filter, {}, with_parents);
  }();
  return RunPlanned(std::move(planned), to, dry_run, per_call, wait, std::move(progress));
}

// (kind, key, what) of each row verify lists.
using VerifyRows = std::vector<std::tuple<std::string, std::string, std::string>>;

VerifyRows RowsOf(const std::vector<transfer::VerifyDifference>& found) {
  VerifyRows rows;
  rows.reserve(found.size());
  for (const auto& d : found) rows.emplace_back(transfer::RowKindName(d.kind), d.key, d.what);
  return rows;
}

// Rows compared, then the differences, the missing rows and the rows without a counterpart.
std::tuple<int64_t, VerifyRows, VerifyRows, VerifyRows> Verify(
    const std::string& source, const std::string& target, int32_t payroll_class, int32_t to_class,
    const std::optional<std::vector<std::string>>& section_names, const std::string& dep_filter,
    const std::string& emp_filter) {
  transfer::RequireClassNumber(payroll_class, "payroll_class");
  if (to_class != 0) transfer::RequireClassNumber(to_class, "to_class");
  transfer::VerifyOptions options;
  options.sections = SectionsOf(section_names);
  transfer::RequireFilterSections(options.sections, dep_filter, emp_filter, "dep", "emp");
  options.dep_filter = dep_filter;
  options.emp_filter = emp_filter;
  Database from = transfer::ResolveDatabase(Plain(source, "source")),
           to = transfer::ResolveDatabase(Plain(target, "target"));
  py::gil_scoped_release released;
  transfer::RequireSourceClass(from, payroll_class);
  transfer::RequirePayrollTarget(to);
  transfer::VerifyResult result = transfer::Verify(
      from.dsn, payroll_class, to.dsn, to_class != 0 ? to_class : payroll_class, options);
  return {result.rows_compared, RowsOf(result.differences), RowsOf(result.missing),
          RowsOf(result.unmatched)};
}

}  // namespace

}  // namespace impexp::python

PYBIND11_MODULE(_impexp, m) {
  using namespace impexp;
  using namespace impexp::python;
  m.doc() = "The native half of the impexp package; use the package itself.";
  transfer::RegisterDefaultServices();
  py::register_exception_translator(TranslateError);

  m.def(
      "_set_error_classes",
      [](py::object error, py::object refused, py::object database) {
        ErrorTypes() = {std::move(error), std::move(refused), std::move(database)};
      },
      py::arg("error"), py::arg("refused"), py::arg("database"));
  m.def("classes", &CensusOf, py::arg("db"));
  m.def("init", &Init, py::arg("path"), py::arg("force"));
  m.def("sample", &Sample, py::arg("path"), py::arg("employees"), py::arg("seed"), py::arg("messy"),
        py::arg("force"));
  m.def("export", &Export, py::arg("source"), py::arg("payroll_class"), py::arg("path"),
        py::arg("sections"), py::arg("dep_filter"), py::arg("emp_filter"), py::arg("force"));
  m.def("import_file", &ImportFile, py::arg("path"), py::arg("target"), py::arg("to_class"),
        py::arg("dry_run"), py::arg("per_call"), py::arg("wait"), py::arg("progress"));
  m.def("transfer", &Transfer, py::arg("source"), py::arg("target"), py::arg("payroll_class"),
        py::arg("to_class"), py::arg("sections"), py::arg("dep_filter"), py::arg("emp_filter"),
        py::arg("dry_run"), py::arg("per_call"), py::arg("wait"), py::arg("progress"),
        py::arg("with_parents"));
  m.def("verify", &Verify, py::arg("source"), py::arg("target"), py::arg("payroll_class"),
        py::arg("to_class"), py::arg("sections"), py::arg("dep_filter"), py::arg("emp_filter"));
  m.def("localised", &transfer::Localised, py::arg("text"), py::arg("language"));
  m.def("message_texts", &transfer::MessageTexts, py::arg("language"));
  m.attr("version") = transfer::ImpexpVersion();
}
