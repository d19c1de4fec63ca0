#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include "platform/com/error.h"

namespace impexp::com {
namespace {

TEST(VariantTest, ToInt32AcceptsNumbersBooleansAndNumericText) {
  struct Case {
    Variant value;
    int32_t expected;
  } cases[] = {
      {Variant(), 0},        {Variant(5), 5},       {Variant(true), -1},
      {Variant(false), 0},   {Variant(" 12 "), 12}, {Variant("-7"), -7},
      {Variant(2.5), 2},     {Variant(3.5), 4},     {Variant(Decimal(125, 1)), 12},
      {Variant("12.0"), 12},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.ToInt32(), c.expected) << c.value.TextForm();
}

TEST(VariantTest, ToInt32RejectsWhatIsNoNumber) {
  for (const Variant& v : {Variant::Null(), Variant("abc"), Variant(""), Variant("1;drop"),
                           Variant(int64_t{1} << 40)}) {
    EXPECT_THROW(v.ToInt32(), Error) << v.TextForm();
  }
}

TEST(VariantTest, TextFormIsWhatStatementsSplice) {
  EXPECT_EQ(Variant().TextForm(), "");
  EXPECT_EQ(Variant::Null().TextForm(), "");
  EXPECT_EQ(Variant(true).TextForm(), "-1");
  EXPECT_EQ(Variant(-42).TextForm(), "-42");
  EXPECT_EQ(Variant(0.1).TextForm(), "0.1");
  EXPECT_EQ(Variant(1234567.891).TextForm(), "1234567.891");
  EXPECT_EQ(Variant(Decimal(123450, 4)).TextForm(), "12.3450");
  EXPECT_EQ(Variant(DateTime{2024, 1, 2}).TextForm(), "20240102");
  EXPECT_EQ(Variant(DateTime{2024, 1, 2, 13, 5, 9, 7}).TextForm(), "2024-01-02T13:05:09.007");
  EXPECT_EQ(Variant("O'Brien").TextForm(), "O'Brien");
}

TEST(VariantTest, BareNumberCheckRefusesSqlText) {
  EXPECT_TRUE(Variant(3).IsBareNumber());
  EXPECT_TRUE(Variant("-3.25").IsBareNumber());
  EXPECT_TRUE(Variant(false).IsBareNumber());
  EXPECT_FALSE(Variant("1); delete from t_PA_Item --").IsBareNumber());
  EXPECT_FALSE(Variant("").IsBareNumber());
  EXPECT_FALSE(Variant::Null().IsBareNumber());
  EXPECT_FALSE(Variant(" 1").IsBareNumber());
}

TEST(VariantTest, DoubleTextRoundTrips) {
  for (double d : {0.1, 1.0 / 3, 1e-7, 123456789.125, -2.5e20}) {
    EXPECT_EQ(std::stod(DoubleToText(d)), d);
  }
}

TEST(DateTimeTest, ParsesTheFormsDatabasesAndFilesUse) {
  EXPECT_EQ(DateTime::Parse("2024-01-02"), (DateTime{2024, 1, 2}));
  EXPECT_EQ(DateTime::Parse("20240102"), (DateTime{2024, 1, 2}));
  EXPECT_EQ(DateTime::Parse("2024-01-02 03:04:05.678"), (DateTime{2024, 1, 2, 3, 4, 5, 678}));
  EXPECT_EQ(DateTime::Parse("2024-01-02T03:04"), (DateTime{2024, 1, 2, 3, 4, 0, 0}));
  EXPECT_FALSE(DateTime::Parse(""));
  EXPECT_FALSE(DateTime::Parse("2023-02-29"));
  EXPECT_FALSE(DateTime::Parse("2024-13-01"));
}

TEST(DecimalTest, ParsesAndPrintsExactly) {
  EXPECT_EQ(Decimal::Parse("12.3400")->ToString(), "12.3400");
  EXPECT_EQ(Decimal::Parse("-0.5")->ToString(), "-0.5");
  EXPECT_EQ(Decimal::Parse(".05")->ToString(), "0.05");
  EXPECT_EQ(Decimal::FromDouble(922337203685.4775, 4).ToString(), "922337203685.4775");
  EXPECT_FALSE(Decimal::Parse("1e5"));
  EXPECT_EQ(*Decimal::Parse("1.50"), *Decimal::Parse("1.5"));
}

}  // namespace
}  // namespace impexp::com
