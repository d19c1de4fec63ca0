// Carries payroll class 1 from one database file into another through the library's
// one-call entry point, writes the report the command's --report writes, and prints
// how many rows were created and how many failed.
#include <impexp/impexp.h>

#include <cstdint>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: carry_class SOURCE.db TARGET.db\n";
    return 2;
  }
  impexp::TransferOptions options;
  options.payroll_class = 1;
  options.report = "report.csv";
  options.lock_wait_seconds = 10;  // for a target another program is writing to
  try {
    impexp::transfer::TransferReport report =
        impexp::Transfer(impexp::Database::File(argv[1]), impexp::Database::File(argv[2]), options);
    int64_t created = 0;
    for (const auto& kind : report.Totals()) created += kind.created;
    std::cout << created << " rows created, " << report.Failed() << " failed\n";
    return report.Failed() == 0 ? 0 : 1;
  } catch (const impexp::com::Error& e) {
    std::cerr << e.description() << '\n';
    return 1;
  }
}
