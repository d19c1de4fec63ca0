#include "impexp/variant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "impexp/error.h"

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

TEST(DateTimeTest, StorageTextPadsEveryField) {
  struct Case {
    DateTime date;
    const char* stored;
  } cases[] = {
      {{2024, 1, 2}, "2024-01-02 00:00:00.000"},
      {{1, 12, 31, 23, 59, 59, 999}, "0001-12-31 23:59:59.999"},
      {{1900, 1, 1, 3, 4, 5, 7}, "1900-01-01 03:04:05.007"},
      {{9999, 10, 10, 10, 10, 10, 100}, "9999-10-10 10:10:10.100"},
      {{12345, 1, 1}, "12345-01-01 00:00:00.000"},  // beyond the usual range: still every digit
  };
  for (const Case& c : cases) EXPECT_EQ(c.date.ToStorageText(), c.stored) << c.stored;
}

std::string TextOf(const std::optional<Decimal>& d) { return d ? d->ToString() : "refused"; }

TEST(DecimalTest, ParsesAndPrintsExactly) {
  struct Case {
    const char* text;
    const char* printed;  // nullptr: refused
  } cases[] = {
      {"12.3400", "12.3400"},
      {"-0.5", "-0.5"},
      {".05", "0.05"},
      {"+7", "7"},
      {"922337203685477.5807", "922337203685477.5807"},
      {"-922337203685477.5808", "-922337203685477.5808"},
      {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999"},
      {"0.00000000000000000000000000000000000001", "0.00000000000000000000000000000000000001"},
      {"000123.4", "123.4"},
      {"100000000000000000000000000000000000000", nullptr},  // 39 digits
      {"1e5", nullptr},
      {" 1", nullptr},
      {"1.2.3", nullptr},
      {"", nullptr},
      {".", nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextOf(Decimal::Parse(c.text)), c.printed ? c.printed : "refused") << c.text;
  EXPECT_EQ(*Decimal::Parse("1.50"), *Decimal::Parse("1.5"));
  EXPECT_EQ(Decimal::ParseNumber("1.0e+15")->ToString(), "1000000000000000");
  EXPECT_EQ(Decimal::ParseNumber("4.9E-05")->ToString(), "0.000049");
  EXPECT_FALSE(Decimal::ParseNumber("1e"));
}

TEST(DecimalTest, RoundsHalfAwayFromZeroOnceAndKeepsTheRange) {
  struct Case {
    const char* value;
    int scale;
    const char* rounded;  // nullptr: more than 38 digits
  } cases[] = {
      {"800.123456", 4, "800.1235"},
      {"-0.00005", 4, "-0.0001"},
      {"0.00004999", 4, "0.0000"},
      {"2.5", 0, "3"},
      {"-2.5", 0, "-3"},
      {"1.44445", 4, "1.4445"},
      {"12", 4, "12.0000"},
      {"99999999999999.99", 4, "99999999999999.9900"},
      {"99999999999999999999999999999999999", 4, nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextOf(Decimal::Parse(c.value)->Rescaled(c.scale)), c.rounded ? c.rounded : "refused")
        << c.value;
  EXPECT_EQ(Decimal::MoneyMax().ToString(), "922337203685477.5807");
  EXPECT_EQ(Decimal::MoneyMin().ToString(), "-922337203685477.5808");
  // Doubles round from the digits they print as, never through a wider binary value.
  EXPECT_EQ(Decimal::FromDouble(922337203685.4775, 4)->ToString(), "922337203685.4775");
  EXPECT_EQ(Decimal::FromDouble(1.00005, 4)->ToString(), "1.0001");
  EXPECT_EQ(Decimal::FromDouble(1e15, 4)->ToString(), "1000000000000000.0000");
  EXPECT_FALSE(Decimal::FromDouble(1e40, 4));
}

TEST(DecimalTest, ComparesByValue) {
  const char* ascending[] = {"-922337203685477.5808",
                             "-1",
                             "-0.5",
                             "0",
                             "0.00001",
                             "0.5",
                             "1.4999",
                             "1.5",
                             "10",
                             "99999999999999.99",
                             "922337203685477.5807",
                             "99999999999999999999999999999999999999"};
  for (size_t i = 0; i < std::size(ascending); ++i)
    for (size_t j = 0; j < std::size(ascending); ++j) {
      int expected = i < j ? -1 : i > j ? 1 : 0;
      EXPECT_EQ(Decimal::Parse(ascending[i])->Compare(*Decimal::Parse(ascending[j])), expected)
          << ascending[i] << " vs " << ascending[j];
    }
  EXPECT_EQ(Decimal::Parse("-0.0")->Compare(Decimal(0, 4)), 0);
  EXPECT_EQ(Decimal::Parse("123.400")->IntegerDigits(), 3);
  EXPECT_EQ(Decimal::Parse("0.5")->IntegerDigits(), 0);
}

// A mantissa takes up to 128 bits: values on either side of 2^63 and 2^64, of either
// sign, keep their digits and their order through every operation.
TEST(DecimalTest, MantissasBeyondSixtyFourBitsKeepValueAndSign) {
  const char* ascending[] = {"-99999999999999999999999999999999999999",
                             "-18446744073709551616",  // -2^64
                             "-18446744073709551615",
                             "-9223372036854775809",
                             "-9223372036854775808",  // the smallest 64-bit mantissa
                             "-1",
                             "0",
                             "9223372036854775807",
                             "9223372036854775808",
                             "18446744073709551615",  // 2^64 - 1
                             "18446744073709551616",
                             "99999999999999999999999999999999999999"};
  for (size_t i = 0; i < std::size(ascending); ++i) {
    SCOPED_TRACE(ascending[i]);
    Decimal d = *Decimal::Parse(ascending[i]);
    EXPECT_EQ(d.ToString(), ascending[i]);
    EXPECT_EQ(d.IsNegative(), ascending[i][0] == '-');
    std::string digits = ascending[i][0] == '-' ? ascending[i] + 1 : ascending[i];
    EXPECT_EQ(d.IntegerDigits(), digits == "0" ? 0 : static_cast<int>(digits.size()));
    std::optional<Decimal> tenths = d.Rescaled(1);
    if (digits.size() < 38) {
      ASSERT_TRUE(tenths);
      EXPECT_EQ(tenths->ToString(), std::string(ascending[i]) + ".0");
      EXPECT_EQ(tenths->Compare(d), 0);
      EXPECT_EQ(tenths->Normalized().ToString(), ascending[i]);
      EXPECT_EQ(tenths->Rescaled(0)->ToString(), ascending[i]);
    } else {
      EXPECT_FALSE(tenths);  // 39 digits
    }
    for (size_t j = 0; j < std::size(ascending); ++j)
      EXPECT_EQ(d.Compare(*Decimal::Parse(ascending[j])), i < j   ? -1
                                                          : i > j ? 1
                                                                  : 0)
          << "vs " << ascending[j];
  }
  EXPECT_EQ(Decimal(INT64_MIN, 0).ToString(), "-9223372036854775808");
  EXPECT_EQ(Decimal(-1, 4).ToString(), "-0.0001");
  EXPECT_TRUE(Decimal(-1, 4).IsNegative());
  EXPECT_EQ(Decimal(-12345, 2), *Decimal::Parse("-123.45"));
}

}  // namespace
}  // namespace impexp::com
