#pragma once
// The transfer file: one export of a payroll class's base data (the list dictionary that
// GetList returns) with where it came from, as versioned JSON. docs/transfer-file.md
// describes the format. Every value reads back exactly as it was written: texts byte for
// byte, Null apart from the empty text, numbers, money and dates without loss.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "impexp/recordset.h"
#include "impexp/tovan_dictionary.h"

namespace impexp::transfer {

inline constexpr const char* kFormatName = "impexp-transfer";
inline constexpr int kFormatMajor = 1;  // a reader reads every file of its major version
inline constexpr int kFormatMinor = 0;

// Where an export came from. Never holds a connection string or anything secret.
struct ExportOrigin {
  int32_t payroll_class = 0;
  std::string exported_at;            // UTC, "YYYY-MM-DDTHH:MM:SS.fffZ"
  std::vector<std::string> sections;  // request keys asked for: "Dep", "Emp", ...
  std::string dep_filter;             // the filters as given; empty when none
  std::string emp_filter;
  std::string impexp_version;  // the version of the program that wrote the file
};

// An origin stamped now by this program.
ExportOrigin MakeOrigin(int32_t payroll_class, std::vector<std::string> sections,
                        std::string dep_filter = {}, std::string emp_filter = {});
std::string ImpexpVersion();

// A file read back: its version ("1.0"), its origin and the list dictionary, one
// ado::Recordset per key, in the order of the file; `references` holds the recordsets
// of the "references" member (empty when the file has none).
struct TransferFile {
  std::string version;
  ExportOrigin origin;
  std::shared_ptr<tovan::Dictionary> list;
  std::shared_ptr<tovan::Dictionary> references;
  // The number of rows of each recordset of the list, by key: counted by CheckTransfer
  // as well, which keeps none of them.
  std::map<std::string, int64_t, std::less<>> row_counts;
};

// A transfer file that cannot be read or written. The message names the file and, when
// known, the place (line, column, byte offset) and the recordset and row.
class TransferFileError : public std::runtime_error {
 public:
  struct Place {
    int64_t line = 0;  // 1-based; 0 when unknown
    int64_t column = 0;
    int64_t byte_offset = -1;  // -1 when unknown
    std::string recordset;     // empty when not inside one
    int64_t row = 0;           // 1-based; 0 when not inside a row
  };
  TransferFileError(std::string file, std::string reason, Place place);
  const std::string& file() const { return file_; }
  const std::string& reason() const { return reason_; }
  const Place& place() const { return place_; }

 private:
  std::string file_;
  std::string reason_;
  Place place_;
};

// True when every entry of `list` holds an open recordset (the shape GetList returns).
bool IsRecordsetList(const tovan::Dictionary& list);

// The whole form to a stream: header, origin, recordsets, and the references when given.
void WriteTransfer(std::ostream& out, const tovan::Dictionary& list, const ExportOrigin& origin,
                   const tovan::Dictionary* references = nullptr);
// The same into `path`, through a temporary file renamed into place when complete, so a
// failed write never leaves a partial file. Throws TransferFileError naming the file.
void WriteTransferFile(const std::string& path, const tovan::Dictionary& list,
                       const ExportOrigin& origin, const tovan::Dictionary* references = nullptr);
// Reads a transfer form from `in`; `name` stands for the source in messages. Throws one
// TransferFileError for a truncated, malformed or wrong-version input; nothing else is
// returned then. Unknown top-level members (of this major version) are skipped.
TransferFile ReadTransfer(std::istream& in, const std::string& name);
TransferFile ReadTransferFile(const std::string& path);
// Reads and checks `in` exactly as ReadTransfer does, throwing the same errors, but keeps
// no rows: each recordset comes back with its columns only, so memory stays small
// whatever the size of the input.
TransferFile CheckTransfer(std::istream& in, const std::string& name);

}  // namespace impexp::transfer
