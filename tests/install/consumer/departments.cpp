// Prints how many departments payroll class 1 of a database file holds, through GetList.
#include <impexp/pa_imp_exp_info.h>
#include <impexp/recordset.h>
#include <impexp/runtime.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using namespace impexp;
  std::string dsn = std::string("ConnectString={Driver=SQLite;Database=") + argv[1] + "};Language=EN";
  tovan::Dictionary request;
  request.SetValue("ClsID", 1);
  request.SetValue("Dep", true);
  host::Runtime runtime;
  exporting::PaImpExpInfo info;
  auto list = runtime.Call(host::TransactionAttribute::kSupported,
                           [&] { return info.GetList(dsn, request); });
  std::cout << list->GetValue("Dep").AsObjectOf<ado::Recordset>()->RecordCount() << " departments\n";
}
