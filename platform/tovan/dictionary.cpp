#include "platform/tovan/dictionary.h"

#include "platform/text/strings.h"

namespace impexp::tovan {

namespace {
const com::Variant kEmpty;
}

std::string FoldCase(std::string_view text) { return text::AsciiUpper(text); }

// Keys are folded for the index on the stack: a look-up copies nothing.
using FoldedKey = text::AsciiUpperView;

const com::Variant& Dictionary::GetValue(std::string_view key, const com::Variant& fallback) const {
  auto it = index_.find(FoldedKey(key).view());
  return it == index_.end() ? fallback : entries_[it->second].second;
}

const com::Variant& Dictionary::GetValue(std::string_view key) const {
  return GetValue(key, kEmpty);
}

void Dictionary::SetValue(std::string_view key, com::Variant value) {
  auto [it, inserted] = index_.try_emplace(std::string(FoldedKey(key).view()), entries_.size());
  if (inserted)
    entries_.emplace_back(std::string(key), std::move(value));
  else
    entries_[it->second].second = std::move(value);
}

bool Dictionary::Exists(std::string_view key) const {
  return index_.find(FoldedKey(key).view()) != index_.end();
}

void Dictionary::Reserve(size_t count) {
  entries_.reserve(count);
  index_.reserve(count);
}

com::Variant Nz(const com::Variant& value, const com::Variant& fallback) {
  return value.IsNull() || value.IsEmpty() ? fallback : value;
}

}  // namespace impexp::tovan
