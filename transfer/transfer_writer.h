#pragma once
// Writing the transfer form as rows arrive, for the transfer engine's own export: the
// streaming writer behind WriteTransfer (impexp/transfer_file.h), which callers outside
// the library do not see.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "impexp/recordset.h"
#include "impexp/tovan_dictionary.h"
#include "impexp/transfer_file.h"

namespace impexp::transfer {

// Writes a transfer file member by member, row by row, to a stream: the header and
// origin on construction, then the members, then Finish. Nothing is kept in memory.
// Threads: one thread at a time writes through a writer (it keeps the place it is at).
class TransferWriter {
 public:
  TransferWriter(std::ostream& out, const ExportOrigin& origin);
  // The "recordsets" member. Throws std::invalid_argument when an entry of `list` is
  // not an open recordset or holds a value no column can carry (an object).
  void WriteRecordsets(const tovan::Dictionary& list);
  // The "references" member: recordsets of the same form as "recordsets".
  void WriteReferences(const tovan::Dictionary& references);
  // A further top-level member (e.g. "references"): `write_value` must write exactly
  // one JSON value to the stream it is given.
  void WriteMember(std::string_view name, const std::function<void(std::ostream&)>& write_value);
  // Closes the top-level object.
  void Finish();

  // The same "recordsets" (or "references") member written as rows arrive: BeginArray,
  // then per recordset BeginRecordset, its rows, EndRecordset; then EndArray. Row values
  // are checked as in WriteRecordsets.
  void BeginArray(std::string_view name);
  void BeginRecordset(const std::string& key, const std::vector<ado::FieldInfo>& fields);
  void WriteRow(const com::Variant* values);
  void EndRecordset();
  void EndArray();

 private:
  void WriteRecordsetArray(std::string_view name, const tovan::Dictionary& list);

  std::ostream& out_;
  bool array_empty_ = true;
  std::string key_;  // of the recordset being written
  std::vector<ado::FieldInfo> fields_;
  int64_t rows_ = 0;
  std::string line_;  // the row being formed
};

// Writes one recordset of a streamed result through a TransferWriter, counting its rows.
class RecordsetStream : public ado::RowSink {
 public:
  RecordsetStream(TransferWriter& writer, std::string key)
      : writer_(writer), key_(std::move(key)) {}
  void Begin(const std::vector<ado::FieldInfo>& fields) override {
    writer_.BeginRecordset(key_, fields);
  }
  void Row(const com::Variant* values) override {
    writer_.WriteRow(values);
    ++rows_;
  }
  void End() override { writer_.EndRecordset(); }
  int64_t rows() const { return rows_; }

 private:
  TransferWriter& writer_;
  std::string key_;
  int64_t rows_ = 0;
};

// Writes `path` the same way with `write`, which writes the whole form to the stream it is
// given (e.g. through a TransferWriter as rows arrive). std::invalid_argument from `write`
// becomes TransferFileError; other errors pass on. No partial file is left either way.
void WriteTransferFileWith(const std::string& path,
                           const std::function<void(std::ostream&)>& write);

// `text` as a JSON string literal (quotes and escapes; UTF-8 kept as is). Throws
// std::invalid_argument when `text` is not valid UTF-8.
std::string JsonString(std::string_view text);
// The same appended to `out` (left as it was when `text` is not UTF-8).
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace impexp::transfer
