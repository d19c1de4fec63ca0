#include "impexp/import/pa_imp_exp_update.h"

#include "platform/com/error.h"

namespace impexp::importing {

namespace {
[[noreturn]] void NotBuilt(const char* what) {
  throw com::Error(com::kErrNotSupported, PaImpExpUpdate::kProgId,
                   std::string(what) + " is not built yet");
}
}  // namespace

std::string PaImpExpUpdate::SaveImpTableStruct(std::string_view, const tovan::Dictionary&) {
  NotBuilt("SaveImpTableStruct");
}
bool PaImpExpUpdate::SaveImpDepData(std::string_view, const tovan::Dictionary&, std::string_view) {
  NotBuilt("SaveImpDepData");
}
bool PaImpExpUpdate::SaveImpItemRefTypeData(std::string_view, const tovan::Dictionary&) {
  NotBuilt("SaveImpItemRefTypeData");
}
bool PaImpExpUpdate::SaveImpItemRefData(std::string_view, const tovan::Dictionary&) {
  NotBuilt("SaveImpItemRefData");
}
bool PaImpExpUpdate::SaveImpBankData(std::string_view, const tovan::Dictionary&, std::string_view) {
  NotBuilt("SaveImpBankData");
}
bool PaImpExpUpdate::SaveImpEmpData(std::string_view, const tovan::Dictionary&, std::string_view) {
  NotBuilt("SaveImpEmpData");
}
bool PaImpExpUpdate::SaveImpPaItemData(std::string_view, const tovan::Dictionary&) {
  NotBuilt("SaveImpPaItemData");
}
bool PaImpExpUpdate::SaveImpFormulaData(std::string_view, const tovan::Dictionary&) {
  NotBuilt("SaveImpFormulaData");
}
bool PaImpExpUpdate::SaveImpZeroSetData(std::string_view, const tovan::Dictionary&) {
  NotBuilt("SaveImpZeroSetData");
}
bool PaImpExpUpdate::SaveImpTaxPaItemData(std::string_view, const tovan::Dictionary&) {
  NotBuilt("SaveImpTaxPaItemData");
}
bool PaImpExpUpdate::SaveImpTaxPaItemRefData(std::string_view, const tovan::Dictionary&) {
  NotBuilt("SaveImpTaxPaItemRefData");
}
bool PaImpExpUpdate::SaveImpTaxPamaData(std::string_view, const tovan::Dictionary&) {
  NotBuilt("SaveImpTaxPamaData");
}
bool PaImpExpUpdate::SaveImpTaxPamaRefData(std::string_view, const tovan::Dictionary&) {
  NotBuilt("SaveImpTaxPamaRefData");
}
bool PaImpExpUpdate::SaveImpTaxInitData(std::string_view, const tovan::Dictionary&) {
  NotBuilt("SaveImpTaxInitData");
}

}  // namespace impexp::importing
