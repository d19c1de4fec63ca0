#include <gtest/gtest.h>

#include <string>

#include "impexp/tovan_dictionary.h"

namespace impexp::tovan {
namespace {

using com::Variant;

TEST(DictionaryTest, GetValueFindsKeysWithoutRegardToCase) {
  Dictionary d;
  EXPECT_EQ(d.GetValue("ClsID", Variant(0)), Variant(0));
  EXPECT_EQ(d.GetValue("Dep", Variant(false)), Variant(false));
  d.SetValue("ClsID", Variant(5));
  d.SetValue("FDataType", Variant(200));
  EXPECT_EQ(d.GetValue("ClsID", Variant(0)), Variant(5));
  EXPECT_EQ(d.GetValue("FdataType", Variant(0)), Variant(200));
  EXPECT_TRUE(d.GetValue("absent").IsEmpty());
  EXPECT_EQ(d.GetValue("absent").ToInt32(), 0);
  EXPECT_EQ(d.GetValue("absent").TextForm(), "");
}

TEST(DictionaryTest, KeepsInsertionOrderAndReplacesValues) {
  Dictionary d;
  d.SetValue("b", Variant(1));
  d.SetValue("a", Variant(2));
  d.SetValue("B", Variant(3));
  ASSERT_EQ(d.Count(), 2u);
  EXPECT_EQ(d.Entries()[0].first, "b");
  EXPECT_EQ(d.Entries()[0].second, Variant(3));
  EXPECT_EQ(d.Entries()[1].first, "a");
}

// Past its first few keys the index grows; every key stays findable in any case, a
// replaced value keeps its key's place, and a copy is independent of the original.
TEST(DictionaryTest, ManyKeysStayFindableAsItGrows) {
  Dictionary d;
  d.Reserve(3);
  for (int i = 0; i < 1000; ++i) d.SetValue("F_col" + std::to_string(i), Variant(i));
  for (int i = 0; i < 1000; i += 7) d.SetValue("f_COL" + std::to_string(i), Variant(-i));
  ASSERT_EQ(d.Count(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(d.GetValue("F_COL" + std::to_string(i)), Variant(i % 7 == 0 ? -i : i)) << i;
    EXPECT_EQ(d.Entries()[static_cast<size_t>(i)].first, "F_col" + std::to_string(i));
  }
  EXPECT_FALSE(d.Exists("F_col1000"));
  EXPECT_FALSE(d.Exists(""));
  Dictionary copy = d;
  copy.SetValue("F_COL1", Variant("changed"));
  copy.SetValue("new", Variant(1));
  EXPECT_EQ(d.GetValue("F_col1"), Variant(1));
  EXPECT_FALSE(d.Exists("new"));
  EXPECT_EQ(copy.GetValue("f_col1"), Variant("changed"));
}

TEST(DictionaryTest, NzReplacesNullAndEmptyOnly) {
  EXPECT_EQ(Nz(Variant::Null(), Variant(" ")), Variant(" "));
  EXPECT_EQ(Nz(Variant(), Variant(0)), Variant(0));
  EXPECT_EQ(Nz(Variant("x"), Variant(" ")), Variant("x"));
  EXPECT_EQ(Nz(Variant(""), Variant("男")), Variant(""));
}

}  // namespace
}  // namespace impexp::tovan
