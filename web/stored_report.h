#pragma once
// A finished job's report and the names its rows show, kept in a file instead of memory:
// a server that keeps several finished jobs for their pages holds none of their rows.
// The form is this program's own (whole numbers little-endian, texts with their length);
// it is written and read back by the same server and never leaves it.
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "impexp/transfer_report.h"

namespace impexp::web {

// The name a row's key stands for (an employee's or a department's name), by kind and key.
using RowNames = std::map<std::pair<int, std::string>, std::string>;

struct StoredReport {
  transfer::TransferReport report;
  RowNames names;
};

// Writes `report` and `names` to `path`, replacing what was there, and after them the
// database codes of the rows that have one (a file without them, as written before the
// codes were kept, reads with none). Throws std::runtime_error when the file cannot be
// written whole.
void StoreReport(const std::filesystem::path& path, const transfer::TransferReport& report,
                 const RowNames& names);
// Reads back what StoreReport wrote. Throws std::runtime_error for a missing, short or
// foreign file.
StoredReport LoadReport(const std::filesystem::path& path);

}  // namespace impexp::web
