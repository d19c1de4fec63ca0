/*
 * Turns a TransferReport and its row names into a binary file and back again. Writer and Reader
 * carry the two shapes the file uses: a whole number as eight little-endian bytes, and a text as
 * its length followed by its bytes. StoreReport writes, in a fixed order, the header fields, the
 * run, the rows, the names, the database codes and then the additions. LoadReport reads back in
 * that same order. It reads the last two parts only while bytes remain, so a shorter file loads
 * with those fields left at their defaults. Every failure throws std::runtime_error.
 */
#include "web/stored_report.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "impexp/error.h"

namespace impexp::web {
namespace {

// The first text of every file; LoadReport refuses any other value before it trusts a single count
// that follows.
constexpr char kMagic[] = "impexp-job-report-1";

class Writer {
 public:
  explicit Writer(const std::filesystem::path& path) : out_(path, std::ios::binary) {
    if (!out_) throw std::runtime_error("cannot write " + path.string());
  }
  void Int(int64_t value) {
    unsigned char bytes[8];
    // Byte i holds bits 8i to 8i+7, low byte first, so 258 becomes 02 01 00 00 00 00 00 00; a
    // negative value passes through uint64_t with its two's-complement bits kept.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(uint64_t(value) >> (8 * i));
    out_.write(reinterpret_cast<const char*>(bytes), 8);
  }
  void Text(const std::string& text) {
    Int(static_cast<int64_t>(text.size()));
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  // Write errors stay in the stream's state until this check, so a report is only known to be
  // written whole once Finish returns.
  void Finish(const std::filesystem::path& path) {
    out_.flush();
    if (!out_) throw std::runtime_error("cannot write " + path.string());
  }

 private:
  std::ofstream out_;
};

class Reader {
 public:
  explicit Reader(const std::filesystem::path& path) : in_(path, std::ios::binary), path_(path) {
    if (!in_) Fail();
  }
  int64_t Int() {
    unsigned char bytes[8];
    if (!in_.read(reinterpret_cast<char*>(bytes), 8)) Fail();
    uint64_t value = 0;
    // The reverse of Writer::Int: the bytes 02 01 then six zeros give back 258.
    for (int i = 0; i < 8; ++i) value |= uint64_t(bytes[i]) << (8 * i);
    return static_cast<int64_t>(value);
  }
  // A count of things that follow, each at least a byte long: never more than the file.
  size_t Count() {
    int64_t count = Int();
    if (count < 0 || count > static_cast<int64_t>(std::filesystem::file_size(path_))) Fail();
    return static_cast<size_t>(count);
  }
  std::string Text() {
    // The length goes through Count, so a corrupt length bigger than the file fails before the
    // string is allocated.
    std::string text(Count(), '\0');
    if (!in_.read(text.data(), static_cast<std::streamsize>(text.size()))) Fail();
    return text;
  }
  // Peeks without consuming, so LoadReport can tell whether an optional trailing part was written.
  bool AtEnd() { return in_.peek() == std::ifstream::traits_type::eof(); }
  [[noreturn]] void Fail() const {
    throw std::runtime_error("cannot read the stored report " + path_.string());
  }

 private:
  std::ifstream in_;
  std::filesystem::path path_;
};

int64_t Ticks(std::chrono::system_clock::time_point t) {
  // Microseconds since the clock's epoch; FromTicks reverses this, and anything finer than a
  // microsecond is lost.
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}
std::chrono::system_clock::time_point FromTicks(int64_t ticks) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::microseconds(ticks)));
}

// The rows' database codes, after everything else: their count, then the row's index
// and the code's fields of each row that has one.
void WriteCodes(Writer& w, const std::vector<transfer::RowOutcome>& rows) {
  int64_t count = 0;
  // Each comparison adds 0 or 1, so count is the number of rows whose origin is not kNone; a
  // report without codes still writes a zero count.
  for (const auto& row : rows) count += row.database_code.origin != com::DatabaseOrigin::kNone;
  w.Int(count);
  for (size_t i = 0; i < rows.size(); ++i) {
    const com::DatabaseCode& code = rows[i].database_code;
    if (code.origin == com::DatabaseOrigin::kNone) continue;
    w.Int(static_cast<int64_t>(i));
    w.Int(static_cast<int64_t>(code.origin));
    w.Int(code.sqlite_code);
    w.Int(code.sql_server_number);
    w.Text(code.sql_state);
    w.Int(code.native_error);
  }
}

void ReadCodes(Reader& r, std::vector<transfer::RowOutcome>& rows) {
  for (size_t n = r.Count(); n > 0; --n) {
    int64_t index = r.Int();
    int64_t origin = r.Int();
    // The index must name a row that has already been read, which is why the codes come after the
    // rows; the origin must lie above kNone and no higher than kOdbc.
    if (index < 0 || index >= static_cast<int64_t>(rows.size()) ||
        origin <= static_cast<int64_t>(com::DatabaseOrigin::kNone) ||
        origin > static_cast<int64_t>(com::DatabaseOrigin::kOdbc))
      r.Fail();
    com::DatabaseCode& code = rows[static_cast<size_t>(index)].database_code;
    code.origin = static_cast<com::DatabaseOrigin>(origin);
    code.sqlite_code = static_cast<int32_t>(r.Int());
    code.sql_server_number = static_cast<int32_t>(r.Int());
    code.sql_state = r.Text();
    code.native_error = static_cast<int32_t>(r.Int());
  }
}

