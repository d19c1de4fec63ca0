#include "transfer/transfer_scalar.h"

#include "transfer/value_form.h"

namespace impexp::transfer::detail {

namespace {

using com::Variant;
using com::VarType;

// The dates a datetime column of SQL Server holds; a file with others (year 0000) was
// not written by an export.
bool InDatetimeRange(const com::DateTime& d) {
  return d >= com::DateTime{1753, 1, 1} && d <= com::DateTime{9999, 12, 31, 23, 59, 59, 999};
}

}  // namespace

std::optional<Variant> NaturalValue(const Scalar& s, VarType type) {
  using Kind = Scalar::Kind;
  switch (type) {
    case VarType::kInt:
      if (auto v = s.Whole()) return Variant(*v);
      return std::nullopt;
    case VarType::kDouble:
      if (auto v = s.Number()) return Variant(*v);
      return std::nullopt;
    case VarType::kBool:
      if (s.kind == Kind::kBool) return Variant(s.b);
      return std::nullopt;
    case VarType::kText:
      if (s.kind == Kind::kString) return Variant(s.s);
      return std::nullopt;
    case VarType::kDecimal:
      if (s.kind != Kind::kString) return std::nullopt;
      if (auto d = detail::ParseDecimal(s.s)) return Variant(*d);
      return std::nullopt;
    case VarType::kDate:
      if (s.kind != Kind::kString) return std::nullopt;
      if (auto d = com::DateTime::Parse(s.s); d && InDatetimeRange(*d)) return Variant(*d);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::optional<Variant> TaggedValue(const std::string& tag, const Scalar& s) {
  using Kind = Scalar::Kind;
  if (tag == "empty")
    return s.kind == Kind::kNull ? std::optional<Variant>(Variant()) : std::nullopt;
  if (tag == detail::kBytesTag) {
    if (s.kind != Kind::kString) return std::nullopt;
    if (auto bytes = detail::ParseHex(s.s)) return Variant(*bytes);
    return std::nullopt;
  }
  if (tag == "double" && s.kind == Kind::kString) {
    if (s.s == "NaN") return Variant(std::numeric_limits<double>::quiet_NaN());
    if (s.s == "Infinity") return Variant(std::numeric_limits<double>::infinity());
    if (s.s == "-Infinity") return Variant(-std::numeric_limits<double>::infinity());
    return std::nullopt;
  }
  static constexpr VarType kTaggable[] = {VarType::kBool,    VarType::kInt,  VarType::kDouble,
                                          VarType::kDecimal, VarType::kText, VarType::kDate};
  for (VarType type : kTaggable)
    if (tag == com::VarTypeName(type)) return NaturalValue(s, type);
  return std::nullopt;
}

std::string KindName(const Scalar& s) {
  switch (s.kind) {
    case Scalar::Kind::kNull:
      return "null";
    case Scalar::Kind::kBool:
      return "a Boolean";
    case Scalar::Kind::kInt:
    case Scalar::Kind::kUnsigned:
    case Scalar::Kind::kFloat:
      return "a number";
    case Scalar::Kind::kString:
      return "a string";
  }
  return "?";
}

}  // namespace impexp::transfer::detail
