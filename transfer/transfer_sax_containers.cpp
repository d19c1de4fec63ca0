// What each object or array of a transfer file opens and closes, by the container it
// stands in.
#include <algorithm>

#include "platform/text/strings.h"
#include "transfer/transfer_sax_handler.h"

namespace impexp::transfer::detail {

namespace {

// The id column of each section whose rows are told apart by an id.
const char* IdColumnOf(std::string_view section) {
  static constexpr std::pair<std::string_view, const char*> kIds[] = {
      {"DepItem", "FItemID"},     {"Dep", "FItemID"},        {"EmpItem", "FItemID"},
      {"Emp", "FItemID"},         {"BankItem", "FItemID"},   {"Bank", "FItemID"},
      {"PaItem", "FItemID"},      {"TaxPama", "FTaxID"},     {"TaxPaItem", "FID"},
      {"ItemRefType", "FTypeID"}, {"ItemRef", "FItemRefID"},
  };
  for (const auto& [key, column] : kIds)
    if (key == section) return column;
  return nullptr;
}

}  // namespace

bool TransferSaxHandler::Start(bool object) {
  Frame& f = top();
  const std::string m = f.member;
  auto wrong = [&](const std::string& what) {
    return Fail(what + " must not be " + (object ? "an object" : "an array"));
  };
  switch (f.ctx) {
    case Ctx::kSkip:
      ++f.depth;
      return true;
    case Ctx::kRoot:
      if (!object) return Fail("not an impexp transfer file: it is not a JSON object");
      f.ctx = Ctx::kTop;
      return true;
    case Ctx::kTop:
      return TopStart(m, object);
    case Ctx::kOrigin:
      return OriginStart(m, object);
    case Ctx::kSections:
      return wrong("a section");
    case Ctx::kFilters:
      if (m == "DepFilter" || m == "EmpFilter") return wrong("origin filter \"" + m + "\"");
      Skip();
      return true;
    case Ctx::kRecordsets:
      if (!object) return Fail("each recordset must be an object");
      return RecordsetStart();
    case Ctx::kRecordset:
      return RecordsetMemberStart(m, object);
    case Ctx::kColumns:
      if (!object) return Fail("each column must be an object");
      column_name_.reset();
      column_type_.reset();
      Push(Ctx::kColumn);
      return true;
    case Ctx::kColumn:
      if (m == "name" || m == "type") return wrong("a column \"" + m + "\"");
      Skip();
      return true;
    case Ctx::kRows:
      return RowStart(object);
    case Ctx::kRow:
      if (!object) return Fail("a row value must not be an array");
      return TaggedStart();
    case Ctx::kTagged:
      return Fail("a tagged value must be a plain value (" + ColumnText() + ")");
    case Ctx::kDone:
      return Fail("data after the end");
  }
  return true;
}

bool TransferSaxHandler::TopStart(const std::string& m, bool object) {
  auto wrong = [&] {
    return Fail("\"" + m + "\" must not be " + (object ? "an object" : "an array"));
  };
  if (top_members_ < 2) return wrong();
  if (m == "origin" && object) {
    seen_origin_ = true;
    Push(Ctx::kOrigin);
  } else if (m == "recordsets" && !object) {
    seen_recordsets_ = true;
    into_ = result_.list.get();
    Push(Ctx::kRecordsets);
  } else if (m == "references" && !object) {
    // The natural keys of referenced ids: recordsets of the same form.
    seen_references_ = true;
    into_ = result_.references.get();
    Push(Ctx::kRecordsets);
  } else if (m == "origin" || m == "recordsets" || m == "references") {
    return wrong();
  } else {
    Skip();  // a member this version does not know
  }
  return true;
}

bool TransferSaxHandler::OriginStart(const std::string& m, bool object) {
  if (m == "sections" && !object) {
    Push(Ctx::kSections);
  } else if (m == "filters" && object) {
    Push(Ctx::kFilters);
  } else if (m == "payroll_class" || m == "exported_at" || m == "impexp_version" ||
             m == "sections" || m == "filters") {
    return Fail("origin \"" + m + "\" must not be " + (object ? "an object" : "an array"));
  } else {
    Skip();
  }
  return true;
}

bool TransferSaxHandler::RecordsetStart() {
  in_recordset_ = true;
  recordset_key_.clear();
  has_key_ = has_columns_ = has_rows_ = false;
  columns_.clear();
  values_.clear();
  row_count_ = 0;
  Push(Ctx::kRecordset);
  return true;
}

bool TransferSaxHandler::RecordsetMemberStart(const std::string& m, bool object) {
  if (m == "columns" && !object) {
    if (has_columns_) return Fail("the recordset has \"columns\" twice");
    has_columns_ = true;
    Push(Ctx::kColumns);
  } else if (m == "rows" && !object) {
    if (!has_key_ || !has_columns_)
      return Fail("a recordset's \"key\" and \"columns\" must come before its \"rows\"");
    if (has_rows_) return Fail("the recordset has \"rows\" twice");
    has_rows_ = true;
    rows_ = std::make_shared<ado::Recordset>(columns_);
    id_column_.reset();
    id_rows_ = {};
    if (const char* id = into_ == result_.list.get() ? IdColumnOf(recordset_key_) : nullptr)
      for (size_t c = 0; c < columns_.size(); ++c)
        if (text::EqualsIgnoringAsciiCase(columns_[c].name, id)) id_column_ = c;
    Push(Ctx::kRows);
  } else if (m == "key" || m == "columns" || m == "rows") {
    return Fail("a recordset's \"" + m + "\" must not be " + (object ? "an object" : "an array"));
  } else {
    Skip();
  }
  return true;
}

bool TransferSaxHandler::RowStart(bool object) {
  if (object) return Fail("a row must be an array");
  ++row_count_;
  in_row_ = true;
  row_values_ = 0;
  Push(Ctx::kRow);
  return true;
}

bool TransferSaxHandler::TaggedStart() {
  if (row_values_ >= columns_.size())
    return Fail("the row has more values than the " + std::to_string(columns_.size()) + " columns");
  tag_.clear();
  tagged_.reset();
  Push(Ctx::kTagged);
  return true;
}

bool TransferSaxHandler::End() {
  Frame& f = top();
  switch (f.ctx) {
    case Ctx::kSkip:
      if (--f.depth > 0) return true;
      break;
    case Ctx::kTop:
      return EndTop();
    case Ctx::kRecordset:
      if (!EndRecordset()) return false;
      break;
    case Ctx::kColumn:
      if (!EndColumn()) return false;
      break;
    case Ctx::kRow:
      if (!EndRow()) return false;
      break;
    case Ctx::kTagged:
      return EndTagged();
    default:
      break;
  }
  stack_.pop_back();
  Consumed();
  return true;
}

bool TransferSaxHandler::EndTop() {
  if (top_members_ < 2)
    return Fail("not an impexp transfer file: it has no \"format\" and \"version\"");
  if (!seen_origin_) return Fail("the file has no \"origin\"");
  if (!seen_recordsets_) return Fail("the file has no \"recordsets\"");
  top().ctx = Ctx::kDone;
  return true;
}

bool TransferSaxHandler::EndRecordset() {
  if (!has_key_ || !has_columns_ || !has_rows_)
    return Fail("a recordset needs \"key\", \"columns\" and \"rows\"");
  if (into_ == result_.list.get()) result_.row_counts[recordset_key_] = row_count_;
  into_->SetValue(recordset_key_, com::Variant(com::ObjectPtr(std::move(rows_))));
  rows_.reset();
  columns_.clear();
  values_.clear();
  in_recordset_ = false;
  return true;
}

bool TransferSaxHandler::EndColumn() {
  if (!column_name_ || !column_type_) return Fail("a column needs a \"name\" and a \"type\"");
  columns_.push_back({*column_name_, static_cast<ado::DataType>(*column_type_)});
  return true;
}

bool TransferSaxHandler::EndRow() {
  if (row_values_ != columns_.size())
    return Fail("the row has " + std::to_string(row_values_) + " values for " +
                std::to_string(columns_.size()) + " columns");
  if (!CheckRowId()) return false;
  if (keep_rows_) rows_->AppendRow(values_.data());
  values_.clear();
  in_row_ = false;
  return true;
}

bool TransferSaxHandler::CheckRowId() {
  if (!id_column_) return true;
  const com::Variant& id = values_[*id_column_];
  if (id.IsNull() || id.IsEmpty()) return true;
  // Whole-number ids (all of them in files this program writes) are kept as numbers: a
  // file of a million employees then needs half the memory that their texts would.
  int64_t first = id.type() == com::VarType::kInt
                      ? id_rows_.FirstRowOf(id.AsInt(), row_count_)
                      : id_rows_.others.emplace(id.TextForm(), row_count_).first->second;
  if (first == row_count_) return true;
  return Fail(columns_[*id_column_].name + " " + id.TextForm() + " appears twice in \"" +
              recordset_key_ + "\" (rows " + std::to_string(first) + " and " +
              std::to_string(row_count_) + ")");
}

int64_t TransferSaxHandler::IdRows::FirstRowOf(int64_t id, int64_t row) {
  // Above every id before it: new (`numbers` holds none above `rising`'s last).
  if (rising.empty() || id > rising.back().first) {
    rising.emplace_back(id, row);
    return row;
  }
  auto at = std::lower_bound(rising.begin(), rising.end(), std::pair<int64_t, int64_t>(id, 0),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
  if (at != rising.end() && at->first == id) return at->second;
  return numbers.emplace(id, row).first->second;
}

bool TransferSaxHandler::EndTagged() {
  if (!tagged_) return Fail("a tagged value must hold one member (" + ColumnText() + ")");
  stack_.pop_back();
  return AppendRowValue(std::move(*tagged_));
}

}  // namespace impexp::transfer::detail
