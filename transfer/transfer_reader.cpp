// Reading the transfer form with nlohmann's SAX parser: the rows become recordsets as they
// arrive, without a JSON tree of the whole file. A counting iterator tells where the
// parser stands, so every error names its place.
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/ado/recordset.h"
#include "transfer/transfer_file.h"
#include "transfer/value_form.h"

namespace impexp::transfer {

namespace {

using com::Variant;
using com::VarType;
using json = nlohmann::json;

// Where the parser's read head stands: the next byte it will take.
struct ReadHead {
  int64_t offset = 0;
  int64_t line = 1;
  int64_t column = 1;  // in characters, not bytes
};

// An input iterator over a stream buffer that moves the read head as the parser consumes.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  CountingIterator() = default;  // the end
  CountingIterator(std::streambuf* buffer, ReadHead* head) : it_(buffer), head_(head) {}

  char operator*() const { return *it_; }
  CountingIterator& operator++() {
    unsigned char c = static_cast<unsigned char>(*it_);
    ++it_;
    ++head_->offset;
    if (c == '\n') {
      ++head_->line;
      head_->column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++head_->column;
    }
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return it_ == other.it_; }
  bool operator!=(const CountingIterator& other) const { return it_ != other.it_; }

 private:
  std::istreambuf_iterator<char> it_;
  ReadHead* head_ = nullptr;
};

// One JSON scalar as the parser delivers it.
struct Scalar {
  enum class Kind { kNull, kBool, kInt, kUnsigned, kFloat, kString } kind = Kind::kNull;
  bool b = false;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  std::string s;

