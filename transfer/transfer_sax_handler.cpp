// The handler's scalar events and its error place; the scalars' meaning is in
// transfer_sax_values.cpp, the containers' in transfer_sax_containers.cpp.
#include "transfer/transfer_sax_handler.h"

namespace impexp::transfer::detail {

TransferSaxHandler::TransferSaxHandler(const std::string& name, const ReadHead& head,
                                       std::streambuf& input, bool keep_rows)
    : name_(name), head_(head), input_(input), keep_rows_(keep_rows) {
  result_.list = std::make_shared<tovan::Dictionary>();
  result_.references = std::make_shared<tovan::Dictionary>();
  stack_.push_back({Ctx::kRoot, {}});
}

bool TransferSaxHandler::null() { return Value(Scalar{}); }

bool TransferSaxHandler::boolean(bool b) {
  Scalar s;
  s.kind = Scalar::Kind::kBool;
  s.b = b;
  return Value(s);
}

bool TransferSaxHandler::number_integer(number_integer_t i) {
  Scalar s;
  s.kind = Scalar::Kind::kInt;
  s.i = i;
  return Value(s);
}

bool TransferSaxHandler::number_unsigned(number_unsigned_t u) {
  Scalar s;
  s.kind = Scalar::Kind::kUnsigned;
  s.u = u;
  return Value(s);
}

bool TransferSaxHandler::number_float(number_float_t d, const string_t&) {
  Scalar s;
  s.kind = Scalar::Kind::kFloat;
  s.d = d;
  return Value(s);
}

bool TransferSaxHandler::string(string_t& text) {
  Scalar s;
  s.kind = Scalar::Kind::kString;
  s.s = std::move(text);
  return Value(s);
}

bool TransferSaxHandler::binary(binary_t&) { return Fail("binary values are not JSON"); }

bool TransferSaxHandler::key(string_t& name) {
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

bool TransferSaxHandler::parse_error(std::size_t, const std::string&,
                                     const nlohmann::detail::exception& e) {
  std::string message = e.what();
  size_t column = message.find(", column ");
  size_t colon = column == std::string::npos ? std::string::npos : message.find(": ", column);
  std::string detail = colon == std::string::npos ? message : message.substr(colon + 2);
  if (head_.text_too_long)
    return Fail("a text longer than " + std::to_string(kMaxTextBytes >> 20) +
                " MB, more than any value of the payroll tables holds");
  if (head_.offset == 0 && message.find("unexpected end of input") != std::string::npos)
    return Fail("the file is empty");
  // Input that stops before the top-level object closes is a cut-off file; anything
  // else the parser rejects is damaged text.
  bool at_end = input_.sgetc() == std::char_traits<char>::eof();
  if (at_end && !done()) return Fail("the file is truncated: it ends before the data is complete");
  return Fail("malformed JSON: " + detail);
}

bool TransferSaxHandler::Fail(const std::string& reason) {
  TransferFileError::Place place;
  place.line = head_.line;
  place.column = head_.column;
  place.byte_offset = head_.offset;
  if (in_recordset_ && !recordset_key_.empty()) place.recordset = recordset_key_;
  if (in_row_) place.row = row_count_;
  error_.emplace(name_, reason, place);
  return false;
}

std::string TransferSaxHandler::ColumnText() const {
  const auto& f = columns_[row_values_];
  return "column " + f.name + " (type " + std::to_string(static_cast<int>(f.type)) + ")";
}

}  // namespace impexp::transfer::detail
