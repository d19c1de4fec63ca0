#include "impexp/import/sql_text.h"

#include <cctype>

#include "impexp/import/pa_imp_exp_update.h"
#include "platform/com/error.h"

namespace impexp::importing {

std::string Quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

std::string Quoted(const com::Variant& value) { return Quoted(value.TextForm()); }

std::string Bare(const com::Variant& value, std::string_view key) {
  if (!value.IsBareNumber())
    throw com::Error(
        com::kErrTypeMismatch, PaImpExpUpdate::kProgId,
        "value of " + std::string(key) + " is not a number: '" + value.TextForm() + "'");
  return value.TextForm();
}

std::string Identifier(std::string_view name) {
  bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name.front()));
  for (char c : name) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
  if (!plain)
    throw com::Error(com::kErrInvalidArgument, PaImpExpUpdate::kProgId,
                     "column name is not a plain identifier: '" + std::string(name) + "'");
  return std::string(name);
}

std::string Whole(int32_t value) { return std::to_string(value); }

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool IsBlank(std::string_view text) { return TrimSpaces(text).empty(); }

}  // namespace impexp::importing
