#pragma once
// The keyed value container that requests, exported lists and import rows travel in.
// Keys are compared without regard to letter case; insertion order is kept so that
// a dictionary enumerates (and serialises) its keys in the order they were filled.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "impexp/object.h"
#include "impexp/variant.h"

namespace impexp::tovan {

// Threads: not synchronized. One thread at a time uses a dictionary and the objects it
// holds; once filled, several threads may read it (const members only).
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
  // The slot of index_ that holds `key` (hashed to `hash`), or the empty slot where it
  // would go.
  size_t SlotOf(std::string_view key, uint32_t hash) const;
  // Makes index_ big enough for `count` keys at most half full.
  void Rehash(size_t count);

  std::vector<std::pair<std::string, com::Variant>> entries_;
  // Open addressing over entries_, linear probing: per slot the key's hash (high 32
  // bits) and its position in entries_ plus one (low 32 bits), 0 when empty. Keys are
  // hashed and compared without regard to case where they are, so that neither storing
  // nor looking up makes a folded copy or a node per key (an import row stores some
  // sixty).
  std::vector<uint64_t> index_;
};

// `fallback` when `value` is Null or Empty, otherwise `value` unchanged.
com::Variant Nz(const com::Variant& value, const com::Variant& fallback);

// ASCII case folding used for keys, field names and ProgIDs.
std::string FoldCase(std::string_view text);

}  // namespace impexp::tovan
