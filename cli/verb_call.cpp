// impexp call CLASS.METHOD: calls one public method of the component late-bound,
// through the interface table and the host, and prints its result as JSON.
#include <iostream>
#include <memory>

#include "cli/cli_support.h"
#include "cli/json_values.h"
#include "cli/verbs.h"
#include "component/export/list_request.h"
#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "component/typelib/type_library.h"
#include "impexp/error.h"
#include "impexp/host_runtime.h"
#include "impexp/pa_imp_exp_update.h"
#include "impexp/recordset.h"
#include "impexp/service_object.h"
#include "impexp/transfer_file.h"
#include "platform/ado/connection.h"
#include "platform/com/registry.h"

namespace impexp::cli {

namespace {

struct CallOptions {
  std::string target;  // CLASS.METHOD
  std::string db;
  std::string dsn;
  std::string dict = "{}";
  std::string extend;
  bool has_extend = false;
  std::string language = "CHS";
  bool trace = false;
};

nlohmann::json ResultToJson(const com::Variant& result) {
  if (result.type() != com::VarType::kObject) return ScalarToJson(result);
  if (!result.AsObject()) return nullptr;  // the empty object reference
  if (auto dict = result.AsObjectOf<tovan::Dictionary>()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : dict->Entries()) out[key] = ScalarToJson(value);
    return out;
  }
  return "(object)";
}

// A dictionary of recordsets (what GetList returns), or nullptr.
std::shared_ptr<tovan::Dictionary> RecordsetList(const com::Variant& result) {
  auto dict = result.AsObjectOf<tovan::Dictionary>();
  return dict && transfer::IsRecordsetList(*dict) ? dict : nullptr;
}

// The origin of a list from the request it answered, as far as the request tells it.
transfer::ExportOrigin OriginOf(const std::vector<com::Variant>& args) {
  exporting::ListRequest request;
  if (args.size() >= 2) {
    if (auto dict = args[1].AsObjectOf<tovan::Dictionary>()) {
      try {
        request = exporting::ReadListRequest(*dict);
      } catch (const com::Error&) {
        // The method accepted the request, so this cannot fail; keep the defaults if it does.
      }
    }
  }
  return transfer::MakeOrigin(request.cls, request.Sections(), request.dep_filter,
                              request.emp_filter);
}

int RunCall(const CallOptions& o) {
  size_t dot = o.target.rfind('.');
  if (dot == std::string::npos) throw UsageError("expected CLASS.METHOD, got " + o.target);
  const typelib::ClassInfo* cls = typelib::FindClass(o.target.substr(0, dot));
  if (!cls) throw UsageError("unknown class " + o.target.substr(0, dot));
  const typelib::MethodInfo* method = typelib::FindMethod(*cls, o.target.substr(dot + 1));
  if (!method) throw UsageError("unknown method " + o.target);
  if (o.db.empty() == o.dsn.empty()) throw UsageError("give exactly one of --db and --dsn");
  std::string dsn = o.dsn.empty() ? ResolveDatabase(o.db, o.language).dsn : o.dsn;

  std::vector<com::Variant> args{com::Variant(dsn)};
  if (method->max_args >= 2) args.emplace_back(com::ObjectPtr(DictionaryFromJson(o.dict)));
  if (method->max_args >= 3 && o.has_extend) args.emplace_back(o.extend);

  typelib::RegisterClasses();
  host::Runtime runtime;
  std::unique_ptr<StderrTrace> trace;
  if (o.trace) trace = std::make_unique<StderrTrace>();
  com::ObjectPtr object = com::CreateObject(cls->prog_id);
  com::Variant result = typelib::Invoke(&runtime, *cls, *object, *method, args);

  if (auto list = RecordsetList(result)) {
    // Streamed in the form of the transfer file, under "result".
    std::cout << "{\n\"result\": ";
    transfer::WriteTransfer(std::cout, *list, OriginOf(args));
    std::cout << "}\n";
    return kExitOk;
  }
  nlohmann::json out = {{"result", ResultToJson(result)}};
  if (auto update = std::dynamic_pointer_cast<importing::PaImpExpUpdate>(object)) {
    const auto& outcome = update->last_outcome();
    out["outcome"] = importing::OutcomeKindName(outcome.kind);
    if (!outcome.message.empty()) out["message"] = outcome.message;
    if (outcome.target_id) out["target_id"] = outcome.target_id;
  }
  std::cout << out.dump(2) << '\n';
  return kExitOk;
}

}  // namespace

VerbSpec CallVerb() {
  auto o = std::make_shared<CallOptions>();
  VerbSpec verb{
      "call", "Call one public method of the component by name, with a JSON dictionary",
      "impexp call PaImpExpInfo.GetList --db source.db --dict '{\"ClsID\": 1, \"Dep\": true}'",
      "The extension list (ExtendField) names the user-defined property columns a tree row "
      "carries: Tab-separated triples of source column, target column and type code, as "
      "SaveImpTableStruct returns them.\nA property string (sDsn) is what the component takes: "
      "ConnectString={...};Language=CHS; --dsn passes one unchanged."};
  verb.Add("TARGET", &o->target,
           "CLASS.METHOD, e.g. PaImpExpInfo.GetList or PaImpExpUpdate.SaveImpDepData "
           "(a dispatch id may stand for the method)")
      .Required();
  verb.Add("--db", &o->db, "Database file, or a property/connection string").Value("DB");
  verb.Add("--dsn", &o->dsn, "The full property string sDsn, passed unchanged");
  verb.Add("--dict", &o->dict, "The request or row dictionary as a JSON object");
  verb.Add("--extend", &o->extend, "The extension list (Tab-separated triples)")
      .Given(&o->has_extend);
  verb.Add("--lang", &o->language, "Interface language for --db (CHS, CHT, EN)").ShowDefault();
  verb.Add("--trace", &o->trace, "Print every statement sent to stderr");
  verb.run = [o] { return RunCall(*o); };
  return verb;
}

}  // namespace impexp::cli
