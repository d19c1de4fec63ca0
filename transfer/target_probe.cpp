#include "transfer/target_probe.h"

#include "platform/ado/connection.h"
#include "platform/text/strings.h"

namespace impexp::transfer {

namespace {

bool IsNumber(const com::Variant& v) {
  switch (v.type()) {
    case com::VarType::kBool:
    case com::VarType::kInt:
    case com::VarType::kDouble:
    case com::VarType::kDecimal:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::shared_ptr<ado::Recordset> TargetProbe::Query(const std::string& sql) {
  return runtime_.Call(host::TransactionAttribute::kSupported,
                       [&] { return ado::Connection::Open(connect_string_)->Execute(sql); });
}

bool TargetProbe::Exists(const std::string& sql) {
  auto it = exists_.find(sql);
  if (it != exists_.end()) return it->second;
  bool found = Query(sql)->RecordCount() > 0;
  exists_.emplace(sql, found);
  return found;
}

std::shared_ptr<tovan::Dictionary> TargetProbe::FirstRow(const std::string& sql) {
  auto rs = Query(sql);
  if (rs->RecordCount() == 0) return nullptr;
  auto row = std::make_shared<tovan::Dictionary>();
  for (size_t c = 0; c < rs->Fields().size(); ++c)
    row->SetValue(rs->Fields()[c].name, rs->Value(0, c));
  return row;
}

bool SameValue(const com::Variant& a, const com::Variant& b) {
  bool a_none = a.IsNull() || a.IsEmpty(), b_none = b.IsNull() || b.IsEmpty();
  if (a_none || b_none) return a_none == b_none;
  if (IsNumber(a) && IsNumber(b)) return a.ToDouble() == b.ToDouble();
  if (a.type() == com::VarType::kDate && b.type() == com::VarType::kDate)
    return a.AsDate() == b.AsDate();
  if (IsNumber(a) != IsNumber(b)) {
    // A number stored in a text column (or the reverse): compare by value when both read as
    // numbers.
    try {
      return a.ToDouble() == b.ToDouble();
    } catch (const std::exception&) {
      return false;
    }
  }
  return text::TrimTrailingSpaces(a.TextForm()) == text::TrimTrailingSpaces(b.TextForm());
}

}  // namespace impexp::transfer
