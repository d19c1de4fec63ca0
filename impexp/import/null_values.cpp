#include "impexp/import/null_values.h"

#include "impexp/import/pa_imp_exp_update.h"
#include "impexp/import/sql_text.h"
#include "platform/com/error.h"

namespace impexp::importing {

std::string Literal(const com::Variant& value) {
  if (value.IsNull()) return std::string(kNullLiteral);
  return "'" + Quoted(value) + "'";
}

std::string BareOrNull(const com::Variant& value, std::string_view key) {
  if (value.IsNull()) return std::string(kNullLiteral);
  return Bare(value, key);
}

std::string WholeOrNull(const com::Variant& value, std::string_view key) {
  if (value.IsNull()) return std::string(kNullLiteral);
  try {
    return Whole(value.ToInt32());
  } catch (const com::Error& e) {
    // The conversion's own words do not say which value it was.
    throw com::Error(e.number(), PaImpExpUpdate::kProgId,
                     "value of " + std::string(key) + " is not a whole number: " + e.description());
  }
}

std::string NameOf(const com::Variant& value) {
  return value.IsNull() ? std::string() : value.ToText();
}

std::string LinkId(const com::Variant& name, int32_t id) {
  return name.IsNull() ? std::string(kNullLiteral) : Whole(id);
}

}  // namespace impexp::importing
