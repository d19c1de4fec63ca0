#include "platform/tovan/dictionary.h"

#include <gtest/gtest.h>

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

TEST(DictionaryTest, NzReplacesNullAndEmptyOnly) {
  EXPECT_EQ(Nz(Variant::Null(), Variant(" ")), Variant(" "));
  EXPECT_EQ(Nz(Variant(), Variant(0)), Variant(0));
  EXPECT_EQ(Nz(Variant("x"), Variant(" ")), Variant("x"));
  EXPECT_EQ(Nz(Variant(""), Variant("男")), Variant(""));
}

}  // namespace
}  // namespace impexp::tovan
