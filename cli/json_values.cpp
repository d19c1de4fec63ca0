/*
 * Converts between flat JSON and the engine's variants. A --dict object becomes a dictionary of
 * scalars; malformed text, a non-object, a nested value or an unsigned number past INT64_MAX
 * throws UsageError. A scalar variant becomes a JSON value for printing.
 */
#include "cli/json_values.h"

#include <cstdint>

#include "cli/cli_support.h"

namespace impexp::cli {

std::shared_ptr<tovan::Dictionary> DictionaryFromJson(const std::string& text) {
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    throw UsageError(std::string("--dict is not valid JSON: ") + e.what());
  }
  if (!json.is_object()) throw UsageError("--dict must be a JSON object");
  auto dict = std::make_shared<tovan::Dictionary>();
  // Order matters: the unsigned range test comes before is_number_integer, which also holds for
  // unsigned values, so 9223372036854775808 is refused instead of stored negative. Arrays and
  // objects fall through to the last branch.
  for (const auto& [key, value] : json.items()) {
    if (value.is_null())
      dict->SetValue(key, com::Variant::Null());
    else if (value.is_boolean())
      dict->SetValue(key, com::Variant(value.get<bool>()));
    else if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
      // Read as it stands, such a number would wrap around to a negative one.
      throw UsageError("--dict value of " + key +
                       " is outside the range of a whole number: " + value.dump());
    else if (value.is_number_integer())
      dict->SetValue(key, com::Variant(value.get<int64_t>()));
    else if (value.is_number())
      dict->SetValue(key, com::Variant(value.get<double>()));
    else if (value.is_string())
      dict->SetValue(key, com::Variant(value.get<std::string>()));
    else
      throw UsageError("--dict value of " + key + " must be a number, text, Boolean or null");
  }
  return dict;
}

nlohmann::json ScalarToJson(const com::Variant& value) {
  switch (value.type()) {
    case com::VarType::kEmpty:
    case com::VarType::kNull:
    case com::VarType::kObject:
      return nullptr;
    case com::VarType::kBool:
      return value.AsBool();
    case com::VarType::kInt:
      return value.AsInt();
    case com::VarType::kDouble:
      return value.AsDouble();
    // Decimals and dates go out as their text, not as JSON numbers.
    case com::VarType::kDecimal:
      return value.AsDecimal().ToString();
    case com::VarType::kText:
      return value.AsText();
    case com::VarType::kDate:
      return value.AsDate().ToDisplayText();
  }
  // Reached only for a type value outside the cases listed above.
  return nullptr;
}

}  // namespace impexp::cli
