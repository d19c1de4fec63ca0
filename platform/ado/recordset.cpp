/*
 * Holds a query result: field descriptions in fields_, the values packed row by row in PackedRows,
 * and a cursor position_ that MoveNext advances and Field reads at. Rows arrive through AppendRow,
 * from the constructors or a driver, and leave by index through Value and ReadRow, or all at once
 * through SendRows. Close empties the rows but keeps the fields. The two free functions guess a
 * column's data type from the values it holds.
 */
#include "impexp/recordset.h"

#include <limits>

#include "impexp/error.h"
#include "platform/ado/packed_rows.h"
#include "platform/text/strings.h"

namespace impexp::ado {

namespace {
constexpr const char* kSource = "impexp.Recordset";
}

// `values` is row-major with `columns` values per row, so the column is read every `columns`
// entries. The first double or text decides at once; otherwise any integers give kInteger, or
// kBigInt when one lies outside int32. A column with no integer, double or text gives kVarWChar.
DataType DataTypeOfValues(const std::vector<com::Variant>& values, size_t columns, size_t column) {
  bool integer = false, big = false;
  for (size_t i = column; i < values.size(); i += columns) {
    const com::Variant& v = values[i];
    switch (v.type()) {
      case com::VarType::kInt:
        integer = true;
        big |= v.AsInt() > std::numeric_limits<int32_t>::max() ||
               v.AsInt() < std::numeric_limits<int32_t>::min();
        break;
      case com::VarType::kDouble:
        return DataType::kDouble;
      case com::VarType::kText:
        return DataType::kVarWChar;
      default:
        break;
    }
  }
  if (integer) return big ? DataType::kBigInt : DataType::kInteger;
  return DataType::kVarWChar;
}

// The same rule as DataTypeOfValues, read through the recordset one value at a time.
DataType DataTypeOfColumn(const Recordset& rs, size_t column) {
  bool integer = false, big = false;
  for (int64_t r = 0; r < rs.RecordCount(); ++r) {
    com::Variant v = rs.Value(r, column);
    switch (v.type()) {
      case com::VarType::kInt:
        integer = true;
        big |= v.AsInt() > std::numeric_limits<int32_t>::max() ||
               v.AsInt() < std::numeric_limits<int32_t>::min();
        break;
      case com::VarType::kDouble:
        return DataType::kDouble;
      case com::VarType::kText:
        return DataType::kVarWChar;
      default:
        break;
    }
  }
  if (integer) return big ? DataType::kBigInt : DataType::kInteger;
  return DataType::kVarWChar;
}

// Closed, with no fields and no rows.
Recordset::Recordset() : rows_(std::make_unique<PackedRows>()) {}

Recordset::Recordset(std::vector<FieldInfo> fields)
    : open_(true), fields_(std::move(fields)), rows_(std::make_unique<PackedRows>(fields_.size())) {
  // Pairwise, without folded copies: a result has a few dozen columns at most, and every
  // query's result passes here.
  for (size_t i = 0; i < fields_.size() && names_distinct_; ++i)
    for (size_t j = i + 1; j < fields_.size(); ++j)
      if (text::EqualsIgnoringAsciiCase(fields_[i].name, fields_[j].name)) {
        // One pair that differs only by case is enough; the outer loop stops on this flag.
        names_distinct_ = false;
        break;
      }
}

Recordset::Recordset(std::vector<FieldInfo> fields, std::vector<com::Variant> values)
    : Recordset(std::move(fields)) {
  // With no fields the loop below would never advance.
  if (fields_.empty()) return;
  // A trailing partial row is dropped: with 3 fields and 7 values, rows start at 0 and 3, and the
  // seventh value is left out.
  for (size_t at = 0; at + fields_.size() <= values.size(); at += fields_.size())
    AppendRow(&values[at]);
}

// The packed rows are copied into a new PackedRows, so the copy and the original never share row
// storage.
Recordset::Recordset(const Recordset& other)
    : com::Object(other),
      open_(other.open_),
      fields_(other.fields_),
      names_distinct_(other.names_distinct_),
      rows_(std::make_unique<PackedRows>(*other.rows_)),
      row_count_(other.row_count_),
      position_(other.position_) {}

Recordset& Recordset::operator=(const Recordset& other) {
  // Builds a full copy first, then move-assigns it.
  if (this != &other) *this = Recordset(other);
  return *this;
}

Recordset::Recordset(Recordset&& other) noexcept = default;
Recordset& Recordset::operator=(Recordset&& other) noexcept = default;
Recordset::~Recordset() = default;

com::Variant Recordset::Value(int64_t row, size_t column) const {
  return rows_->Get(static_cast<size_t>(row), column);
}

void Recordset::ReadRow(int64_t row, std::vector<com::Variant>& out) const {
  rows_->Decode(static_cast<size_t>(row), out);
}

// A recordset without fields takes no rows, which keeps row_count_ equal to the packed rows'
// count.
void Recordset::AppendRow(const com::Variant* values) {
  if (fields_.empty()) return;
  rows_->Append(values);
  ++row_count_;
}

// Calls Begin once, then Row once per record, reusing one vector, then End.
void SendRows(const Recordset& rs, RowSink& sink) {
  sink.Begin(rs.Fields());
  std::vector<com::Variant> row;
  for (int64_t r = 0; r < rs.RecordCount(); ++r) {
    rs.ReadRow(r, row);
    sink.Row(row.data());
  }
  sink.End();
}

void Recordset::Close() {
  open_ = false;
  rows_->Clear();
  row_count_ = 0;
  position_ = 0;
}

std::optional<size_t> Recordset::FindField(std::string_view name) const {
  // Callers mostly spell a field as the database does, which an exact comparison finds
  // soonest; only where no two names differ by case alone, so that the first match
  // without regard to case stays the answer.
  if (names_distinct_)
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].name == name) return i;
  // Also reached when an exact match failed, so a name spelled in another case is still found.
  for (size_t i = 0; i < fields_.size(); ++i)
    if (text::EqualsIgnoringAsciiCase(fields_[i].name, name)) return i;
  return std::nullopt;
}

void Recordset::MoveNext() {
  // position_ stops at row_count_, the EOF position, and goes no further.
  if (position_ < row_count_) ++position_;
}

com::Variant Recordset::Field(std::string_view name) const {
  auto column = FindField(name);
  if (!column)
    throw com::Error(3265, kSource,
                     "Item cannot be found in the collection corresponding to the requested "
                     "name or ordinal: " +
                         std::string(name));
  // Also fails after Close, and at EOF once MoveNext has passed the last row.
  if (!open_ || position_ < 0 || position_ >= row_count_)
    throw com::Error(3021, kSource,
                     "Either BOF or EOF is True, or the current record has been deleted");
  return Value(position_, *column);
}

}  // namespace impexp::ado
