#include "platform/tovan/dictionary.h"

#include <array>

#include "platform/text/strings.h"

namespace impexp::tovan {

namespace {
const com::Variant kEmpty;
}

std::string FoldCase(std::string_view text) { return text::AsciiUpper(text); }

namespace {

// `key` folded into `buffer` when it fits (keys are column names), else into `spill`.
std::string_view Folded(std::string_view key, std::array<char, 64>& buffer, std::string& spill) {
  if (key.size() > buffer.size()) return spill = FoldCase(key);
  for (size_t i = 0; i < key.size(); ++i) buffer[i] = text::AsciiUpper(key[i]);
  return {buffer.data(), key.size()};
}

}  // namespace

const com::Variant& Dictionary::GetValue(std::string_view key, const com::Variant& fallback) const {
  std::array<char, 64> buffer;
  std::string spill;
  auto it = index_.find(Folded(key, buffer, spill));
  return it == index_.end() ? fallback : entries_[it->second].second;
}

const com::Variant& Dictionary::GetValue(std::string_view key) const {
  return GetValue(key, kEmpty);
}

void Dictionary::SetValue(std::string_view key, com::Variant value) {
  std::array<char, 64> buffer;
  std::string spill;
  auto [it, inserted] =
      index_.try_emplace(std::string(Folded(key, buffer, spill)), entries_.size());
  if (inserted)
    entries_.emplace_back(std::string(key), std::move(value));
  else
    entries_[it->second].second = std::move(value);
}

bool Dictionary::Exists(std::string_view key) const {
  std::array<char, 64> buffer;
  std::string spill;
  return index_.find(Folded(key, buffer, spill)) != index_.end();
}

void Dictionary::Reserve(size_t count) {
  entries_.reserve(count);
  index_.reserve(count);
}

com::Variant Nz(const com::Variant& value, const com::Variant& fallback) {
  return value.IsNull() || value.IsEmpty() ? fallback : value;
}

}  // namespace impexp::tovan
