/*
 * Maps keys, compared case-insensitively in ASCII, to values: entries_ keeps the pairs in
 * insertion order, and index_, an open-addressed table probed linearly, points into it. SetValue
 * grows index_ before it probes, so the table stays at most half full and each probe reaches an
 * empty slot.
 */
#include "impexp/tovan_dictionary.h"
#include "platform/text/strings.h"

namespace impexp::tovan {

namespace {
const com::Variant kEmpty;
}

std::string FoldCase(std::string_view text) { return text::AsciiUpper(text); }

namespace {

using text::HashIgnoringAsciiCase;

// The hash fills the high 32 bits and position + 1 the low ones, so 0 stays free to mark an empty
// slot: entry 0 with hash 5 packs as 0x500000001.
constexpr uint64_t Slot(uint32_t hash, size_t position) {
  return (static_cast<uint64_t>(hash) << 32) | (position + 1);
}
constexpr uint32_t HashOf(uint64_t slot) { return static_cast<uint32_t>(slot >> 32); }
constexpr size_t PositionOf(uint64_t slot) { return static_cast<uint32_t>(slot) - 1; }

}  // namespace

size_t Dictionary::SlotOf(std::string_view key, uint32_t hash) const {
  const size_t mask = index_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint64_t slot = index_[i];
    if (slot == 0) return i;
    if (HashOf(slot) == hash &&
        text::EqualsIgnoringAsciiCase(entries_[PositionOf(slot)].first, key))
      return i;
  }
}

void Dictionary::Rehash(size_t count) {
  // The smallest power of two from 16 up that is at least twice `count`: 9 entries give 32. The
  // table only grows.
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  if (size <= index_.size()) return;
  std::vector<uint64_t> old = std::move(index_);
  index_.assign(size, 0);
  for (uint64_t slot : old) {
    if (slot == 0) continue;
    size_t i = HashOf(slot) & (size - 1);
    while (index_[i] != 0) i = (i + 1) & (size - 1);
    index_[i] = slot;
  }
}

const com::Variant& Dictionary::GetValue(std::string_view key, const com::Variant& fallback) const {
  if (index_.empty()) return fallback;
  uint64_t slot = index_[SlotOf(key, HashIgnoringAsciiCase(key))];
  return slot == 0 ? fallback : entries_[PositionOf(slot)].second;
}

const com::Variant& Dictionary::GetValue(std::string_view key) const {
  return GetValue(key, kEmpty);
}

void Dictionary::SetValue(std::string_view key, com::Variant value) {
  // Grows first, because Rehash replaces index_, which would leave `slot` below dangling.
  Rehash(entries_.size() + 1);
  uint32_t hash = HashIgnoringAsciiCase(key);
  uint64_t& slot = index_[SlotOf(key, hash)];
  if (slot != 0) {
    entries_[PositionOf(slot)].second = std::move(value);
    return;
  }
  slot = Slot(hash, entries_.size());
  entries_.emplace_back(std::string(key), std::move(value));
}

bool Dictionary::Exists(std::string_view key) const {
  return !index_.empty() && index_[SlotOf(key, HashIgnoringAsciiCase(key))] != 0;
}

void Dictionary::Reserve(size_t count) {
  entries_.reserve(count);
  Rehash(count);
}

com::Variant Nz(const com::Variant& value, const com::Variant& fallback) {
  return value.IsNull() || value.IsEmpty() ? fallback : value;
}

}  // namespace impexp::tovan
