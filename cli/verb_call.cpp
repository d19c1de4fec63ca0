// impexp call CLASS.METHOD: calls one public method of the component late-bound,
// through the interface table and the host, and prints its result as JSON.
#include <iostream>
#include <memory>

#include "cli/cli_support.h"
#include "cli/json_values.h"
#include "cli/verbs.h"
#include "impexp/import/pa_imp_exp_update.h"
#include "impexp/typelib/type_library.h"
#include "platform/ado/recordset.h"
#include "platform/com/registry.h"
#include "platform/host/runtime.h"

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
    for (const auto& [key, value] : dict->Entries()) {
      auto rs = value.AsObjectOf<ado::Recordset>();
      if (!rs) {
        out[key] = ScalarToJson(value);
        continue;
      }
      nlohmann::json rows = nlohmann::json::array();
      for (int64_t r = 0; r < rs->RecordCount(); ++r) {
        nlohmann::json row = nlohmann::json::object();
        for (size_t c = 0; c < rs->Fields().size(); ++c)
          row[rs->Fields()[c].name] = ScalarToJson(rs->Value(r, c));
        rows.push_back(std::move(row));
      }
      out[key] = std::move(rows);
    }
    return out;
  }
  return "(object)";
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

void AddCallVerb(CLI::App& app, VerbRun& run) {
  auto o = std::make_shared<CallOptions>();
  CLI::App* sub = app.add_subcommand(
      "call", "Call one public method of the component by name, with a JSON dictionary");
  sub->add_option("TARGET", o->target,
                  "CLASS.METHOD, e.g. PaImpExpInfo.GetList or PaImpExpUpdate.SaveImpDepData "
                  "(a dispatch id may stand for the method)")
      ->required();
  sub->add_option("--db", o->db, "Database file, or a property/connection string");
  sub->add_option("--dsn", o->dsn, "The full property string sDsn, passed unchanged");
  sub->add_option("--dict", o->dict, "The request or row dictionary as a JSON object");
  sub->add_option("--extend", o->extend, "The ExtendField list (Tab-separated triples)")
      ->each([o](const std::string&) { o->has_extend = true; });
  sub->add_option("--lang", o->language, "Interface language for --db (CHS, CHT, EN)")
      ->capture_default_str();
  sub->add_flag("--trace", o->trace, "Print every statement sent to stderr");
  sub->callback([o, &run] { run = [o] { return RunCall(*o); }; });
}

}  // namespace impexp::cli
