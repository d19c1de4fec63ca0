#pragma once
// PaImpExpInfo: the export side. Rights checks through the suite's security service
// and GetList, the base data of one payroll class as a dictionary of recordsets.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "impexp/object.h"
#include "impexp/service_object.h"
#include "impexp/tovan_dictionary.h"

namespace impexp::ado {
class Connection;
}  // namespace impexp::ado

namespace impexp::exporting {

// Threads: an object serves one call at a time, inside the Runtime of its thread.
class PaImpExpInfo : public com::Object, public frame::ServiceObject {
 public:
  static constexpr const char* kProgId = "Quor_ZelPAImpExp.PaImpExpInfo";

  // Vote SetComplete, then hand the whole sDsn to ZelBase.SecurityInfo's AccessCheck for
  // the export (or import) right. Returns an empty object when the right is granted; a
  // refused right is the error AccessCheck raises, passed on unchanged.
  com::ObjectPtr ChkBaseDataExpRight(std::string_view sDsn);
  com::ObjectPtr ChkBaseDataImpRight(std::string_view sDsn);

  // Votes SetComplete, then reads one payroll class on one dirty-reading connection.
  // Reads "ClsID" (the class, default 0) and the section flags "Dep", "Emp", "Bank",
  // "PaItem", "Formula", "Zero", "Tax", "Ref" (set only by the Boolean true), with the
  // conditions "DepFilter"/"EmpFilter" (refused with Error 5 when they could be more
  // than one condition). Returns "ItemPropDesc" and one ado::Recordset per key of each
  // section asked for ("DepItem", "Dep", "EmpItem", "Emp", "BankItem", "Bank", "PaItem",
  // "Formula", "Zero", "TaxInit", "TaxPama", "TaxPamaRef", "TaxPaItem", "TaxPaItemRef",
  // "ItemRef", "ItemRefType"). Any error reaches the caller; no partial dictionary.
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
