#pragma once
// Natural keys of the source ids that exported rows refer to. The import side finds
// departments and banks by number and payroll items, tax tables, tax items and
// reference types by name, so every id a row carries is written down, at export
// time, as the number or name it stands for in the source. A transfer file carries
// these keys, so a reference resolves whether or not its section was exported.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "impexp/tovan_dictionary.h"

namespace impexp::transfer {

struct GroupKey {
  std::string number;
  std::string name;
  bool operator==(const GroupKey&) const = default;
};

struct References {
  std::map<int64_t, std::string> department_numbers;  // t_PA_Item FItemID (class 2) -> FNumber
  std::map<int64_t, std::string> bank_numbers;        // t_PA_Item FItemID (class 81) -> FNumber
  std::map<int64_t, GroupKey> employee_groups;        // t_PA_ItemRef FItemRefID (type 90)
  std::map<int64_t, std::string> payroll_items;       // t_PAItem FItemID -> FItemName
  std::map<int64_t, std::string> tax_tables;          // t_pa_TaxPama FTaxID -> FName
  std::map<int64_t, std::string> tax_items;           // t_pa_TaxPaItem FID -> FName
  std::map<int64_t, std::string> reference_types;     // t_Pa_ItemRefType FTypeID -> FName

  bool operator==(const References&) const = default;
};

// The references as recordsets ("department", "bank", "employee_group", "payroll_item",
// "tax_table", "tax_item", "reference_type"), id first: the form a transfer file carries.
std::shared_ptr<tovan::Dictionary> ReferencesToList(const References& references);
// Back from that form; recordsets or rows it does not know are ignored.
References ReferencesFromList(const tovan::Dictionary& list);

}  // namespace impexp::transfer
