#include "platform/tovan/dictionary.h"

#include <array>

#include "platform/text/strings.h"

namespace impexp::tovan {

namespace {
const com::Variant kEmpty;
}

std::string FoldCase(std::string_view text) { return text::AsciiUpper(text); }

namespace {

// A key folded for the index, on the stack when it fits (keys are column names).
class FoldedKey {
 public:
  explicit FoldedKey(std::string_view key) {
    if (key.size() > buffer_.size()) {
      spill_ = FoldCase(key);
      view_ = spill_;
      return;
    }
    for (size_t i = 0; i < key.size(); ++i) buffer_[i] = text::AsciiUpper(key[i]);
    view_ = {buffer_.data(), key.size()};
  }
  FoldedKey(const FoldedKey&) = delete;
  FoldedKey& operator=(const FoldedKey&) = delete;
  std::string_view view() const { return view_; }

 private:
  std::array<char, 64> buffer_;
  std::string spill_;
  std::string_view view_;
};

}  // namespace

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
