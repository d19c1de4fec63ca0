#include "component/typelib/type_library.h"

#include <charconv>
#include <memory>

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "impexp/client_base.h"
#include "impexp/error.h"
#include "impexp/pa_imp_exp_info.h"
#include "impexp/pa_imp_exp_update.h"
#include "impexp/service_object.h"
#include "impexp/tovan_dictionary.h"
#include "platform/com/registry.h"
#include "platform/text/strings.h"

namespace impexp::typelib {

namespace {

using com::Variant;
using host::TransactionAttribute;

constexpr const char* kSource = "Quor_ZelPAImpExp";

std::vector<ClassInfo> MakeClasses() {
  std::vector<ClassInfo> classes;
  classes.push_back({"ClientBase",
                     syscheck::ClientBase::kProgId,
                     TransactionAttribute::kNone,
                     {{"CheckSystem", 0x60030003, 1, 1}}});
  classes.push_back({"PaImpExpInfo",
                     exporting::PaImpExpInfo::kProgId,
                     TransactionAttribute::kSupported,
                     {{"ChkBaseDataExpRight", 0x60030002, 1, 1},
                      {"ChkBaseDataImpRight", 0x60030003, 1, 1},
                      {"GetList", 0x60030004, 2, 2}}});
  classes.push_back({"PaImpExpUpdate",
                     importing::PaImpExpUpdate::kProgId,
                     TransactionAttribute::kRequired,
                     {{"SaveImpTableStruct", 0x60030002, 2, 2},
                      {"SaveImpDepData", 0x60030003, 2, 3},
                      {"SaveImpItemRefTypeData", 0x60030004, 2, 2},
                      {"SaveImpItemRefData", 0x60030005, 2, 2},
                      {"SaveImpBankData", 0x60030006, 2, 3},
                      {"SaveImpEmpData", 0x60030007, 2, 3},
                      {"SaveImpPaItemData", 0x60030008, 2, 2},
                      {"SaveImpFormulaData", 0x60030009, 2, 2},
                      {"SaveImpZeroSetData", 0x6003000A, 2, 2},
                      {"SaveImpTaxPaItemData", 0x6003000B, 2, 2},
                      {"SaveImpTaxPaItemRefData", 0x6003000C, 2, 2},
                      {"SaveImpTaxPamaData", 0x6003000D, 2, 2},
                      {"SaveImpTaxPamaRefData", 0x6003000E, 2, 2},
                      {"SaveImpTaxInitData", 0x6003000F, 2, 2}}});
  return classes;
}

std::string Text(const Variant& v) { return v.ToText(); }

const tovan::Dictionary& Dict(const Variant& v) {
  auto dict = v.AsObjectOf<tovan::Dictionary>();
  if (!dict)
    throw com::Error(com::kErrTypeMismatch, kSource, "Type mismatch: a Dictionary is expected");
  return *dict;
}

Variant CallClientBase(syscheck::ClientBase& o, std::string_view m, std::vector<Variant>& a) {
  if (m == "CheckSystem") return Variant(o.CheckSystem(Text(a[0])));
  throw com::Error(com::kErrNotSupported, kSource,
                   "Object doesn't support this property or method");
}

Variant CallInfo(exporting::PaImpExpInfo& o, std::string_view m, std::vector<Variant>& a) {
  if (m == "ChkBaseDataExpRight") return Variant(o.ChkBaseDataExpRight(Text(a[0])));
  if (m == "ChkBaseDataImpRight") return Variant(o.ChkBaseDataImpRight(Text(a[0])));
  if (m == "GetList") {
    com::ObjectPtr list = o.GetList(Text(a[0]), Dict(a[1]));
    return Variant(list);
  }
  throw com::Error(com::kErrNotSupported, kSource,
                   "Object doesn't support this property or method");
}

Variant CallUpdate(importing::PaImpExpUpdate& o, std::string_view m, std::vector<Variant>& a) {
  std::string dsn = Text(a[0]);
  const tovan::Dictionary& d = Dict(a[1]);
  std::string extend = a.size() > 2 ? Text(a[2]) : std::string();
  using U = importing::PaImpExpUpdate;
  if (m == "SaveImpTableStruct") return Variant(o.SaveImpTableStruct(dsn, d));
  if (m == "SaveImpDepData") return Variant(o.SaveImpDepData(dsn, d, extend));
  if (m == "SaveImpBankData") return Variant(o.SaveImpBankData(dsn, d, extend));
  if (m == "SaveImpEmpData") return Variant(o.SaveImpEmpData(dsn, d, extend));
  static const std::pair<std::string_view, bool (U::*)(std::string_view, const tovan::Dictionary&)>
      kTwoArgMethods[] = {
          {"SaveImpItemRefTypeData", &U::SaveImpItemRefTypeData},
          {"SaveImpItemRefData", &U::SaveImpItemRefData},
          {"SaveImpPaItemData", &U::SaveImpPaItemData},
          {"SaveImpFormulaData", &U::SaveImpFormulaData},
          {"SaveImpZeroSetData", &U::SaveImpZeroSetData},
          {"SaveImpTaxPaItemData", &U::SaveImpTaxPaItemData},
          {"SaveImpTaxPaItemRefData", &U::SaveImpTaxPaItemRefData},
          {"SaveImpTaxPamaData", &U::SaveImpTaxPamaData},
          {"SaveImpTaxPamaRefData", &U::SaveImpTaxPamaRefData},
          {"SaveImpTaxInitData", &U::SaveImpTaxInitData},
      };
  for (const auto& [name, fn] : kTwoArgMethods)
    if (m == name) return Variant((o.*fn)(dsn, d));
  throw com::Error(com::kErrNotSupported, kSource,
                   "Object doesn't support this property or method");
}

}  // namespace

const std::vector<ClassInfo>& Classes() {
  static const std::vector<ClassInfo> classes = MakeClasses();
  return classes;
}

const ClassInfo* FindClass(std::string_view prog_id_or_name) {
  for (const auto& c : Classes())
    if (text::EqualsIgnoringAsciiCase(c.prog_id, prog_id_or_name) ||
        text::EqualsIgnoringAsciiCase(c.name, prog_id_or_name))
      return &c;
  return nullptr;
}

const MethodInfo* FindMethod(const ClassInfo& cls, std::string_view name_or_dispatch_id) {
  int64_t id = -1;
  std::string_view digits = name_or_dispatch_id;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id, base);
  bool numeric = ec == std::errc() && ptr == digits.data() + digits.size();
  for (const auto& m : cls.methods)
    if ((numeric && m.dispatch_id == id) ||
        text::EqualsIgnoringAsciiCase(m.name, name_or_dispatch_id))
      return &m;
  return nullptr;
}

