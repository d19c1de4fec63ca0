#pragma once
// The SAX handler of the transfer file reader: a stack of the containers the parser is
// inside, each with the member whose value comes next. Rows become recordsets as they
// arrive. The first problem stops the parse and is kept, with its place. Internal to
// transfer/ (transfer_reader.cpp drives it).
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <vector>

#include "impexp/recordset.h"
#include "impexp/transfer_file.h"
#include "transfer/transfer_read_head.h"
#include "transfer/transfer_scalar.h"

namespace impexp::transfer::detail {

class TransferSaxHandler : public nlohmann::json_sax<nlohmann::json> {
 public:
  // With `keep_rows` false every row is checked as it arrives and then dropped: the
  // recordsets come back with their columns and no rows.
  TransferSaxHandler(const std::string& name, const ReadHead& head, std::streambuf& input,
                     bool keep_rows = true);

  bool null() override;
  bool boolean(bool b) override;
  bool number_integer(number_integer_t i) override;
  bool number_unsigned(number_unsigned_t u) override;
  bool number_float(number_float_t d, const string_t&) override;
  bool string(string_t& text) override;
  bool binary(binary_t&) override;
  bool key(string_t& name) override;
  bool start_object(std::size_t) override { return Start(true); }
  bool start_array(std::size_t) override { return Start(false); }
  bool end_object() override { return End(); }
  bool end_array() override { return End(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override;

  // True once the top-level object has closed.
  bool done() const { return stack_.back().ctx == Ctx::kDone; }
  const std::optional<TransferFileError>& error() const { return error_; }
  TransferFile TakeResult() { return std::move(result_); }

 private:
  enum class Ctx {
    kRoot,
    kTop,
    kOrigin,
    kSections,
    kFilters,
    kRecordsets,
    kRecordset,
    kColumns,
    kColumn,
    kRows,
    kRow,
    kTagged,
    kSkip,
    kDone
  };
  struct Frame {
    Ctx ctx;
    std::string member;  // the member whose value comes next (objects)
    int depth = 0;       // kSkip: containers still open
  };

  // Keeps the first problem with its place; returns false to stop the parser.
  bool Fail(const std::string& reason);
  Frame& top() { return stack_.back(); }
  void Push(Ctx ctx) { stack_.push_back({ctx, {}}); }
  void Skip() { stack_.push_back({Ctx::kSkip, {}, 1}); }
  // A value or container inside an object is complete: its member is consumed.
  void Consumed() { top().member.clear(); }
  std::string ColumnText() const;

  // A scalar, by the container it is in (transfer_sax_values.cpp).
  bool Value(const Scalar& s);
  bool TopValue(const std::string& m, const Scalar& s);
  bool VersionValue(const Scalar& s);
  bool OriginValue(const std::string& m, const Scalar& s);
  bool RecordsetValue(const std::string& m, const Scalar& s);
  bool ColumnValue(const std::string& m, const Scalar& s);
  bool TaggedScalar(const Scalar& s);
  bool RowValue(const Scalar& s);
  bool AppendRowValue(com::Variant value);

  // An object or array opening, by the container it is in (transfer_sax_containers.cpp).
  bool Start(bool object);
  bool TopStart(const std::string& m, bool object);
  bool OriginStart(const std::string& m, bool object);
  bool RecordsetStart();
  bool RecordsetMemberStart(const std::string& m, bool object);
  bool RowStart(bool object);
  bool TaggedStart();
  // A container closing.
  bool End();
  bool EndTop();
  bool EndRecordset();
  bool EndColumn();
  bool EndRow();
  bool CheckRowId();
  bool EndTagged();

  const std::string& name_;
  const ReadHead& head_;
  std::streambuf& input_;  // asked whether the input ended when the parser fails
  const bool keep_rows_;
  std::vector<Frame> stack_;
  std::optional<TransferFileError> error_;
  TransferFile result_;

  int top_members_ = 0;
  bool seen_origin_ = false, seen_recordsets_ = false, seen_references_ = false;
  // The dictionary that the recordsets being read go into: the list, or the references.
  tovan::Dictionary* into_ = nullptr;

  bool in_recordset_ = false, in_row_ = false;
  std::string recordset_key_;
  bool has_key_ = false, has_columns_ = false, has_rows_ = false;
  std::vector<ado::FieldInfo> columns_;
  std::vector<com::Variant> values_;      // the current row's values
  std::shared_ptr<ado::Recordset> rows_;  // the recordset being read, once its rows begin
  int64_t row_count_ = 0;
  size_t row_values_ = 0;  // values of the current row so far

  // Sections whose rows are told apart by an id: where the id is, and the row that
  // holds each id seen so far. The rows of a second row with an id would be merged or
  // linked with the first one's, so such a file is refused.
  std::optional<size_t> id_column_;
  struct IdRows {
    // Whole-number ids (all of them in files this program writes, where they rise row
    // by row): those above every one before them in `rising`, sorted as they came, at 16
    // bytes each; the others in `numbers`, at about 40 bytes each. A million rows then
    // take 16 MB to check, not 50.
    std::deque<std::pair<int64_t, int64_t>> rising;
    std::unordered_map<int64_t, int64_t> numbers;
    std::unordered_map<std::string, int64_t> others;
    // The row that first held `id`, which is now held by `row` when it is new.
    int64_t FirstRowOf(int64_t id, int64_t row);
  } id_rows_;

  std::optional<std::string> column_name_;
  std::optional<int> column_type_;
  std::string tag_;
  std::optional<com::Variant> tagged_;
};

}  // namespace impexp::transfer::detail
