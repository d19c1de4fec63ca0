// A recordset finds a field by name without regard to letter case; where two names
// differ by case alone, the first of them answers. A copy holds rows of its own.
#include "impexp/recordset.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace impexp::ado {
namespace {

Recordset WithFields(std::vector<std::string> names) {
  std::vector<FieldInfo> fields;
  for (auto& n : names) fields.push_back({std::move(n)});
  return Recordset(std::move(fields));
}

TEST(RecordsetTest, FindFieldIgnoresCaseAndTakesTheFirstOfNamesThatDifferByCase) {
  struct Case {
    std::vector<std::string> fields;
    const char* name;
    std::optional<size_t> found;
  } cases[] = {
      {{"FItemID", "FNumber", "FName"}, "FNumber", 1},
      {{"FItemID", "FNumber", "FName"}, "fnumber", 1},
      {{"FItemID", "FNumber", "FName"}, "FNumbers", std::nullopt},
      {{"FItemID", "FNumber", "FName"}, "", std::nullopt},
      {{"fname", "FName"}, "FName", 0},  // the first without regard to case
      {{"a", "b", "A"}, "A", 0},
      {{}, "FName", std::nullopt},
  };
  for (const auto& c : cases) {
    Recordset rs = WithFields(c.fields);
    EXPECT_EQ(rs.FindField(c.name), c.found) << c.name << " among " << c.fields.size();
  }
}

// Copies and assignments give a recordset whose rows outlive and ignore the one it came
// from; a moved recordset's rows go with it.
TEST(RecordsetTest, ACopyHoldsRowsOfItsOwn) {
  std::vector<FieldInfo> fields = {{"FNumber", DataType::kVarWChar},
                                   {"FValue", DataType::kInteger}};
  auto original = std::make_unique<Recordset>(
      fields, std::vector<com::Variant>{com::Variant("01"), com::Variant(7), com::Variant("02"),
                                        com::Variant()});
  original->MoveNext();
  Recordset copy(*original);
  Recordset assigned;
  assigned = *original;
  original->Close();
  original.reset();
  for (Recordset* rs : {&copy, &assigned}) {
    ASSERT_TRUE(rs->IsOpen());
    ASSERT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->Position(), 1);
    EXPECT_EQ(rs->Field("fnumber").AsText(), "02");
    EXPECT_TRUE(rs->Value(1, 1).IsEmpty());
    EXPECT_EQ(rs->Value(0, 1).ToInt32(), 7);
  }
  assigned = assigned;  // assigning a recordset to itself keeps its rows
  EXPECT_EQ(assigned.Value(0, 0).AsText(), "01");
  Recordset moved(std::move(copy));
  EXPECT_EQ(moved.RecordCount(), 2);
  EXPECT_EQ(moved.Value(1, 0).AsText(), "02");
}

}  // namespace
}  // namespace impexp::ado
