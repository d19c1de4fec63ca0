#pragma once
// Row-major values packed into one byte buffer: a tag byte per value, then its bytes
// (whole numbers as variable-length integers, texts as a length and their bytes). An
// exported employee row of some sixty values takes a few hundred bytes this way instead
// of several kilobytes of variants, so a recordset of a whole class stays small. Past
// the first megabyte the bytes go into further blocks instead of a reallocated buffer,
// so growing never holds a large buffer twice.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "impexp/variant.h"

namespace impexp::ado {

class PackedRows {
 public:
  explicit PackedRows(size_t columns = 0) : columns_(columns) {}

  size_t columns() const { return columns_; }
  size_t rows() const { return row_starts_.size(); }
  // Appends one row of columns() values.
  void Append(const com::Variant* values);
  // The value at (`row`, `column`); both must be in range.
  com::Variant Get(size_t row, size_t column) const;
  // Every value of `row` into `out` (resized to columns()).
  void Decode(size_t row, std::vector<com::Variant>& out) const;
  void Clear();

 private:
  void Put(const com::Variant& value);
  // Reads the value at `at` of `bytes` (advancing it), or only skips it when `out` is null.
  void Take(const std::string& bytes, size_t& at, com::Variant* out) const;
  // The block and offset where `row` starts.
  const std::string& BlockOf(size_t row, size_t& at) const;

  size_t columns_;
  std::vector<std::string> blocks_;
  std::vector<uint64_t> row_starts_;  // block index << 40 | offset in the block
  std::string row_;                   // the row being appended
  std::vector<com::Variant> objects_;  // values that hold objects, stored as they are
};

}  // namespace impexp::ado
