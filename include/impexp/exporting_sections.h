#pragma once
// The sections of an export: what a request asks for, and how the export's request, the
// command's options, the page and the Python module name each one. A new section is
// one row of kSections.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace impexp::exporting {

// Which sections a request asks for: one flag per row of kSections.
struct SectionFlags {
  bool dep = false, emp = false, bank = false, pa_item = false, formula = false, zero = false,
       tax = false, ref = false;

  static SectionFlags All();
  bool Any() const;
  std::vector<std::string> Names() const;  // the request keys that are set, in kSections order
  bool Has(std::string_view key) const;    // whether the section of request key `key` is set
};

struct SectionInfo {
  const char* key;        // the request key of the export ("Dep"), in the order it exports
  const char* flag;       // the command's option ("--dep")
  const char* page_name;  // the page's name ("dep")
  const char* label;      // for people ("Departments")
  bool SectionFlags::*wanted;
};

inline constexpr SectionInfo kSections[] = {
    {"Dep", "--dep", "dep", "Departments", &SectionFlags::dep},
    {"Emp", "--emp", "emp", "Employees", &SectionFlags::emp},
    {"Bank", "--bank", "bank", "Banks", &SectionFlags::bank},
    {"PaItem", "--pa-item", "pa-item", "Payroll items", &SectionFlags::pa_item},
    {"Formula", "--formula", "formula", "Formulas", &SectionFlags::formula},
    {"Zero", "--zero", "zero", "Zero-setting rules", &SectionFlags::zero},
    {"Tax", "--tax", "tax", "Tax tables, tax items and tax initialisations", &SectionFlags::tax},
    {"Ref", "--ref", "ref", "Reference types and codes", &SectionFlags::ref},
};

inline SectionFlags SectionFlags::All() {
  SectionFlags all;
  for (const SectionInfo& section : kSections) all.*section.wanted = true;
  return all;
}

inline bool SectionFlags::Any() const {
  for (const SectionInfo& section : kSections)
    if (this->*section.wanted) return true;
  return false;
}

inline std::vector<std::string> SectionFlags::Names() const {
  std::vector<std::string> names;
  for (const SectionInfo& section : kSections)
    if (this->*section.wanted) names.emplace_back(section.key);
  return names;
}

inline bool SectionFlags::Has(std::string_view key) const {
  for (const SectionInfo& section : kSections)
    if (key == section.key) return this->*section.wanted;
  return false;
}

}  // namespace impexp::exporting
