// What each scalar of a transfer file means, by the container it stands in.
#include <limits>

#include "transfer/transfer_sax_handler.h"
#include "transfer/value_form.h"

namespace impexp::transfer::detail {

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

bool TransferSaxHandler::Value(const Scalar& s) {
  Frame& f = top();
  const std::string& m = f.member;
  bool ok = true;
  switch (f.ctx) {
    case Ctx::kSkip:
      return true;
    case Ctx::kRoot:
      return Fail("not an impexp transfer file: it is not a JSON object");
    case Ctx::kTop:
      ok = TopValue(m, s);
      break;
    case Ctx::kOrigin:
      ok = OriginValue(m, s);
      break;
    case Ctx::kSections:
      if (s.kind != Scalar::Kind::kString) return Fail("origin \"sections\" must hold strings");
      result_.origin.sections.push_back(s.s);
      return true;
    case Ctx::kFilters:
      if (m == "DepFilter" || m == "EmpFilter") {
        if (s.kind != Scalar::Kind::kString)
          return Fail("origin filter \"" + m + "\" must be a string");
        (m == "DepFilter" ? result_.origin.dep_filter : result_.origin.emp_filter) = s.s;
      }
      break;
    case Ctx::kRecordsets:
      return Fail("each recordset must be an object");
    case Ctx::kRecordset:
      ok = RecordsetValue(m, s);
      break;
    case Ctx::kColumns:
      return Fail("each column must be an object");
    case Ctx::kColumn:
      ok = ColumnValue(m, s);
      break;
    case Ctx::kRows:
      return Fail("a row must be an array");
    case Ctx::kRow:
      return RowValue(s);
    case Ctx::kTagged:
      ok = TaggedScalar(s);
      break;
    case Ctx::kDone:
      return Fail("data after the end");
  }
  if (ok) Consumed();
  return ok;
}

bool TransferSaxHandler::TopValue(const std::string& m, const Scalar& s) {
  if (m == "format") {
    if (s.kind != Scalar::Kind::kString || s.s != kFormatName)
      return Fail(std::string("not an impexp transfer file: \"format\" is not \"") + kFormatName +
                  "\"");
  } else if (m == "version") {
    return VersionValue(s);
  } else if (m == "origin" || m == "recordsets") {
    return Fail("\"" + m + "\" must be " + (m == "origin" ? "an object" : "an array"));
  }
  return true;
}

// MAJOR.MINOR, both in digits. Every minor version of this major one is read: later
// minor versions only add members, which are skipped.
bool TransferSaxHandler::VersionValue(const Scalar& s) {
  if (s.kind != Scalar::Kind::kString) return Fail("\"version\" must be a string");
  size_t dot = s.s.find('.');
  std::string_view major = std::string_view(s.s).substr(0, dot);
  std::string_view minor =
      dot == std::string::npos ? std::string_view() : std::string_view(s.s).substr(dot + 1);
  if (!AllDigits(major) || !AllDigits(minor) || major.size() > 9 || minor.size() > 9)
    return Fail("\"version\" must be MAJOR.MINOR in digits, not \"" + s.s + "\"");
  if (std::stoi(std::string(major)) != kFormatMajor)
    return Fail("version " + s.s + " of the transfer format is not supported (this program reads " +
                std::to_string(kFormatMajor) + ".x)");
  result_.version = s.s;
  return true;
}

bool TransferSaxHandler::OriginValue(const std::string& m, const Scalar& s) {
  if (m == "payroll_class") {
    auto v = s.Whole();
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
      return Fail("origin \"payroll_class\" must be a whole number");
    result_.origin.payroll_class = static_cast<int32_t>(*v);
  } else if (m == "exported_at" || m == "impexp_version") {
    if (s.kind != Scalar::Kind::kString) return Fail("origin \"" + m + "\" must be a string");
    (m == "exported_at" ? result_.origin.exported_at : result_.origin.impexp_version) = s.s;
  } else if (m == "sections" || m == "filters") {
    return Fail("origin \"" + m + "\" must be " + (m == "sections" ? "an array" : "an object"));
  }
  return true;
}

bool TransferSaxHandler::RecordsetValue(const std::string& m, const Scalar& s) {
  if (m == "key") {
    if (s.kind != Scalar::Kind::kString || s.s.empty())
      return Fail("a recordset \"key\" must be a non-empty string");
    recordset_key_ = s.s;
    if (into_->Exists(s.s)) return Fail("the recordset \"" + s.s + "\" appears twice");
    has_key_ = true;
  } else if (m == "columns" || m == "rows") {
    return Fail("a recordset's \"" + m + "\" must be an array");
  }
  return true;
}

bool TransferSaxHandler::ColumnValue(const std::string& m, const Scalar& s) {
  if (m == "name") {
    if (s.kind != Scalar::Kind::kString) return Fail("a column \"name\" must be a string");
    column_name_ = s.s;
  } else if (m == "type") {
    auto v = s.Whole();
    if (!v || *v < 0 || *v > std::numeric_limits<int>::max())
      return Fail("a column \"type\" must be a type code (a whole number)");
    column_type_ = static_cast<int>(*v);
  }
  return true;
}

bool TransferSaxHandler::TaggedScalar(const Scalar& s) {
  if (tag_.empty()) return Fail("a tagged value must hold one member");
  auto v = TaggedValue(tag_, s);
  if (!v)
    return Fail("the tagged value {\"" + tag_ + "\": " + KindName(s) + "} is not valid (" +
                ColumnText() + ")");
  tagged_ = std::move(*v);
  return true;
}

bool TransferSaxHandler::RowValue(const Scalar& s) {
  if (row_values_ >= columns_.size())
    return Fail("the row has more values than the " + std::to_string(columns_.size()) + " columns");
  if (s.kind == Scalar::Kind::kNull) return AppendRowValue(com::Variant::Null());
  int type = static_cast<int>(columns_[row_values_].type);
  auto natural = NaturalType(type);
  if (!natural) return Fail(ColumnText() + " has no plain form: its values must be tagged");
  auto v = NaturalValue(s, *natural);
  if (!v)
    return Fail(KindName(s) + (s.kind == Scalar::Kind::kString ? " \"" + s.s + "\"" : "") +
                " does not fit " + ColumnText());
  return AppendRowValue(std::move(*v));
}

bool TransferSaxHandler::AppendRowValue(com::Variant value) {
  values_.push_back(std::move(value));
  ++row_values_;
  return true;
}

}  // namespace impexp::transfer::detail
