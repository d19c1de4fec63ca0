#pragma once
// A census as JSON: what `impexp classes --json` prints and what the Python module's
// classes() returns, one form for both.
#include <string>

#include "transfer/class_census.h"
#include "transfer/database_name.h"

namespace impexp::transfer {

// The census of `db`; what it throws names the database.
Census TakeCensusOf(const Database& db);

// {"database": `display`, "classes": [{"class": N, "departments": ..., ...}],
//  "shared": {"banks": ..., ...}}, indented by two.
std::string CensusJson(const std::string& display, const Census& census);

}  // namespace impexp::transfer
