// Recordsets keep their rows packed: every kind of value must come back exactly as it
// went in, wherever it sits in the row.
#include "platform/ado/packed_rows.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "impexp/recordset.h"
#include "impexp/tovan_dictionary.h"

namespace impexp::ado {
namespace {

using com::Variant;

std::vector<Variant> AllKinds() {
  return {
      Variant(),
      Variant::Null(),
      Variant(true),
      Variant(false),
      Variant(int64_t{0}),
      Variant(int64_t{-1}),
      Variant(std::numeric_limits<int64_t>::min()),
      Variant(std::numeric_limits<int64_t>::max()),
      Variant(-0.0),
      Variant(1234567.875),
      Variant(std::numeric_limits<double>::denorm_min()),
      Variant(com::Decimal::MoneyMax()),
      Variant(com::Decimal::MoneyMin()),
      Variant(*com::Decimal::Parse("99999999999999999999999999999999999.999")),
      Variant(""),
      Variant(std::string("a\0b", 3)),
      Variant("张三 Zoë ' ]"),
      Variant(std::string(300, 'x')),  // longer than one length byte
      Variant(*com::DateTime::Parse("1753-01-01")),
      Variant(*com::DateTime::Parse("9999-12-31 23:59:59.997")),
      Variant(com::ObjectPtr(std::make_shared<tovan::Dictionary>())),
  };
}

TEST(PackedRowsTest, EveryKindOfValueReadsBackExactly) {
  std::vector<Variant> kinds = AllKinds();
  // Each value at each position of a row: row r holds kinds rotated by r.
  std::vector<FieldInfo> fields(kinds.size(), FieldInfo{"F", DataType::kVarWChar});
  Recordset rs(fields);
  for (size_t r = 0; r < kinds.size(); ++r) {
    std::vector<Variant> row;
    for (size_t c = 0; c < kinds.size(); ++c) row.push_back(kinds[(r + c) % kinds.size()]);
    rs.AppendRow(row.data());
  }
  ASSERT_EQ(rs.RecordCount(), static_cast<int64_t>(kinds.size()));
  std::vector<Variant> decoded;
  for (size_t r = 0; r < kinds.size(); ++r) {
    rs.ReadRow(static_cast<int64_t>(r), decoded);
    for (size_t c = 0; c < kinds.size(); ++c) {
      const Variant& want = kinds[(r + c) % kinds.size()];
      EXPECT_EQ(rs.Value(static_cast<int64_t>(r), c), want) << "row " << r << " column " << c;
      EXPECT_EQ(decoded[c], want) << "row " << r << " column " << c;
      EXPECT_EQ(decoded[c].type(), want.type());
    }
  }
}

// Past a megabyte the rows go into further blocks: rows on both sides of a block's end,
// and a row larger than a block, read back whole.
TEST(PackedRowsTest, RowsAcrossBlocksReadBackWhole) {
  PackedRows rows(2);
  std::vector<Variant> values(2);
  const size_t count = 40'000;  // about 3 MB of rows
  for (size_t r = 0; r < count; ++r) {
    values[0] = Variant(static_cast<int64_t>(r));
    values[1] = Variant(std::string(r == 20'000 ? 3'000'000 : 60, static_cast<char>('a' + r % 26)));
    rows.Append(values.data());
  }
  ASSERT_EQ(rows.rows(), count);
  std::vector<Variant> decoded;
  for (size_t r = 0; r < count; ++r) {
    rows.Decode(r, decoded);
    ASSERT_EQ(decoded[0], Variant(static_cast<int64_t>(r))) << "row " << r;
    ASSERT_EQ(rows.Get(r, 1).AsText(),
              std::string(r == 20'000 ? 3'000'000 : 60, static_cast<char>('a' + r % 26)))
        << "row " << r;
  }
}

TEST(PackedRowsTest, RowsFromValuesAndClosing) {
  Recordset rs({{"A", DataType::kInteger}, {"B", DataType::kVarWChar}},
               {Variant(1), Variant("one"), Variant(2), Variant::Null()});
  EXPECT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs.Value(1, 0), Variant(2));
  EXPECT_TRUE(rs.Value(1, 1).IsNull());
  EXPECT_EQ(DataTypeOfColumn(rs, 0), DataType::kInteger);
  rs.Close();
  EXPECT_FALSE(rs.IsOpen());
  EXPECT_EQ(rs.RecordCount(), 0);
}

}  // namespace
}  // namespace impexp::ado