  std::optional<int64_t> Whole() const {
    if (kind == Kind::kInt) return i;
    if (kind == Kind::kUnsigned && u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return static_cast<int64_t>(u);
    return std::nullopt;
  }
  std::optional<double> Number() const {
    if (kind == Kind::kFloat) return d;
    if (kind == Kind::kInt) return static_cast<double>(i);
    if (kind == Kind::kUnsigned) return static_cast<double>(u);
    return std::nullopt;
  }
};

std::optional<Variant> NaturalValue(const Scalar& s, VarType type) {
  using Kind = Scalar::Kind;
  switch (type) {
    case VarType::kInt:
      if (auto v = s.Whole()) return Variant(*v);
      return std::nullopt;
    case VarType::kDouble:
      if (auto v = s.Number()) return Variant(*v);
      return std::nullopt;
    case VarType::kBool:
      if (s.kind == Kind::kBool) return Variant(s.b);
      return std::nullopt;
    case VarType::kText:
      if (s.kind == Kind::kString) return Variant(s.s);
      return std::nullopt;
    case VarType::kDecimal:
      if (s.kind != Kind::kString) return std::nullopt;
      if (auto d = detail::ParseDecimal(s.s)) return Variant(*d);
      return std::nullopt;
    case VarType::kDate:
      if (s.kind != Kind::kString) return std::nullopt;
      if (auto d = com::DateTime::Parse(s.s)) return Variant(*d);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::optional<Variant> TaggedValue(const std::string& tag, const Scalar& s) {
  using Kind = Scalar::Kind;
  if (tag == "empty")
    return s.kind == Kind::kNull ? std::optional<Variant>(Variant()) : std::nullopt;
  if (tag == detail::kBytesTag) {
    if (s.kind != Kind::kString) return std::nullopt;
    if (auto bytes = detail::ParseHex(s.s)) return Variant(*bytes);
    return std::nullopt;
  }
  if (tag == "double" && s.kind == Kind::kString) {
    if (s.s == "NaN") return Variant(std::numeric_limits<double>::quiet_NaN());
    if (s.s == "Infinity") return Variant(std::numeric_limits<double>::infinity());
    if (s.s == "-Infinity") return Variant(-std::numeric_limits<double>::infinity());
    return std::nullopt;
  }
  static constexpr VarType kTaggable[] = {VarType::kBool,    VarType::kInt,  VarType::kDouble,
                                          VarType::kDecimal, VarType::kText, VarType::kDate};
  for (VarType type : kTaggable)
    if (tag == com::VarTypeName(type)) return NaturalValue(s, type);
  return std::nullopt;
}

std::string KindName(const Scalar& s) {
  switch (s.kind) {
    case Scalar::Kind::kNull:
      return "null";
    case Scalar::Kind::kBool:
      return "a Boolean";
    case Scalar::Kind::kInt:
    case Scalar::Kind::kUnsigned:
    case Scalar::Kind::kFloat:
      return "a number";
    case Scalar::Kind::kString:
      return "a string";
  }
  return "?";
}

// The SAX handler: a stack of the containers the parser is inside, each with the member
// whose value comes next. The first problem stops the parse and is kept.
class Handler : public nlohmann::json_sax<json> {
 public:
  Handler(const std::string& name, const ReadHead& head, std::streambuf& input)
      : name_(name), head_(head), input_(input) {
    result_.list = std::make_shared<tovan::Dictionary>();
    result_.references = std::make_shared<tovan::Dictionary>();
    stack_.push_back({Ctx::kRoot, {}});
  }

  bool null() override { return Value(Scalar{}); }
  bool boolean(bool b) override {
    Scalar s;
    s.kind = Scalar::Kind::kBool;
    s.b = b;
    return Value(s);
  }
  bool number_integer(number_integer_t i) override {
    Scalar s;
    s.kind = Scalar::Kind::kInt;
    s.i = i;
    return Value(s);
  }
  bool number_unsigned(number_unsigned_t u) override {
    Scalar s;
    s.kind = Scalar::Kind::kUnsigned;
    s.u = u;
    return Value(s);
  }
  bool number_float(number_float_t d, const string_t&) override {
    Scalar s;
    s.kind = Scalar::Kind::kFloat;
    s.d = d;
    return Value(s);
  }
  bool string(string_t& text) override {
    Scalar s;
    s.kind = Scalar::Kind::kString;
    s.s = std::move(text);
    return Value(s);
  }
  bool binary(binary_t&) override { return Fail("binary values are not JSON"); }

  bool key(string_t& name) override;
  bool start_object(std::size_t) override { return Start(true); }
  bool start_array(std::size_t) override { return Start(false); }
  bool end_object() override { return End(); }
  bool end_array() override { return End(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    std::string message = e.what();
    size_t column = message.find(", column ");
    size_t colon = column == std::string::npos ? std::string::npos : message.find(": ", column);
    std::string detail = colon == std::string::npos ? message : message.substr(colon + 2);
    if (head_.offset == 0 && message.find("unexpected end of input") != std::string::npos)
      return Fail("the file is empty");
    // Input that stops before the top-level object closes is a cut-off file; anything
    // else the parser rejects is damaged text.
    bool at_end = input_.sgetc() == std::char_traits<char>::eof();
    if (at_end && !done())
      return Fail("the file is truncated: it ends before the data is complete");
    return Fail("malformed JSON: " + detail);
  }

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

  bool Fail(const std::string& reason) {
    TransferFileError::Place place;
    place.line = head_.line;
    place.column = head_.column;
    place.byte_offset = head_.offset;
    if (in_recordset_ && !recordset_key_.empty()) place.recordset = recordset_key_;
    if (in_row_) place.row = row_count_;
    error_.emplace(name_, reason, place);
    return false;
  }
  Frame& top() { return stack_.back(); }
  void Push(Ctx ctx) { stack_.push_back({ctx, {}}); }
  // A value or container inside an object is complete: its member is consumed.
  void Consumed() { top().member.clear(); }

  bool Value(const Scalar& s);
  bool Start(bool object);
  bool End();
  bool RowValue(const Scalar& s);
  bool AppendRowValue(Variant value);
  std::string ColumnText() const {
    const auto& f = columns_[row_values_];
    return "column " + f.name + " (type " + std::to_string(static_cast<int>(f.type)) + ")";
  }

  const std::string& name_;
  const ReadHead& head_;
  std::streambuf& input_;  // asked whether the input ended when the parser fails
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
  std::vector<Variant> values_;
  int64_t row_count_ = 0;
  size_t row_values_ = 0;  // values of the current row so far

  std::optional<std::string> column_name_;
  std::optional<int> column_type_;
  std::string tag_;
  std::optional<Variant> tagged_;
};

bool Handler::key(string_t& name) {
  Frame& f = top();
  if (f.ctx == Ctx::kSkip) return true;
  if (f.ctx == Ctx::kTop) {
    ++top_members_;
    if (top_members_ == 1 && name != "format")
      return Fail("not an impexp transfer file: it does not begin with \"format\"");
    if (top_members_ == 2 && name != "version")
      return Fail("not an impexp transfer file: \"version\" does not follow \"format\"");
    if ((name == "origin" && seen_origin_) || (name == "recordsets" && seen_recordsets_) ||
        (name == "references" && seen_references_))
      return Fail("the member \"" + name + "\" appears twice");
  }
  if (f.ctx == Ctx::kTagged && !tag_.empty())
    return Fail("a tagged value holds more than one member (" + ColumnText() + ")");
  if (f.ctx == Ctx::kTagged) tag_ = name.empty() ? "?" : name;
  f.member = std::move(name);
  return true;
}

bool Handler::Value(const Scalar& s) {
  Frame& f = top();
  const std::string& m = f.member;
  switch (f.ctx) {
    case Ctx::kSkip:
      return true;
    case Ctx::kRoot:
      return Fail("not an impexp transfer file: it is not a JSON object");
    case Ctx::kTop:
      if (m == "format") {
        if (s.kind != Scalar::Kind::kString || s.s != kFormatName)
          return Fail(std::string("not an impexp transfer file: \"format\" is not \"") +
                      kFormatName + "\"");
      } else if (m == "version") {
        if (s.kind != Scalar::Kind::kString) return Fail("\"version\" must be a string");
        size_t dot = s.s.find('.');
        std::string major = s.s.substr(0, dot);
        if (major.empty() || dot == std::string::npos ||
            major.find_first_not_of("0123456789") != std::string::npos)
          return Fail("\"version\" must be MAJOR.MINOR, not \"" + s.s + "\"");
        if (major != std::to_string(kFormatMajor))
          return Fail("version " + s.s +
                      " of the transfer format is not supported (this program reads " +
                      std::to_string(kFormatMajor) + ".x)");
        result_.version = s.s;
      } else if (m == "origin" || m == "recordsets") {
        return Fail("\"" + m + "\" must be " + (m == "origin" ? "an object" : "an array"));
      }
      break;
    case Ctx::kOrigin:
      if (m == "payroll_class") {
        auto v = s.Whole();
        if (!v || *v < std::numeric_limits<int32_t>::min() ||
            *v > std::numeric_limits<int32_t>::max())
          return Fail("origin \"payroll_class\" must be a whole number");
        result_.origin.payroll_class = static_cast<int32_t>(*v);
      } else if (m == "exported_at" || m == "impexp_version") {
        if (s.kind != Scalar::Kind::kString) return Fail("origin \"" + m + "\" must be a string");
        (m == "exported_at" ? result_.origin.exported_at : result_.origin.impexp_version) = s.s;
      } else if (m == "sections" || m == "filters") {
        return Fail("origin \"" + m + "\" must be " + (m == "sections" ? "an array" : "an object"));
      }
      break;
    case Ctx::kSections:
      if (s.kind != Scalar::Kind::kString) return Fail("origin \"sections\" must hold strings");
      result_.origin.sections.push_back(s.s);
      return true;
    case Ctx::kFilters:
      if (m == "DepFilter" || m == "EmpFilter") {
        if (s.kind != Scalar::Kind::kString)
          return Fail("origin filter \"" + m + "\" must be a string");
        (m == "DepFilter" ? result_.origin.dep_filter : result_.origin.emp_filter) = s.s;
      }
      break;
    case Ctx::kRecordsets:
      return Fail("each recordset must be an object");
    case Ctx::kRecordset:
      if (m == "key") {
        if (s.kind != Scalar::Kind::kString || s.s.empty())
          return Fail("a recordset \"key\" must be a non-empty string");
        recordset_key_ = s.s;
        if (into_->Exists(s.s)) return Fail("the recordset \"" + s.s + "\" appears twice");
        has_key_ = true;
      } else if (m == "columns" || m == "rows") {
        return Fail("a recordset's \"" + m + "\" must be an array");
      }
      break;
    case Ctx::kColumns:
      return Fail("each column must be an object");
    case Ctx::kColumn:
      if (m == "name") {
        if (s.kind != Scalar::Kind::kString) return Fail("a column \"name\" must be a string");
        column_name_ = s.s;
      } else if (m == "type") {
        auto v = s.Whole();
        if (!v || *v < 0 || *v > std::numeric_limits<int>::max())
          return Fail("a column \"type\" must be a type code (a whole number)");
        column_type_ = static_cast<int>(*v);
      }
      break;
    case Ctx::kRows:
      return Fail("a row must be an array");
    case Ctx::kRow:
      return RowValue(s);
    case Ctx::kTagged: {
      if (tag_.empty()) return Fail("a tagged value must hold one member");
      auto v = TaggedValue(tag_, s);
      if (!v)
        return Fail("the tagged value {\"" + tag_ + "\": " + KindName(s) + "} is not valid (" +
                    ColumnText() + ")");
      tagged_ = std::move(*v);
      break;
    }
    case Ctx::kDone:
      return Fail("data after the end");
  }
  Consumed();
  return true;
}

bool Handler::RowValue(const Scalar& s) {
  if (row_values_ >= columns_.size())
    return Fail("the row has more values than the " + std::to_string(columns_.size()) + " columns");
  if (s.kind == Scalar::Kind::kNull) return AppendRowValue(Variant::Null());
  int type = static_cast<int>(columns_[row_values_].type);
  auto natural = detail::NaturalType(type);
  if (!natural) return Fail(ColumnText() + " has no plain form: its values must be tagged");
  auto v = NaturalValue(s, *natural);
  if (!v)
    return Fail(KindName(s) + (s.kind == Scalar::Kind::kString ? " \"" + s.s + "\"" : "") +
                " does not fit " + ColumnText());
  return AppendRowValue(std::move(*v));
}

bool Handler::AppendRowValue(Variant value) {
  values_.push_back(std::move(value));
  ++row_values_;
  return true;
}

bool Handler::Start(bool object) {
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
      if (top_members_ < 2) return wrong("\"" + m + "\"");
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
        return wrong("\"" + m + "\"");
      } else {
        stack_.push_back({Ctx::kSkip, {}, 1});  // a member this version does not know
      }
      return true;
    case Ctx::kOrigin:
      if (m == "sections" && !object) {
        Push(Ctx::kSections);
      } else if (m == "filters" && object) {
        Push(Ctx::kFilters);
      } else if (m == "payroll_class" || m == "exported_at" || m == "impexp_version" ||
                 m == "sections" || m == "filters") {
        return wrong("origin \"" + m + "\"");
      } else {
        stack_.push_back({Ctx::kSkip, {}, 1});
      }
      return true;
    case Ctx::kSections:
      return wrong("a section");
    case Ctx::kFilters:
      if (m == "DepFilter" || m == "EmpFilter") return wrong("origin filter \"" + m + "\"");
      stack_.push_back({Ctx::kSkip, {}, 1});
      return true;
    case Ctx::kRecordsets:
      if (!object) return Fail("each recordset must be an object");
      in_recordset_ = true;
      recordset_key_.clear();
      has_key_ = has_columns_ = has_rows_ = false;
      columns_.clear();
      values_.clear();
      row_count_ = 0;
      Push(Ctx::kRecordset);
      return true;
    case Ctx::kRecordset:
      if (m == "columns" && !object) {
        if (has_columns_) return Fail("the recordset has \"columns\" twice");
        has_columns_ = true;
        Push(Ctx::kColumns);
      } else if (m == "rows" && !object) {
        if (!has_key_ || !has_columns_)
          return Fail("a recordset's \"key\" and \"columns\" must come before its \"rows\"");
        if (has_rows_) return Fail("the recordset has \"rows\" twice");
        has_rows_ = true;
        Push(Ctx::kRows);
      } else if (m == "key" || m == "columns" || m == "rows") {
        return wrong("a recordset's \"" + m + "\"");
      } else {
        stack_.push_back({Ctx::kSkip, {}, 1});
      }
      return true;
    case Ctx::kColumns:
      if (!object) return Fail("each column must be an object");
      column_name_.reset();
      column_type_.reset();
      Push(Ctx::kColumn);
      return true;
    case Ctx::kColumn:
      if (m == "name" || m == "type") return wrong("a column \"" + m + "\"");
      stack_.push_back({Ctx::kSkip, {}, 1});
      return true;
    case Ctx::kRows:
      if (object) return Fail("a row must be an array");
      ++row_count_;
      in_row_ = true;
      row_values_ = 0;
      Push(Ctx::kRow);
      return true;
    case Ctx::kRow:
      if (!object) return Fail("a row value must not be an array");
      if (row_values_ >= columns_.size())
        return Fail("the row has more values than the " + std::to_string(columns_.size()) +
                    " columns");
      tag_.clear();
      tagged_.reset();
      Push(Ctx::kTagged);
      return true;
    case Ctx::kTagged:
      return Fail("a tagged value must be a plain value (" + ColumnText() + ")");
    case Ctx::kDone:
      return Fail("data after the end");
  }
  return true;
}

bool Handler::End() {
  Frame& f = top();
  switch (f.ctx) {
    case Ctx::kSkip:
      if (--f.depth > 0) return true;
      break;
    case Ctx::kTop:
      if (top_members_ < 2)
        return Fail("not an impexp transfer file: it has no \"format\" and \"version\"");
      if (!seen_origin_) return Fail("the file has no \"origin\"");
      if (!seen_recordsets_) return Fail("the file has no \"recordsets\"");
      f.ctx = Ctx::kDone;
      return true;
    case Ctx::kRecordset: {
      if (!has_key_ || !has_columns_ || !has_rows_)
        return Fail("a recordset needs \"key\", \"columns\" and \"rows\"");
      auto rs = std::make_shared<ado::Recordset>(std::move(columns_), std::move(values_));
      into_->SetValue(recordset_key_, Variant(com::ObjectPtr(std::move(rs))));
      columns_.clear();
      values_.clear();
      in_recordset_ = false;
      break;
    }
    case Ctx::kColumn:
      if (!column_name_ || !column_type_) return Fail("a column needs a \"name\" and a \"type\"");
      columns_.push_back({*column_name_, static_cast<ado::DataType>(*column_type_)});
      break;
    case Ctx::kRow:
      if (row_values_ != columns_.size())
        return Fail("the row has " + std::to_string(row_values_) + " values for " +
                    std::to_string(columns_.size()) + " columns");
      in_row_ = false;
      break;
    case Ctx::kTagged:
      if (!tagged_) return Fail("a tagged value must hold one member (" + ColumnText() + ")");
      stack_.pop_back();
      return AppendRowValue(std::move(*tagged_));
    default:
      break;
  }
  stack_.pop_back();
  Consumed();
  return true;
}

}  // namespace

TransferFile ReadTransfer(std::istream& in, const std::string& name) {
  ReadHead head;
  Handler handler(name, head, *in.rdbuf());
  CountingIterator first(in.rdbuf(), &head), last;
  bool ok = false;
  try {
    ok = json::sax_parse(first, last, &handler);
  } catch (const std::exception& e) {  // e.g. a read error of the stream buffer
    throw TransferFileError(name, e.what(), {head.line, head.column, head.offset, {}, 0});
  }
  if (handler.error()) throw *handler.error();
  if (!ok || !handler.done())
    throw TransferFileError(name, "the file is truncated",
                            {head.line, head.column, head.offset, {}, 0});
  return handler.TakeResult();
}

TransferFile ReadTransferFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TransferFileError(path, "cannot open the file", {});
  return ReadTransfer(in, path);
}

}  // namespace impexp::transfer
