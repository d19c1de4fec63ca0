// The native half of the Python module (impexp._impexp): the verbs over the library's
// one-call entry points (impexp/impexp.h), which refuse what the command refuses. Long
// work runs without the GIL; results leave as the report (kept, so that the command's
// report file can be written from it) with its JSON, or plain tuples, and the Python half
// (impexp/__init__.py, typed in _impexp.pyi) turns them into objects. The Python half
// checks the arguments' types, so that a caller never meets the binding's own words.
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
#include "impexp/impexp.h"
#include "impexp/transfer_file.h"
#include "platform/ado/connection_string.h"
#include "sample/messy_database.h"
#include "sample/sample_database.h"
#include "schema/schema.h"
#include "transfer/census_json.h"
#include "transfer/database_name.h"
#include "transfer/default_services.h"
#include "transfer/messages.h"
#include "transfer/report_output.h"
#include "transfer/target_access.h"

namespace py = pybind11;

namespace impexp::python {

namespace {

using Clock = std::chrono::steady_clock;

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

// A run of the engine from Python: progress goes to `progress` now and then, and a
// Ctrl-C (Python's own SIGINT handler, run by PyErr_CheckSignals) or an exception the
// callback raises stops it between two calls, as the command's Ctrl-C does. Called on
// the thread that released the GIL; takes it back only for those moments.
class PythonRun {
 public:
  explicit PythonRun(py::object progress) : progress_(std::move(progress)) {}