// What later versions added, after the codes: whether parents came along, then each
// row's name and whether it is a parent brought along.
void WriteAdditions(Writer& w, const transfer::TransferReport& report) {
  w.Int(report.run.with_parents);
  // No row count is written here: ReadAdditions takes one name and one flag for each row already
  // loaded, so both sides depend on the row count written earlier.
  for (const auto& row : report.rows) {
    w.Text(row.name);
    w.Int(row.parent_brought_along);
  }
}

void ReadAdditions(Reader& r, transfer::TransferReport& report) {
  report.run.with_parents = r.Int() != 0;
  for (auto& row : report.rows) {
    row.name = r.Text();
    row.parent_brought_along = r.Int() != 0;
  }
}

}  // namespace

void StoreReport(const std::filesystem::path& path, const transfer::TransferReport& report,
                 const RowNames& names) {
  Writer w(path);
  w.Text(kMagic);
  w.Int(report.dry_run);
  w.Int(report.per_call);
  w.Int(report.interrupted);
  // Seconds are kept as whole microseconds, cut toward zero: 1.2345678 s is stored as 1234567 and
  // loads as 1.234567.
  w.Int(std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::duration<double>(report.seconds))
            .count());
  w.Int(Ticks(report.started));
  w.Int(Ticks(report.finished));
  w.Text(report.run.verb);
  w.Text(report.run.source);
  w.Text(report.run.target);
  w.Int(report.run.source_class);
  w.Int(report.run.target_class);
  w.Int(static_cast<int64_t>(report.run.sections.size()));
  for (const auto& section : report.run.sections) w.Text(section);
  w.Int(static_cast<int64_t>(report.rows.size()));
  for (const auto& row : report.rows) {
    w.Int(static_cast<int64_t>(row.kind));
    w.Int(row.source_id);
    w.Text(row.key);
    w.Int(row.target_id);
    w.Int(static_cast<int64_t>(row.result));
    w.Text(row.reason);
    w.Int(static_cast<int64_t>(row.differences.size()));
    for (const auto& d : row.differences) {
      w.Text(d.column);
      w.Text(d.source);
      w.Text(d.target);
    }
    w.Int(static_cast<int64_t>(row.warnings.size()));
    for (const auto& warning : row.warnings) w.Text(warning);
  }
  w.Int(static_cast<int64_t>(names.size()));
  // The map is iterated in sorted order, by kind and then by key.
  for (const auto& [kind_key, name] : names) {
    w.Int(kind_key.first);
    w.Text(kind_key.second);
    w.Text(name);
  }
  WriteCodes(w, report.rows);
  WriteAdditions(w, report);
  w.Finish(path);
}

StoredReport LoadReport(const std::filesystem::path& path) {
  Reader r(path);
  // The magic text is checked before anything else is read or sized.
  if (r.Text() != kMagic) r.Fail();
  StoredReport stored;
  transfer::TransferReport& report = stored.report;
  report.dry_run = r.Int() != 0;
  report.per_call = r.Int() != 0;
  report.interrupted = r.Int() != 0;
  report.seconds = static_cast<double>(r.Int()) / 1e6;
  report.started = FromTicks(r.Int());
  report.finished = FromTicks(r.Int());
  report.run.verb = r.Text();
  report.run.source = r.Text();
  report.run.target = r.Text();
  report.run.source_class = static_cast<int32_t>(r.Int());
  report.run.target_class = static_cast<int32_t>(r.Int());
  report.run.sections.resize(r.Count());
  for (auto& section : report.run.sections) section = r.Text();
  report.rows.resize(r.Count());
  for (auto& row : report.rows) {
    int64_t kind = r.Int();
    // A kind outside 0 to kRowKindCount - 1 makes the load fail rather than produce an
    // out-of-range enum.
    if (kind < 0 || kind >= static_cast<int64_t>(transfer::kRowKindCount)) r.Fail();
    row.kind = static_cast<transfer::RowKind>(kind);
    row.source_id = r.Int();
    row.key = r.Text();
    row.target_id = r.Int();
    row.result = static_cast<transfer::RowResult>(r.Int());
    row.reason = r.Text();
    row.differences.resize(r.Count());
    for (auto& d : row.differences) {
      d.column = r.Text();
      d.source = r.Text();
      d.target = r.Text();
    }
    row.warnings.resize(r.Count());
    for (auto& warning : row.warnings) warning = r.Text();
  }
  for (size_t n = r.Count(); n > 0; --n) {
    int kind = static_cast<int>(r.Int());
    std::string key = r.Text();
    // If a (kind, key) pair appears twice, emplace keeps the first name it read.
    stored.names.emplace(std::pair{kind, std::move(key)}, r.Text());
  }
  // A file that ends after the names loads with no codes and no additions. A file that ends after
  // the codes loads without the additions. The additions can follow only because the codes part is
  // always written, even when its count is zero.
  if (!r.AtEnd()) ReadCodes(r, report.rows);
  if (!r.AtEnd()) ReadAdditions(r, report);
  return stored;
}

}  // namespace impexp::web
