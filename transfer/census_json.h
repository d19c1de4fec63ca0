#pragma once
// A census as JSON: what `impexp classes --json` prints and what the Python module's
// classes() returns, one form for both.
#include <nlohmann/json.hpp>
#include <string>

#include "transfer/class_census.h"
#include "transfer/database_name.h"

namespace impexp::transfer {

// The census of `db`; what it throws names the database.
Census TakeCensusOf(const Database& db);

// One class's counts: {"class": N, "departments", "employees", "formulas",
// "zero_setting_rules", "tax_tables", "tax_items", "tax_initialisations"}. The page
// reads the same keys.
nlohmann::ordered_json ClassCountsJson(const ClassCounts& counts);

// {"classes": [ClassCountsJson...], "shared": {"banks", "payroll_items", "properties",
//  "reference_types", "reference_codes"}}: the census as the page's classes route
// answers it.
nlohmann::ordered_json CensusObject(const Census& census);

// {"database": `display`} and CensusObject's keys, indented by two.
std::string CensusJson(const std::string& display, const Census& census);

}  // namespace impexp::transfer
