/*
 * Encodes each row into the scratch string row_ with Put, then appends it whole to the last block
 * and records where it starts in row_starts_. Reads find that start through BlockOf and walk the
 * values with Take in column order, since every value has its own length. Values holding objects
 * stay as variants in objects_, and the bytes keep only their index there. Clear drops the rows
 * but keeps the column count.
 */
#include "platform/ado/packed_rows.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace impexp::ado {

namespace {

// PutRaw and TakeRaw copy these types byte for byte with append and memcpy, which is valid only
// for trivially copyable types.
static_assert(std::is_trivially_copyable_v<com::Decimal>);
static_assert(std::is_trivially_copyable_v<com::DateTime>);

// One byte before each value. Booleans carry their value in the tag and have no further bytes;
// kEmpty and kNull have none either.
enum Tag : uint8_t {
  kEmpty,
  kNull,
  kFalse,
  kTrue,
  kInt,
  kDouble,
  kDecimal,
  kText,
  kDate,
  kObject,
};

// Whole numbers zigzag-encoded (small negatives stay short), 7 bits a byte.
void PutVarint(std::string& out, uint64_t v) {
  // Low 7 bits first, with the high bit set while more follow: 300 becomes 0xAC then 0x02.
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Reads from `at` until a byte without the high bit and leaves `at` just past that byte.
uint64_t TakeVarint(const std::string& in, size_t& at) {
  uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    auto byte = static_cast<uint8_t>(in[at++]);
    v |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return v;
  }
}

// Maps -1 to 1, 1 to 2 and -2 to 3, so small magnitudes of either sign take one varint byte.
uint64_t ZigZag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
// Undoes ZigZag: 3 gives 1 ^ -1, which is -2.
int64_t UnZigZag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

template <class T>
void PutRaw(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
T TakeRaw(const std::string& in, size_t& at) {
  T value;
  std::memcpy(&value, in.data() + at, sizeof value);
  at += sizeof value;
  return value;
}

// A block grows by reallocation up to this size; further rows go into new blocks.
constexpr size_t kBlockBytes = size_t{1} << 20;
// The low 40 bits of a row start hold the offset in its block and the bits above hold the block
// index: block 2, offset 100 is (2 << 40) | 100.
constexpr int kOffsetBits = 40;

}  // namespace

// The row is encoded first so that its size is known before a block is chosen.
void PackedRows::Append(const com::Variant* values) {
  row_.clear();
  for (size_t c = 0; c < columns_; ++c) Put(values[c]);
  // A new block starts only when there is none yet, or when the row would pass the last block's
  // capacity and that capacity already reached kBlockBytes; below that the block just grows.
  if (blocks_.empty() || (blocks_.back().size() + row_.size() > blocks_.back().capacity() &&
                          blocks_.back().capacity() >= kBlockBytes)) {
    blocks_.emplace_back();
    // The first block grows from empty; each later one reserves 1 MiB, or the row's size when one
    // row is larger.
    if (blocks_.size() > 1) blocks_.back().reserve(std::max(kBlockBytes, row_.size()));
  }
  std::string& block = blocks_.back();
  row_starts_.push_back((uint64_t{blocks_.size() - 1} << kOffsetBits) | block.size());
  block += row_;
}

const std::string& PackedRows::BlockOf(size_t row, size_t& at) const {
  uint64_t start = row_starts_[row];
  at = static_cast<size_t>(start & ((uint64_t{1} << kOffsetBits) - 1));
  return blocks_[static_cast<size_t>(start >> kOffsetBits)];
}

void PackedRows::Put(const com::Variant& v) {
  switch (v.type()) {
    case com::VarType::kEmpty:
      row_.push_back(kEmpty);
      return;
    case com::VarType::kNull:
      row_.push_back(kNull);
      return;
    case com::VarType::kBool:
      row_.push_back(v.AsBool() ? kTrue : kFalse);
      return;
    case com::VarType::kInt:
      row_.push_back(kInt);
      PutVarint(row_, ZigZag(v.AsInt()));
      return;
    case com::VarType::kDouble:
      row_.push_back(kDouble);
      PutRaw(row_, v.AsDouble());
      return;
    case com::VarType::kDecimal:
      row_.push_back(kDecimal);
      PutRaw(row_, v.AsDecimal());
      return;
    case com::VarType::kText:
      row_.push_back(kText);
      PutVarint(row_, v.AsText().size());
      row_ += v.AsText();
      return;
    case com::VarType::kDate:
      row_.push_back(kDate);
      PutRaw(row_, v.AsDate());
      return;
    case com::VarType::kObject:
      row_.push_back(kObject);
      PutVarint(row_, objects_.size());
      objects_.push_back(v);
      return;
  }
}

// With `out` null the value is still read past, which is how Get skips the columns before the one
// asked for.
void PackedRows::Take(const std::string& bytes, size_t& at, com::Variant* out) const {
  auto tag = static_cast<Tag>(bytes[at++]);
  switch (tag) {
    case kEmpty:
      if (out) *out = com::Variant();
      return;
    case kNull:
      if (out) *out = com::Variant::Null();
      return;
    case kFalse:
    case kTrue:
      if (out) *out = com::Variant(tag == kTrue);
      return;
    case kInt: {
      int64_t v = UnZigZag(TakeVarint(bytes, at));
      if (out) *out = com::Variant(v);
      return;
    }
    case kDouble: {
      auto v = TakeRaw<double>(bytes, at);
      if (out) *out = com::Variant(v);
      return;
    }
    case kDecimal: {
      auto v = TakeRaw<com::Decimal>(bytes, at);
      if (out) *out = com::Variant(v);
      return;
    }
    case kText: {
      auto size = static_cast<size_t>(TakeVarint(bytes, at));
      if (out) *out = com::Variant(std::string(bytes, at, size));
      at += size;
      return;
    }
    case kDate: {
      auto v = TakeRaw<com::DateTime>(bytes, at);
      if (out) *out = com::Variant(v);
      return;
    }
    case kObject: {
      auto index = static_cast<size_t>(TakeVarint(bytes, at));
      if (out) *out = objects_[index];
      return;
    }
  }
}

// Costs time in proportion to `column`, because each earlier value must be walked to find where
// the wanted one starts.
com::Variant PackedRows::Get(size_t row, size_t column) const {
  size_t at;
  const std::string& bytes = BlockOf(row, at);
  for (size_t c = 0; c < column; ++c) Take(bytes, at, nullptr);
  com::Variant value;
  Take(bytes, at, &value);
  return value;
}

void PackedRows::Decode(size_t row, std::vector<com::Variant>& out) const {
  out.resize(columns_);
  size_t at;
  const std::string& bytes = BlockOf(row, at);
  for (size_t c = 0; c < columns_; ++c) Take(bytes, at, &out[c]);
}

void PackedRows::Clear() {
  blocks_.clear();
  // shrink_to_fit releases the memory as well as the contents; columns_ stays, so the object can
  // be filled again.
  blocks_.shrink_to_fit();
  row_.clear();
  row_.shrink_to_fit();
  row_starts_.clear();
  row_starts_.shrink_to_fit();
  objects_.clear();
}

}  // namespace impexp::ado
