#pragma once
// Plain JSON for values the command reads on its command line (--dict) and prints.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "impexp/tovan_dictionary.h"
#include "impexp/variant.h"

namespace impexp::cli {

// A JSON object as a row or request dictionary: integers as whole numbers, other
// numbers as floating, true/false as Booleans (-1/0), null as Null, strings as text.
// Throws UsageError when the text is no JSON object or holds nested values.
std::shared_ptr<tovan::Dictionary> DictionaryFromJson(const std::string& text);

// A scalar value as JSON (dates as text); objects as null.
nlohmann::json ScalarToJson(const com::Variant& value);

}  // namespace impexp::cli
