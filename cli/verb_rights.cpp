// impexp rights export|import: asks the component whether the user of a property string
// may export or import payroll base data, as a client does before either.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "cli/cli_support.h"
#include "cli/verbs.h"
#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "impexp/error.h"
#include "impexp/host_runtime.h"
#include "impexp/pa_imp_exp_info.h"
#include "impexp/service_object.h"
#include "platform/ado/connection.h"
#include "platform/com/registry.h"
#include "platform/suite/stand_ins.h"
#include "platform/suite/suite_services.h"

namespace impexp::cli {

namespace {

struct RightsOptions {
  std::string right;  // export | import
  std::string dsn;
  std::string rights_file;
};

int RunRights(const RightsOptions& o) {
  if (!o.rights_file.empty()) {
    std::filesystem::path rights_file = o.rights_file;
    com::ComponentRegistry::Global().Register(suite::kSecurityInfoProgId, [rights_file] {
      return suite::NewSecurityInfoStandIn(rights_file);
    });
  }
  host::Runtime runtime;
  exporting::PaImpExpInfo info;
  try {
    runtime.Call(host::TransactionAttribute::kSupported, [&] {
      return o.right == "export" ? info.ChkBaseDataExpRight(o.dsn)
                                 : info.ChkBaseDataImpRight(o.dsn);
    });
  } catch (const com::Error& e) {
    // The security service refuses by raising an error; any other failure of the call
    // (a malformed property string) is reported the same way: no right was granted.
    std::cout << "refused: " << ado::RedactMessage(e.description()) << " (error " << e.number()
              << ", " << e.source() << ")" << CodeSuffix(e.database_code()) << "\n";
    return kExitFailed;
  }
  std::cout << "granted: " << o.right << '\n';
  return kExitOk;
}

}  // namespace

VerbSpec RightsVerb() {
  auto o = std::make_shared<RightsOptions>();
  VerbSpec verb{
      "rights", "Ask whether the user of a property string may export or import base data",
      "impexp rights export --dsn 'ConnectString={Driver=SQLite;Database=/data/a.db};"
      "UserID=anna;Language=CHS' --rights rights.json",
      "A property string (sDsn) is what the component takes: ConnectString={...} naming the "
      "database, UserID=... naming the user, Language=CHS|CHT|EN."};
  verb.Add("RIGHT", &o->right, "export or import").Required().Choices({"export", "import"});
  verb.Add("--dsn", &o->dsn,
           "The property string sDsn with the user's \"UserID\", passed unchanged")
      .Required();
  verb.Add("--rights", &o->rights_file,
           "Rights file: {\"users\": {\"<UserID>\": [\"export\", \"import\"]}}; "
           "without one every right is refused")
      .Value("FILE")
      .ExistingFile();
  verb.run = [o] { return RunRights(*o); };
  return verb;
}

}  // namespace impexp::cli
