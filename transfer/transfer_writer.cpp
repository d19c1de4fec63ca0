// Writing the transfer form. Rows go to the stream one at a time, so the export is never
// held a second time as a JSON tree.

#include <ostream>
#include <stdexcept>

#include "impexp/recordset.h"
#include "impexp/transfer_file.h"
#include "platform/host/folder_file.h"
#include "platform/text/utf8.h"
#include "transfer/transfer_writer.h"
#include "transfer/value_form.h"

namespace impexp::transfer {

namespace {

void WriteOrigin(std::ostream& out, const ExportOrigin& origin) {
  out << "  \"origin\": {\n";
  out << "    \"payroll_class\": " << origin.payroll_class << ",\n";
  out << "    \"exported_at\": " << JsonString(origin.exported_at) << ",\n";
  out << "    \"sections\": [";
  for (size_t i = 0; i < origin.sections.size(); ++i)
    out << (i ? ", " : "") << JsonString(origin.sections[i]);
  out << "],\n";
  if (!origin.dep_filter.empty() || !origin.emp_filter.empty()) {
    out << "    \"filters\": {";
    const char* separator = "";
    if (!origin.dep_filter.empty()) {
      out << "\"DepFilter\": " << JsonString(origin.dep_filter);
      separator = ", ";
    }
    if (!origin.emp_filter.empty())
      out << separator << "\"EmpFilter\": " << JsonString(origin.emp_filter);
    out << "},\n";
  }
  out << "    \"impexp_version\": " << JsonString(origin.impexp_version) << "\n";
  out << "  }";
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const size_t start = out.size();
  out += '"';
  size_t plain = 0;  // start of the run of bytes copied as they are
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (c >= 0x80) {
      text::Utf8Character character = text::DecodeUtf8(text, i);
      if (!character.well_formed) {
        out.resize(start);
        throw std::invalid_argument("text is not valid UTF-8");
      }
      i += character.size;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(text.data() + plain, i - plain);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    plain = ++i;
  }
  out.append(text.data() + plain, n - plain);
  out += '"';
}

std::string JsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendJsonString(out, text);
  return out;
}

bool IsRecordsetList(const tovan::Dictionary& list) {
  for (const auto& [key, value] : list.Entries()) {
    auto rs = value.AsObjectOf<ado::Recordset>();
    if (!rs || !rs->IsOpen()) return false;
  }
  return true;
}

TransferWriter::TransferWriter(std::ostream& out, const ExportOrigin& origin) : out_(out) {
  out_ << "{\n  \"format\": " << JsonString(kFormatName) << ",\n  \"version\": \"" << kFormatMajor
       << '.' << kFormatMinor << "\",\n";
  WriteOrigin(out_, origin);
}

void TransferWriter::WriteRecordsets(const tovan::Dictionary& list) {
  WriteRecordsetArray("recordsets", list);
}

void TransferWriter::WriteReferences(const tovan::Dictionary& references) {
  WriteRecordsetArray("references", references);
}

void TransferWriter::WriteRecordsetArray(std::string_view name, const tovan::Dictionary& list) {
  if (!IsRecordsetList(list))
    throw std::invalid_argument("the list holds an entry that is not an open recordset");
  BeginArray(name);
  for (const auto& [key, value] : list.Entries()) {
    RecordsetStream stream(*this, key);
    ado::SendRows(*value.AsObjectOf<ado::Recordset>(), stream);
  }
  EndArray();
}

void TransferWriter::BeginArray(std::string_view name) {
  out_ << ",\n  " << JsonString(name) << ": [";
  array_empty_ = true;
}

void TransferWriter::BeginRecordset(const std::string& key,
                                    const std::vector<ado::FieldInfo>& fields) {
  key_ = key;
  fields_ = fields;
  rows_ = 0;
  out_ << (array_empty_ ? "\n" : ",\n");
  array_empty_ = false;
  out_ << "    {\n      \"key\": " << JsonString(key) << ",\n      \"columns\": [";
  for (size_t c = 0; c < fields.size(); ++c)
    out_ << (c ? "," : "") << "\n        {\"name\": " << JsonString(fields[c].name)
         << ", \"type\": " << static_cast<int>(fields[c].type) << "}";
  out_ << (fields.empty() ? "" : "\n      ") << "],\n      \"rows\": [";
}

void TransferWriter::WriteRow(const com::Variant* values) {
  line_.assign(rows_ ? ",\n        [" : "\n        [");
  ++rows_;
  for (size_t c = 0; c < fields_.size(); ++c) {
    if (c) line_ += ", ";
    try {
      line_ += detail::ValueJson(values[c], static_cast<int>(fields_[c].type));
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument("recordset \"" + key_ + "\", row " + std::to_string(rows_) +
                                  ", column " + fields_[c].name + ": " + e.what());
    }
  }
  line_ += ']';
  out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
}

void TransferWriter::EndRecordset() { out_ << (rows_ ? "\n      " : "") << "]\n    }"; }

void TransferWriter::EndArray() { out_ << (array_empty_ ? "]" : "\n  ]"); }

void TransferWriter::WriteMember(std::string_view name,
                                 const std::function<void(std::ostream&)>& write_value) {
  out_ << ",\n  " << JsonString(name) << ": ";
  write_value(out_);
}

void TransferWriter::Finish() { out_ << "\n}\n"; }

void WriteTransfer(std::ostream& out, const tovan::Dictionary& list, const ExportOrigin& origin,
                   const tovan::Dictionary* references) {
  TransferWriter writer(out, origin);
  writer.WriteRecordsets(list);
  if (references) writer.WriteReferences(*references);
  writer.Finish();
}

void WriteTransferFile(const std::string& path, const tovan::Dictionary& list,
                       const ExportOrigin& origin, const tovan::Dictionary* references) {
  WriteTransferFileWith(path,
                        [&](std::ostream& out) { WriteTransfer(out, list, origin, references); });
}

void WriteTransferFileWith(const std::string& path,
                           const std::function<void(std::ostream&)>& write) {
  // A temporary file beside the target (one file system for the rename), created
  // exclusively without following links, replaces the target only once complete.
  try {
    host::WriteFileAt(path, true, write);
  } catch (const std::invalid_argument& e) {
    throw TransferFileError(path, e.what(), {});
  } catch (const host::FolderFileError& e) {
    throw TransferFileError(path, e.reason(), {});
  }
}

}  // namespace impexp::transfer
