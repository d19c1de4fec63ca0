// impexp classes DB: the payroll classes a database holds, with what each holds and
// what all of them share.
#include <fmt/format.h>

#include <iostream>
#include <memory>

#include "cli/cli_support.h"
#include "cli/verbs.h"
#include "transfer/census_json.h"

namespace impexp::cli {

namespace {

struct ClassesCommand {
  std::string db;
  bool json = false;
};

void PrintTable(const Database& db, const transfer::Census& census) {
  size_t n = census.classes.size();
  fmt::print("{}: {} payroll class{}\n", db.display, n == 0 ? "no" : std::to_string(n),
             n == 1 ? "" : "es");
  if (n > 0) {
    auto line = [](const auto& cls, const auto& a, const auto& b, const auto& c, const auto& d,
                   const auto& e, const auto& f, const auto& g) {
      fmt::print("{:>5} {:>11} {:>9} {:>8} {:>10} {:>10} {:>9} {:>10}\n", cls, a, b, c, d, e, f, g);
    };
    line("class", "departments", "employees", "formulas", "zero rules", "tax tables", "tax items",
         "tax inits");
    for (const auto& c : census.classes)
      line(c.payroll_class, c.departments, c.employees, c.formulas, c.zero_set_rules, c.tax_tables,
           c.tax_items, c.tax_inits);
  }
  const auto& s = census.shared;
  fmt::print(
      "shared by all classes: {} banks, {} payroll items, {} properties, {} reference types, "
      "{} reference codes\n",
      s.banks, s.payroll_items, s.properties, s.reference_types, s.reference_codes);
}

int RunClasses(const ClassesCommand& o) {
  Database db = ResolveDatabase(o.db);
  transfer::Census census = transfer::TakeCensusOf(db);
  if (o.json)
    std::cout << transfer::CensusJson(db.display, census) << '\n';
  else
    PrintTable(db, census);
  return kExitOk;
}

}  // namespace

VerbSpec ClassesVerb() {
  auto o = std::make_shared<ClassesCommand>();
  VerbSpec verb{"classes",
                "List the payroll classes a database holds, with what each holds and what they "
                "share",
                "impexp classes source.db",
                std::string(kDatabaseNote) + "\n" + kClassNote +
                    "\nPer class: departments, employees, formulas, zero-setting rules, tax "
                    "rate tables, tax items and tax initialisations; banks, payroll items, "
                    "user-defined properties and reference lists are shared by all classes."};
  verb.Add("DB", &o->db, "Database file, or a property/connection string").Required();
  verb.Add("--json", &o->json, "Print the counts as JSON");
  verb.run = [o] { return RunClasses(*o); };
  return verb;
}

}  // namespace impexp::cli
