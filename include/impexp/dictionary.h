#pragma once
// The keyed value container that requests, exported lists and import rows travel in.
// Keys are compared without regard to letter case; insertion order is kept so that
// a dictionary enumerates (and serialises) its keys in the order they were filled.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "impexp/object.h"
#include "impexp/variant.h"

namespace impexp::tovan {

class Dictionary : public com::Object {
 public:
  // The value stored under `key`, unchanged; `fallback` when the key is absent.
  const com::Variant& GetValue(std::string_view key, const com::Variant& fallback) const;
  // The value stored under `key`; Empty when absent (converts to 0 and to "").
  const com::Variant& GetValue(std::string_view key) const;
  // Stores (or replaces) the value under `key`.
  void SetValue(std::string_view key, com::Variant value);
  bool Exists(std::string_view key) const;
  // Makes room for `count` keys, for a caller that knows how many it will store.
  void Reserve(size_t count);
  size_t Count() const { return entries_.size(); }
  // Keys in insertion order, spelled as first stored.
  const std::vector<std::pair<std::string, com::Variant>>& Entries() const { return entries_; }

 private:
  // Looks a folded key up as a string_view, so that a look-up copies nothing.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const noexcept {
      return std::hash<std::string_view>{}(key);
    }
  };

  std::vector<std::pair<std::string, com::Variant>> entries_;
  // Folded key -> position in entries_.
  std::unordered_map<std::string, size_t, KeyHash, std::equal_to<>> index_;
};

// `fallback` when `value` is Null or Empty, otherwise `value` unchanged.
com::Variant Nz(const com::Variant& value, const com::Variant& fallback);

// ASCII case folding used for keys, field names and ProgIDs.
std::string FoldCase(std::string_view text);

}  // namespace impexp::tovan
