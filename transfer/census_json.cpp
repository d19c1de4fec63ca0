#include "transfer/census_json.h"

#include <nlohmann/json.hpp>

#include "impexp/error.h"

namespace impexp::transfer {

Census TakeCensusOf(const Database& db) {
  try {
    return TakeCensus(db.dsn);
  } catch (const com::Error& e) {
    throw e.Rephrased(db.display + ": " + e.description());
  }
}

nlohmann::ordered_json ClassCountsJson(const ClassCounts& c) {
  return {{"class", c.payroll_class},
          {"departments", c.departments},
          {"employees", c.employees},
          {"formulas", c.formulas},
          {"zero_setting_rules", c.zero_set_rules},
          {"tax_tables", c.tax_tables},
          {"tax_items", c.tax_items},
          {"tax_initialisations", c.tax_inits}};
}

nlohmann::ordered_json CensusObject(const Census& census) {
  nlohmann::ordered_json classes = nlohmann::ordered_json::array();
  for (const auto& c : census.classes) classes.push_back(ClassCountsJson(c));
  const auto& s = census.shared;
  return {{"classes", std::move(classes)},
          {"shared",
           {{"banks", s.banks},
            {"payroll_items", s.payroll_items},
            {"properties", s.properties},
            {"reference_types", s.reference_types},
            {"reference_codes", s.reference_codes}}}};
}

std::string CensusJson(const std::string& display, const Census& census) {
  nlohmann::ordered_json out = {{"database", display}};
  nlohmann::ordered_json object = CensusObject(census);
  out["classes"] = std::move(object["classes"]);
  out["shared"] = std::move(object["shared"]);
  return out.dump(2);
}

}  // namespace impexp::transfer
