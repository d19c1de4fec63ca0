#pragma once
// Safe splicing of row values into statement texts. The statement texts stay as the
// methods build them; only the values pass through here:
// - Quoted(v): the text form for a place between apostrophes, each apostrophe doubled;
// - Bare(v, key): the text form for an unquoted place; anything but a number or
//   Boolean (Null and absent values included) fails the call instead of reaching SQL;
// - Identifier(name): a column name from an extension list, which must be plain.
#include <cstdint>
#include <string>
#include <string_view>

#include "impexp/variant.h"

namespace impexp::importing {

std::string Quoted(const com::Variant& value);
std::string Quoted(std::string_view text);
inline std::string Quoted(const std::string& text) { return Quoted(std::string_view(text)); }
inline std::string Quoted(const char* text) { return Quoted(std::string_view(text)); }
std::string Bare(const com::Variant& value, std::string_view key);
std::string Identifier(std::string_view name);
std::string Whole(int32_t value);

// A text is blank when it is empty or holds only spaces.
bool IsBlank(std::string_view text);

}  // namespace impexp::importing
