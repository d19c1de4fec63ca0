#pragma once
// What the three service objects share: the parse object, the data source and the
// language of the current call, replaced by PrepareCall on every call.
//
// Every method takes the property string sDsn: "ConnectString={<connection string>};
// Language=<CHS|CHT|EN>" (the braces keep the connection string's own ';'). Methods that
// vote run inside host::Runtime::Call (host_runtime.h): PaImpExpInfo with
// TransactionAttribute::kSupported, PaImpExpUpdate with kRequired; called outside the
// host, their first vote fails with Error 91. ClientBase needs no host.
#include <memory>
#include <string>
#include <string_view>

namespace impexp::frame {

class CParse;       // component/frame/c_parse.h
class CDataSource;  // component/frame/c_data_source.h

// Threads: an object serves one call at a time; each call replaces what the last one set.
class ServiceObject {
 public:
  virtual ~ServiceObject() = default;

  // The "Language" of the last call that kept it; empty before. Throws nothing.
  const std::string& language() const { return language_; }

 protected:
  // The parse object and the data source of the current call (null before the first);
  // types of the library's own, which the library's code outside the service classes
  // reaches through component/frame/service_object_parts.h.
  const std::shared_ptr<CParse>& parse_object() const { return parse_; }
  const std::shared_ptr<CDataSource>& data_source() const { return data_source_; }

  // The per-call initialisation: a new CParse parses sDsn, a new CDataSource is bound
  // to it (dirty reads when `dirty_read`), and, when `keep_language`, the value of
  // "Language" is kept. Errors (duplicate key, absent "Language") pass unchanged.
  void PrepareCall(std::string_view sDsn, bool dirty_read, bool keep_language);

 private:
  friend struct ServiceObjectParts;
  std::shared_ptr<CParse> parse_;
  std::shared_ptr<CDataSource> data_source_;
  std::string language_;
};

}  // namespace impexp::frame
