#pragma once
// PaImpExpInfo: the export side. Rights checks through the suite's security service
// and GetList, the base data of one payroll class as a dictionary of recordsets.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "impexp/frame/service_object.h"
#include "platform/ado/connection.h"
#include "platform/com/object.h"
#include "platform/tovan/dictionary.h"

namespace impexp::exporting {

class PaImpExpInfo : public com::Object, public frame::ServiceObject {
 public:
  static constexpr const char* kProgId = "Quor_ZelPAImpExp.PaImpExpInfo";

  // Vote SetComplete, then hand sDsn to the security service's AccessCheck. A refused
  // right is the error AccessCheck raises, passed on unchanged. Returns an empty object.
  com::ObjectPtr ChkBaseDataExpRight(std::string_view sDsn);
  com::ObjectPtr ChkBaseDataImpRight(std::string_view sDsn);

  // Votes SetComplete, then reads the requested sections of one payroll class on one
  // dirty-reading connection: one recordset per key (list_request.h names the request).
  // No handler: every error reaches the caller and no partial dictionary is returned. A
  // "DepFilter"/"EmpFilter" that could be more than one condition fails with Error 5
  // before any statement of the export runs (filter_guard.h).
  std::shared_ptr<tovan::Dictionary> GetList(std::string_view sDsn,
                                             const tovan::Dictionary& DictInfo);

  // GetList's work with each section's statement handed to `read` (section key, the
  // call's connection, statement) instead of being fetched whole: the export command
  // streams the rows to its file. Same vote, same checks, same statements in order.
  using SectionReader = std::function<void(const std::string& key, ado::Connection& connection,
                                           const std::string& statement)>;
  void ReadList(std::string_view sDsn, const tovan::Dictionary& DictInfo,
                const SectionReader& read);
};

}  // namespace impexp::exporting
