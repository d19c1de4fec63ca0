#pragma once
// How a verb of the command describes itself: its name, purpose, an example, the
// options it takes and the action it runs. The verbs only describe; main.cpp alone
// turns these descriptions into the command-line parser, so the parser's large
// header is compiled once.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace impexp::cli {

struct OptionSpec {
  // Where the parsed value goes; a bool is a flag that takes no value, a list takes one
  // value each time the option is given.
  using Target =
      std::variant<bool*, std::string*, int32_t*, int64_t*, uint64_t*, std::vector<std::string>*>;

  std::string names;  // "--to", "-o,--output", or a positional such as "FILE"
  Target target = static_cast<bool*>(nullptr);
  std::string help;
  std::string value_name;  // what the value is in --help ("DB", "FILE", "N"); the type's otherwise
  bool required = false;
  bool show_default = false;   // print the value it starts with in --help
  bool existing_file = false;  // the value must name a file that exists
  // A number option: what it wants, in words for the line that refuses another value
  // ("a payroll class number from 1 up"), and its bounds.
  std::string wants;
  std::optional<int64_t> least, most;
  std::vector<std::string> choices;  // the value must be one of these
  std::vector<std::string> needs;    // options (by name) it cannot go without
  std::vector<std::string> excludes;
  bool* given = nullptr;  // set after parsing: whether the option appeared at all

  OptionSpec& Required() {
    required = true;
    return *this;
  }
  OptionSpec& Value(std::string name) {
    value_name = std::move(name);
    return *this;
  }
  OptionSpec& ShowDefault() {
    show_default = true;
    return *this;
  }
  OptionSpec& ExistingFile() {
    existing_file = true;
    return *this;
  }
  OptionSpec& Number(std::string what, std::optional<int64_t> from,
                     std::optional<int64_t> to = std::nullopt) {
    wants = std::move(what);
    least = from;
    most = to;
    return *this;
  }
  // A payroll class: a number from 1 up.
  OptionSpec& ClassNumber() { return Number("a payroll class number from 1 up", 1); }
  OptionSpec& Choices(std::vector<std::string> values) {
    choices = std::move(values);
    return *this;
  }
  OptionSpec& Needs(std::string option) {
    needs.push_back(std::move(option));
    return *this;
  }
  OptionSpec& Excludes(std::string option) {
    excludes.push_back(std::move(option));
    return *this;
  }
  OptionSpec& Given(bool* flag) {
    given = flag;
    return *this;
  }
};

struct VerbSpec {
  VerbSpec(std::string verb_name, std::string verb_purpose, std::string verb_example,
           std::string verb_notes)
      : name(std::move(verb_name)),
        purpose(std::move(verb_purpose)),
        example(std::move(verb_example)),
        notes(std::move(verb_notes)) {}

  std::string name;
  std::string purpose;  // one line, shown in the command's list of verbs and atop --help
  std::string example;  // one command line, starting with "impexp "
  std::string notes;    // what the internal names the options use mean (may be empty)
  std::vector<OptionSpec> options;
  std::function<int()> run;  // runs after parsing; returns the exit status

  // Adds an option (a flag when `target` is a bool) and returns it for refinement. The
  // reference is good until the next Add.
  OptionSpec& Add(std::string names, OptionSpec::Target target, std::string help) {
    OptionSpec& option = options.emplace_back();
    option.names = std::move(names);
    option.target = target;
    option.help = std::move(help);
    return option;
  }
};

// What the verbs' help says about the names they share.
inline constexpr const char* kDatabaseNote =
    "DB is a database file path, or, when it contains '=', a property string: a full sDsn "
    "such as ConnectString={Driver=SQLite;Database=/data/a.db};Language=CHS, or a plain "
    "connection string (ODBC or classic ADO) for SQL Server.";
inline constexpr const char* kClassNote =
    "A payroll class (FClsID) is one payroll of the company database, numbered 1, 2, ...; "
    "`impexp classes DB` lists the classes a database holds.";

}  // namespace impexp::cli
