#pragma once
// A client-side recordset: every row of one result, fetched whole, in packed
// row-major storage (values are decoded when read). Fields are found by name without regard to
// case.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "impexp/object.h"
#include "impexp/variant.h"

namespace impexp::ado {

// Column types, numbered as the data-type codes of the component's interfaces.
enum class DataType : int {
  kEmpty = 0,
  kSmallInt = 2,
  kInteger = 3,
  kDouble = 5,
  kCurrency = 6,
  kDate = 7,
  kBoolean = 11,
  kBigInt = 20,
  kNumeric = 131,
  kDBTimeStamp = 135,
  kVarChar = 200,
  kVarWChar = 202,
};

struct FieldInfo {
  std::string name;
  DataType type = DataType::kVarWChar;
};

// The type of column `column` of row-major `values` (`columns` per row) that has no
// declared type: by what its values hold (whole numbers, floating, else text).
DataType DataTypeOfValues(const std::vector<com::Variant>& values, size_t columns, size_t column);
class Recordset;
// The same for column `column` of `rs`.
DataType DataTypeOfColumn(const Recordset& rs, size_t column);

// Receives the rows of one result while its statement steps (Connection::Stream): the
// fields first, then each row's values (fields.size() of them, valid only during the
// call), then End once the statement is done.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Begin(const std::vector<FieldInfo>& fields) = 0;
  virtual void Row(const com::Variant* values) = 0;
  virtual void End() {}
};

class Recordset;
// Hands every row of `rs` to `sink`, as a streamed result would come.
void SendRows(const Recordset& rs, RowSink& sink);

class PackedRows;  // the rows' storage, internal to the library

// Threads: it holds a cursor (MoveFirst, MoveNext), so one thread at a time uses a
// recordset; its rows are its own and never shared with another recordset.
class Recordset : public com::Object {
 public:
  // A closed recordset: what a statement without a result set gives.
  Recordset();
  // An open recordset over `values`, row-major, fields.size() values per row.
  Recordset(std::vector<FieldInfo> fields, std::vector<com::Variant> values);
  // An open recordset of `fields` without rows yet: AppendRow adds them, so that a long
  // result never exists as variants all at once.
  explicit Recordset(std::vector<FieldInfo> fields);
  // A copy holds rows of its own; a recordset moved from may only be assigned to or
  // destroyed.
  Recordset(const Recordset& other);
  Recordset& operator=(const Recordset& other);
  Recordset(Recordset&& other) noexcept;
  Recordset& operator=(Recordset&& other) noexcept;
  ~Recordset() override;
  // Adds a row of Fields().size() values.
  void AppendRow(const com::Variant* values);
  // Sets the type of a field once its values are known.
  void SetFieldType(size_t column, DataType type) { fields_[column].type = type; }

  bool IsOpen() const { return open_; }
  void Close();

  const std::vector<FieldInfo>& Fields() const { return fields_; }
  std::optional<size_t> FindField(std::string_view name) const;
  int64_t RecordCount() const { return row_count_; }

  bool Eof() const { return position_ >= row_count_; }
  bool BOF() const { return position_ < 0 || row_count_ == 0; }
  void MoveFirst() { position_ = 0; }
  void MoveNext();
  int64_t Position() const { return position_; }

  // The named field of the current row. Throws Error(3265) for an unknown field,
  // Error(3021) when there is no current row.
  com::Variant Field(std::string_view name) const;
  // The value at (`row`, `column`); both must be in range, which is not checked.
  com::Variant Value(int64_t row, size_t column) const;
  // Every value of `row` into `out`, in field order; `row` must be in range.
  void ReadRow(int64_t row, std::vector<com::Variant>& out) const;

 private:
  bool open_ = false;
  std::vector<FieldInfo> fields_;
  bool names_distinct_ = true;  // no two field names differ by letter case alone
  std::unique_ptr<PackedRows> rows_;
  int64_t row_count_ = 0;
  int64_t position_ = 0;
};

}  // namespace impexp::ado
