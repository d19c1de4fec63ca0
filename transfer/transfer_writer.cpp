// Writing the transfer form. Rows go to the stream one at a time; nlohmann::json only
// escapes single texts, so the export is never held a second time as a JSON tree.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>

#include "platform/ado/recordset.h"
#include "transfer/transfer_file.h"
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

void WriteRecordset(std::ostream& out, const std::string& key, const ado::Recordset& rs) {
  const auto& fields = rs.Fields();
  out << "    {\n      \"key\": " << JsonString(key) << ",\n      \"columns\": [";
  for (size_t c = 0; c < fields.size(); ++c)
    out << (c ? "," : "") << "\n        {\"name\": " << JsonString(fields[c].name)
        << ", \"type\": " << static_cast<int>(fields[c].type) << "}";
  out << (fields.empty() ? "" : "\n      ") << "],\n      \"rows\": [";
  for (int64_t r = 0; r < rs.RecordCount(); ++r) {
    out << (r ? ",\n        [" : "\n        [");
    for (size_t c = 0; c < fields.size(); ++c) {
      try {
        out << (c ? ", " : "")
            << detail::ValueJson(rs.Value(r, c), static_cast<int>(fields[c].type));
      } catch (const std::invalid_argument& e) {
        throw std::invalid_argument("recordset \"" + key + "\", row " + std::to_string(r + 1) +
                                    ", column " + fields[c].name + ": " + e.what());
      }
    }
    out << "]";
  }
  out << (rs.RecordCount() ? "\n      " : "") << "]\n    }";
}

}  // namespace

std::string JsonString(std::string_view text) {
  try {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::type_error&) {
    throw std::invalid_argument("text is not valid UTF-8");
  }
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
  out_ << ",\n  " << JsonString(name) << ": [";
  bool first = true;
  for (const auto& [key, value] : list.Entries()) {
    out_ << (first ? "\n" : ",\n");
    first = false;
    WriteRecordset(out_, key, *value.AsObjectOf<ado::Recordset>());
  }
  out_ << (first ? "]" : "\n  ]");
}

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
  namespace fs = std::filesystem;
  // Written beside the target, so that the rename stays on one file system.
  const std::string temporary = path + ".part" + std::to_string(::getpid());
  auto fail = [&](const std::string& reason) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw TransferFileError(path, reason, {});
  };
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) fail(std::string("cannot create the file: ") + std::strerror(errno));
    try {
      WriteTransfer(out, list, origin, references);
    } catch (const std::invalid_argument& e) {
      out.close();
      fail(e.what());
    }
    out.close();  // a full disk shows here at the latest
    if (out.fail()) fail(std::string("cannot write the file: ") + std::strerror(errno));
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) fail("cannot put the file in place: " + ec.message());
}

}  // namespace impexp::transfer