  // Options with the progress and the stop of this run.
  TransferOptions Options(bool dry_run, bool per_call, int lock_wait_seconds) {
    TransferOptions options;
    options.dry_run = dry_run;
    options.per_call = per_call;
    options.lock_wait_seconds = lock_wait_seconds;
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

// What a transfer or an import hands to Python: the report, its JSON, and what stopped it.
using RunResult = std::tuple<transfer::TransferReport, std::string, py::object>;

// Runs `call` (a transfer or an import with `options`) with the GIL released.
template <typename Call>
RunResult RunReleased(PythonRun& run, Call call) {
  transfer::TransferReport report;
  std::string json;
  {
    py::gil_scoped_release released;
    report = call();
    json = transfer::ReportJson(report);
  }
  return {std::move(report), std::move(json), run.Stopper()};
}

std::string CensusOf(const std::string& db) {
  Database d = Database::Named(db);
  py::gil_scoped_release released;
  return transfer::CensusJson(d.Display(), Census(d));
}

void Init(const std::string& path, bool force) {
  py::gil_scoped_release released;
  schema::CreatePayrollDatabase(path, force);
}

py::dict Sample(const std::string& path, int employees, uint64_t seed, bool messy, bool force) {
  if (employees < 0)
    throw com::Error(com::kErrInvalidArgument, "impexp", "employees must not be negative");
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

// The options that name what is carried: the class, the target's class, the sections and
// the filters; the rest stay as `options` has them.
TransferOptions WithClass(TransferOptions options, int32_t payroll_class, int32_t to_class,
                          const std::vector<std::string>& sections, const std::string& dep_filter,
                          const std::string& emp_filter) {
  options.payroll_class = payroll_class;
  options.to_class = to_class;
  options.sections = sections;
  options.dep_filter = dep_filter;
  options.emp_filter = emp_filter;
  return options;
}

SectionCounts ExportClass(const std::string& source, int32_t payroll_class, const std::string& path,
                          const std::vector<std::string>& sections, const std::string& dep_filter,
                          const std::string& emp_filter, bool with_parents, bool force) {
  TransferOptions options = WithClass({}, payroll_class, 0, sections, dep_filter, emp_filter);
  options.with_parents = with_parents;
  options.overwrite = true;  // the file was looked at here, to name force in the refusal
  Database db = Database::Named(source);
  std::error_code ec;
  if (!force && std::filesystem::exists(path, ec))
    throw com::Error(com::kErrInvalidArgument, "impexp",
                     path + " exists already; give force=True to replace it");
  py::gil_scoped_release released;
  return Export(db, path, options);
}

RunResult ImportFile(const std::string& path, const std::string& target, int32_t to_class,
                     bool dry_run, bool per_call, int wait, py::object progress) {
  PythonRun run(std::move(progress));
  TransferOptions options = run.Options(dry_run, per_call, wait);
  options.to_class = to_class;
  Database to = Database::Named(target);
  return RunReleased(run, [&] { return Import(path, to, options); });
}

RunResult TransferClass(const std::string& source, const std::string& target, int32_t payroll_class,
                        int32_t to_class, const std::vector<std::string>& sections,
                        const std::string& dep_filter, const std::string& emp_filter,
                        bool with_parents, bool dry_run, bool per_call, int wait,
                        py::object progress) {
  PythonRun run(std::move(progress));
  TransferOptions options = WithClass(run.Options(dry_run, per_call, wait), payroll_class,
                                      to_class, sections, dep_filter, emp_filter);
  options.with_parents = with_parents;
  Database from = Database::Named(source), to = Database::Named(target);
  return RunReleased(run, [&] { return Transfer(from, to, options); });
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
std::tuple<int64_t, VerifyRows, VerifyRows, VerifyRows> VerifyClass(
    const std::string& source, const std::string& target, int32_t payroll_class, int32_t to_class,
    const std::vector<std::string>& sections, const std::string& dep_filter,
    const std::string& emp_filter) {
  const TransferOptions options =
      WithClass({}, payroll_class, to_class, sections, dep_filter, emp_filter);
  Database from = Database::Named(source), to = Database::Named(target);
  py::gil_scoped_release released;
  transfer::VerifyResult result = Verify(from, to, options);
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
  // A run's report as the engine made it: written to a file as the command's --report
  // writes it, by the same writer.
  py::class_<transfer::TransferReport>(m, "Report")
      .def(
          "write",
          [](const transfer::TransferReport& report, const std::string& path) {
            py::gil_scoped_release released;
            transfer::WriteReportFile(report, path);
          },
          py::arg("path"));
  m.def("classes", &CensusOf, py::arg("db"));
  m.def("init", &Init, py::arg("path"), py::arg("force"));
  m.def("sample", &Sample, py::arg("path"), py::arg("employees"), py::arg("seed"), py::arg("messy"),
        py::arg("force"));
  m.def("export", &ExportClass, py::arg("source"), py::arg("payroll_class"), py::arg("path"),
        py::arg("sections"), py::arg("dep_filter"), py::arg("emp_filter"), py::arg("with_parents"),
        py::arg("force"));
  m.def("import_file", &ImportFile, py::arg("path"), py::arg("target"), py::arg("to_class"),
        py::arg("dry_run"), py::arg("per_call"), py::arg("wait"), py::arg("progress"));
  m.def("transfer", &TransferClass, py::arg("source"), py::arg("target"), py::arg("payroll_class"),
        py::arg("to_class"), py::arg("sections"), py::arg("dep_filter"), py::arg("emp_filter"),
        py::arg("with_parents"), py::arg("dry_run"), py::arg("per_call"), py::arg("wait"),
        py::arg("progress"));
  m.def("verify", &VerifyClass, py::arg("source"), py::arg("target"), py::arg("payroll_class"),
        py::arg("to_class"), py::arg("sections"), py::arg("dep_filter"), py::arg("emp_filter"));
  m.def(
      "localised",
      [](const std::string& text, const std::string& language) {
        return transfer::Localised(text, language);
      },
      py::arg("text"), py::arg("language"));
  m.def(
      "message_texts", [](const std::string& language) { return transfer::MessageTexts(language); },
      py::arg("language"));
  m.attr("longest_wait") = transfer::kLongestLockWait;
  m.attr("languages") = transfer::MessageLanguages();
  m.attr("version") = transfer::ImpexpVersion();
}
