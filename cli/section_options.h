#pragma once
// The section options shared by export and transfer: --dep, --emp, ... --all.
#include <CLI/CLI.hpp>

#include "transfer/class_export.h"

namespace impexp::cli {

struct SectionOptions {
  transfer::Sections sections;
  bool all = false;
  // The sections asked for; all of them when none was named.
  transfer::Sections Chosen() const {
    return all || !sections.Any() ? transfer::Sections::All() : sections;
  }
};

inline void AddSectionOptions(CLI::App* sub, SectionOptions& o) {
  sub->add_flag("--dep", o.sections.dep, "Departments");
  sub->add_flag("--emp", o.sections.emp, "Employees");
  sub->add_flag("--bank", o.sections.bank, "Banks");
  sub->add_flag("--pa-item", o.sections.pa_item, "Payroll items");
  sub->add_flag("--formula", o.sections.formula, "Formulas");
  sub->add_flag("--zero", o.sections.zero, "Zero-setting rules");
  sub->add_flag("--tax", o.sections.tax, "Tax tables, tax items and tax initialisations");
  sub->add_flag("--ref", o.sections.ref, "Reference types and codes");
  sub->add_flag("--all", o.all, "Every section (the default when none is named)");
}

}  // namespace impexp::cli
