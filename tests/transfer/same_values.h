#pragma once
// Exact comparison of list dictionaries for the transfer tests: the same keys in the same
// order, the same columns and types, and every value of the same kind with the same
// content (a decimal keeps its scale, a double its bits, a text its bytes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "impexp/recordset.h"
#include "impexp/tovan_dictionary.h"

namespace impexp::transfer {

inline std::string Describe(const com::Variant& v) {
  std::string text = std::string(com::VarTypeName(v.type())) + " ";
  switch (v.type()) {
    case com::VarType::kDecimal:
      return text + v.AsDecimal().ToString();
    case com::VarType::kDate:
      return text + v.AsDate().ToStorageText();
    case com::VarType::kObject:
      return text + "object";
    default:
      return text + "[" + v.TextForm() + "]";
  }
}

// Not named SameValue: the library has a SameValue of its own in this namespace (equal as
// the target compares: numbers by value, so NaN differs from NaN), and an inline function
// of that name here is a second definition of it; the sanitized build linked the
// library's in its place.
inline bool ExactlySameValue(const com::Variant& a, const com::Variant& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case com::VarType::kDouble: {
      double x = a.AsDouble(), y = b.AsDouble();
      return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
    }
    case com::VarType::kDecimal:
      // The same digits at the same scale: 1.5 and 1.50 differ here.
      return a.AsDecimal().ToString() == b.AsDecimal().ToString();
    default:
      return a == b;
  }
}

inline void ExpectSameList(const tovan::Dictionary& expected, const tovan::Dictionary& actual) {
  ASSERT_EQ(expected.Count(), actual.Count());
  for (size_t i = 0; i < expected.Count(); ++i) {
    const auto& [key, value] = expected.Entries()[i];
    ASSERT_EQ(actual.Entries()[i].first, key);
    auto want = value.AsObjectOf<ado::Recordset>();
    auto got = actual.Entries()[i].second.AsObjectOf<ado::Recordset>();
    ASSERT_TRUE(want && got) << key;
    ASSERT_EQ(want->Fields().size(), got->Fields().size()) << key;
    for (size_t c = 0; c < want->Fields().size(); ++c) {
      EXPECT_EQ(want->Fields()[c].name, got->Fields()[c].name) << key;
      EXPECT_EQ(want->Fields()[c].type, got->Fields()[c].type)
          << key << " " << want->Fields()[c].name;
    }
    ASSERT_EQ(want->RecordCount(), got->RecordCount()) << key;
    for (int64_t r = 0; r < want->RecordCount(); ++r)
      for (size_t c = 0; c < want->Fields().size(); ++c)
        EXPECT_TRUE(ExactlySameValue(want->Value(r, c), got->Value(r, c)))
            << key << " row " << r + 1 << " " << want->Fields()[c].name << ": wrote "
            << Describe(want->Value(r, c)) << ", read " << Describe(got->Value(r, c));
  }
}

}  // namespace impexp::transfer
