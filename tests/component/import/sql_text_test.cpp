#include "component/import/sql_text.h"

#include <gtest/gtest.h>

#include <limits>

#include "impexp/error.h"

namespace impexp::importing {
namespace {

TEST(BareTest, WritesOnlyPlainNumbersThatFitTheirColumn) {
  struct Case {
    com::Variant value;
    const char* key;
    const char* text;  // nullptr: refused
    int32_t number;    // the error number of a refusal
  } cases[] = {
      {com::Variant(7), "Flevel", "7", 0},
      {com::Variant(true), "FIsEdit", "-1", 0},
      {com::Variant("-12"), "Flevel", "-12", 0},
      {com::Variant("2.50"), "Fbasic", "2.50", 0},
      {com::Variant(2.5), "FtaxRate", "2.5", 0},
      {com::Variant("1e3"), "FtaxRate", "1e3", 0},  // a float column takes the exponent form
      {com::Variant(1e21), "FExchangeR", "1e+21", 0},
      {com::Variant(com::Decimal(12345, 2)), "Fbasic", "123.45", 0},
      {com::Variant("+-5"), "Flevel", nullptr, com::kErrTypeMismatch},
      {com::Variant("+5"), "Flevel", nullptr, com::kErrTypeMismatch},
      {com::Variant(".5"), "Fbasic", nullptr, com::kErrTypeMismatch},
      {com::Variant("1e3"), "Flevel", nullptr, com::kErrTypeMismatch},
      {com::Variant(" 1"), "Flevel", nullptr, com::kErrTypeMismatch},
      {com::Variant("1; drop table t"), "Flevel", nullptr, com::kErrTypeMismatch},
      {com::Variant::Null(), "Flevel", nullptr, com::kErrTypeMismatch},
      {com::Variant(std::numeric_limits<double>::infinity()), "Fbasic", nullptr,
       com::kErrTypeMismatch},
      // Whole numbers beyond their column.
      {com::Variant(int64_t{2147483648}), "Flevel", nullptr, com::kErrOverflow},
      {com::Variant("18446744073709551615"), "FNumberless", nullptr, com::kErrOverflow},
      {com::Variant("-2147483649"), "FIsDelete", nullptr, com::kErrOverflow},
      {com::Variant("922337203685478"), "Fbasic", nullptr, com::kErrOverflow},
      {com::Variant(1e21), "Flevel", nullptr, com::kErrOverflow},
      {com::Variant(int64_t{2147483647}), "flevel", "2147483647", 0},
      // A user-defined column takes a float beyond 64-bit whole numbers in the exponent
      // form; below that bound, and as text, the whole-number form and range still hold.
      {com::Variant(1e19), "F_7", "1e+19", 0},
      {com::Variant(-1e308), "F_7", "-1e+308", 0},
      {com::Variant(0x1p63), "F_7", "9223372036854775808", 0},  // the shorter form
      {com::Variant(1e18), "F_7", "1000000000000000000", 0},
      {com::Variant("1e19"), "F_7", nullptr, com::kErrTypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value.TextForm());
    if (c.text) {
      EXPECT_EQ(Bare(c.value, c.key), c.text);
      continue;
    }
    try {
      Bare(c.value, c.key);
      ADD_FAILURE() << "accepted";
    } catch (const com::Error& e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_NE(e.description().find(std::string("value of ") + c.key), std::string::npos)
          << e.description();
    }
  }
}

}  // namespace
}  // namespace impexp::importing
