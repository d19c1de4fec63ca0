#include "transfer/target_probe.h"

#include "platform/ado/connection.h"

namespace impexp::transfer {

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

}  // namespace impexp::transfer
