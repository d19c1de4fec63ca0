#include "component/import/named_value.h"

#include "component/import/sql_text.h"
#include "impexp/error.h"
#include "platform/text/utf8.h"

namespace impexp::importing {

namespace {

constexpr size_t kShownBytes = 60;

// Runs `convert` on `value`; a com::Error it raises comes back with the key and value.
template <class Convert>
auto Named(std::string_view key, const com::Variant& value, Convert convert) {
  try {
    return convert(value);
  } catch (const com::Error& e) {
    throw e.Rephrased(e.description() + ": " + std::string(key) + " = " + ValueForMessage(value));
  }
}

}  // namespace

std::string ValueForMessage(const com::Variant& value) {
  switch (value.type()) {
    case com::VarType::kEmpty:
      return "Empty";
    case com::VarType::kNull:
      return "Null";
    case com::VarType::kObject:
      return "an object";
    case com::VarType::kBool:
      return value.AsBool() ? "True" : "False";
    case com::VarType::kDate:
      return value.AsDate().ToDisplayText();
    case com::VarType::kText: {
      std::string_view text = value.AsText();
      // The message travels on as UTF-8 (reports, JSON): a broken text is not copied into it.
      if (!text::IsValidUtf8(text)) return "a text that is not valid UTF-8";
      if (text.size() <= kShownBytes) return "'" + std::string(text) + "'";
      return "'" + std::string(text::Utf8Prefix(text, kShownBytes)) + "...' (" +
             std::to_string(text.size()) + " bytes)";
    }
    default:
      return value.TextForm();
  }
}

int32_t WholeValue(std::string_view key, const com::Variant& value) {
  return Named(key, value, [](const com::Variant& v) { return v.ToInt32(); });
}

int16_t SmallWholeValue(std::string_view key, const com::Variant& value) {
  return Named(key, value, [](const com::Variant& v) { return v.ToInt16(); });
}

std::string TextValue(std::string_view key, const com::Variant& value) {
  return Named(key, value, [](const com::Variant& v) { return v.ToText(); });
}

int32_t RowWhole(const tovan::Dictionary& row, std::string_view key, const com::Variant& fallback) {
  return WholeValue(key, row.GetValue(key, fallback));
}

std::string RowText(const tovan::Dictionary& row, std::string_view key,
                    const com::Variant& fallback) {
  return TextValue(key, row.GetValue(key, fallback));
}

}  // namespace impexp::importing