void RegisterClasses() {
  auto& registry = com::ComponentRegistry::Global();
  registry.Register(syscheck::ClientBase::kProgId,
                    [] { return std::make_shared<syscheck::ClientBase>(); });
  registry.Register(exporting::PaImpExpInfo::kProgId,
                    [] { return std::make_shared<exporting::PaImpExpInfo>(); });
  registry.Register(importing::PaImpExpUpdate::kProgId,
                    [] { return std::make_shared<importing::PaImpExpUpdate>(); });
}

Variant Invoke(host::Runtime* runtime, const ClassInfo& cls, com::Object& object,
               const MethodInfo& method, std::vector<Variant>& args) {
  if (static_cast<int>(args.size()) < method.min_args ||
      static_cast<int>(args.size()) > method.max_args)
    throw com::Error(450, kSource, "Wrong number of arguments or invalid property assignment");
  auto call = [&]() -> Variant {
    if (auto* o = dynamic_cast<syscheck::ClientBase*>(&object))
      return CallClientBase(*o, method.name, args);
    if (auto* o = dynamic_cast<exporting::PaImpExpInfo*>(&object))
      return CallInfo(*o, method.name, args);
    if (auto* o = dynamic_cast<importing::PaImpExpUpdate*>(&object))
      return CallUpdate(*o, method.name, args);
    throw com::Error(com::kErrTypeMismatch, kSource, "Type mismatch: not a service object");
  };
  if (!runtime || cls.transaction == TransactionAttribute::kNone) return call();
  return runtime->Call(cls.transaction, call);
}

}  // namespace impexp::typelib
