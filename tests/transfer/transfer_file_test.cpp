/*
 * Round-trip tests for the transfer file format: each builds a list dictionary of recordsets,
 * writes it with WriteTransfer into a string, and reads it back with ReadTransfer or
 * CheckTransfer, then compares with ExpectSameList. The shared EveryKindOfValue list covers
 * extreme numbers, dates, texts and nulls, values that do not match their column type, an empty
 * recordset and one with no columns. Bad-file cases damage a good text by plain string replacement
 * and check the file, reason, line, recordset and row that TransferFileError reports. On-disk
 * tests use a temporary folder to check that a failed write leaves the earlier file untouched.
 */
#include "impexp/transfer_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "impexp/recordset.h"
#include "tests/support/temp_folder.h"
#include "tests/transfer/same_values.h"
#include "transfer/transfer_writer.h"

namespace impexp::transfer {
namespace {

using ado::DataType;
using com::Variant;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Builds a recordset from its columns and a flat list of values taken row by row: six columns and
// thirty values give five rows.
std::shared_ptr<ado::Recordset> Rs(std::vector<ado::FieldInfo> fields,
                                   std::vector<Variant> values) {
  return std::make_shared<ado::Recordset>(std::move(fields), std::move(values));
}

// Arguments run from year down to milliseconds; the time parts default to midnight.
com::DateTime Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return com::DateTime{y, mo, d, h, mi, s, ms};
}

// A list with every kind of value in its own column type and in foreign ones.
std::shared_ptr<tovan::Dictionary> EveryKindOfValue() {
  auto list = std::make_shared<tovan::Dictionary>();
  // "Plain" holds five rows whose values match their column types, at the edges of each: int64 min
  // and max, 1e300, -0.0, the subnormal 5e-324, int64 max as a decimal at scale 4, dates from 1900
  // to 9999-12-31 23:59:59.997, texts with spaces, quotes, escapes and a control byte, and nulls
  // in every column.
  list->SetValue(
      "Plain",
      Variant(com::ObjectPtr(Rs({{"FText", DataType::kVarWChar},
                                 {"FInt", DataType::kInteger},
                                 {"FFloat", DataType::kDouble},
                                 {"FMoney", DataType::kCurrency},
                                 {"FDate", DataType::kDBTimeStamp},
                                 {"FBit", DataType::kBoolean}},
                                {
                                    Variant("张三 O'Brien"),
                                    Variant(int64_t{-7}),
                                    Variant(0.1),
                                    Variant(com::Decimal(123400, 4)),
                                    Variant(Date(2024, 2, 29, 13, 45, 7, 123)),
                                    Variant(true),
                                    Variant("  前后空格  "),
                                    Variant(std::numeric_limits<int64_t>::min()),
                                    Variant(1e300),
                                    Variant(com::Decimal(std::numeric_limits<int64_t>::max(), 4)),
                                    Variant(Date(1900, 1, 1)),
                                    Variant(false),
                                    Variant(""),
                                    Variant(std::numeric_limits<int64_t>::max()),
                                    Variant(-0.0),
                                    Variant(com::Decimal(-5, 1)),
                                    Variant(Date(9999, 12, 31, 23, 59, 59, 997)),
                                    Variant::Null(),
                                    Variant::Null(),
                                    Variant::Null(),
                                    Variant(5e-324),
                                    Variant::Null(),
                                    Variant::Null(),
                                    Variant(true),
                                    Variant("\"quoted\"\\ \n\t\x01 end"),
                                    Variant(int64_t{0}),
                                    Variant(3.0),
                                    Variant(com::Decimal(0, 0)),
                                    Variant(Date(2000, 1, 1, 0, 0, 0, 1)),
                                    Variant(false),
                                }))));
  // Values whose type the column does not tell: tagged.
  list->SetValue("Foreign",
                 Variant(com::ObjectPtr(Rs({{"FText", DataType::kVarWChar},
                                            {"FFloat", DataType::kDouble},
                                            {"FUnknown", static_cast<DataType>(72)}},
                                           {
                                               Variant(int64_t{42}),
                                               Variant(std::numeric_limits<double>::quiet_NaN()),
                                               Variant("text in an unknown type"),
                                               Variant(std::string("\xff\xfe not UTF-8")),
                                               Variant(std::numeric_limits<double>::infinity()),
                                               Variant(com::Decimal(12, 3)),
                                               Variant(),
                                               Variant(-std::numeric_limits<double>::infinity()),
                                               Variant(Date(2001, 2, 3)),
                                               Variant(1.5),
                                               Variant(int64_t{3}),
                                               Variant(true),
                                           }))));
  // Edge shapes: a recordset with a column but no rows, and one with neither columns nor rows.
  list->SetValue("Empty", Variant(com::ObjectPtr(Rs({{"FItemID", DataType::kInteger}}, {}))));
  list->SetValue("NoColumns", Variant(com::ObjectPtr(Rs({}, {}))));
  return list;
}

// Every origin field is set except emp_filter, so the read-back test can check that an unset field
// reads back empty; the negative class checks that the sign survives.
ExportOrigin Origin() {
  ExportOrigin o;
  o.payroll_class = -3;
  o.exported_at = "2024-05-01T10:11:12.345Z";
  o.sections = {"Dep", "Emp"};
  o.dep_filter = "a.FName like '张%'";
  o.impexp_version = "9.8.7";
  return o;
}

// Writes to an in-memory stream; the origin defaults to the fixed one above.
std::string Written(const tovan::Dictionary& list, const ExportOrigin& origin = Origin()) {
  std::ostringstream out;
  WriteTransfer(out, list, origin);
  return out.str();
}

// Reads under the name "t.json", which every error in these tests must carry.
TransferFile Read(const std::string& text) {
  std::istringstream in(text);
  return ReadTransfer(in, "t.json");
}

TEST(TransferFileTest, EveryValueReadsBackExactly) {
  auto list = EveryKindOfValue();
  std::string text = Written(*list);
  TransferFile file = Read(text);
  EXPECT_EQ(file.version, "1.0");
  // A second write of what was read must give the same bytes, so nothing drifts on the next round
  // either.
  ExpectSameList(*list, *file.list);
  // Writing what was read gives the same bytes: nothing drifts on a second round.
  EXPECT_EQ(Written(*file.list, file.origin), text);
}

TEST(TransferFileTest, ACheckKeepsTheColumnsAndOriginButNoRows) {
  auto list = EveryKindOfValue();
  std::istringstream in(Written(*list));
  // CheckTransfer reads the whole text but keeps only the columns and origin; each recordset comes
  // back empty while row_counts still reports how many rows the file held under its key.
  TransferFile file = CheckTransfer(in, "t.json");
  EXPECT_EQ(file.origin.payroll_class, Origin().payroll_class);
  ASSERT_EQ(file.list->Count(), list->Count());
  for (size_t i = 0; i < list->Count(); ++i) {
    const auto& [key, value] = list->Entries()[i];
    SCOPED_TRACE(key);
    auto checked = file.list->Entries()[i].second.AsObjectOf<ado::Recordset>();
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->Fields().size(), value.AsObjectOf<ado::Recordset>()->Fields().size());
    EXPECT_EQ(checked->RecordCount(), 0);
    // The rows are counted all the same.
    EXPECT_EQ(file.row_counts.at(key), value.AsObjectOf<ado::Recordset>()->RecordCount());
  }
}

// A text as long as a value may be reads back whole, read or checked.
TEST(TransferFileTest, ATextOfTheLongestLengthReadsBack) {
  // 4 << 20 is 4,194,304; with the two-byte escaped backslash added, the string body in the file
  // is exactly 4,194,304 bytes, and it decodes to a 4,194,303-byte text.
  const std::string longest((4 << 20) - 2, 'a');
  std::string text = Written(*EveryKindOfValue());
  // As written: an escaped backslash (two bytes) and the rest, 4 MB in all, in place of
  // a text of the first row.
  const std::string written = "\"张三 O'Brien\"";
  ASSERT_NE(text.find(written), std::string::npos);
  // Replaces the quoted first text of row 1 of "Plain", quotes included, so the file stays valid
  // JSON.
  text.replace(text.find(written), written.size(), "\"\\\\" + longest + "\"");
  TransferFile file = Read(text);
  auto plain = file.list->GetValue("Plain").AsObjectOf<ado::Recordset>();
  bool found = false;
  // The text is searched for in every column of row 1 rather than in FText alone.
  for (size_t c = 0; c < plain->Fields().size(); ++c)
    found = found || plain->Value(0, c).TextForm() == "\\" + longest;
  EXPECT_TRUE(found);
  std::istringstream in(text);
  // The check path must also accept the longest text and still count every row of "Plain".
  EXPECT_EQ(CheckTransfer(in, "t.json").row_counts.at("Plain"), plain->RecordCount());
}

TEST(TransferFileTest, TheOriginReadsBackAndHoldsNothingElse) {
  // An empty dictionary isolates the origin: it reads back field for field, and the list comes
  // back with no entries.
  TransferFile file = Read(Written(tovan::Dictionary{}));
  EXPECT_EQ(file.origin.payroll_class, -3);
  EXPECT_EQ(file.origin.exported_at, "2024-05-01T10:11:12.345Z");
  EXPECT_THAT(file.origin.sections, ElementsAre("Dep", "Emp"));
  EXPECT_EQ(file.origin.dep_filter, "a.FName like '张%'");
  EXPECT_EQ(file.origin.emp_filter, "");
  EXPECT_EQ(file.origin.impexp_version, "9.8.7");
  EXPECT_EQ(file.list->Count(), 0u);

  // MakeOrigin stamps the running version and the current UTC time; the time cannot be known in
  // advance, so only its shape is matched, with milliseconds and a trailing Z.
  ExportOrigin made = MakeOrigin(4, {"Bank"});
  EXPECT_EQ(made.impexp_version, ImpexpVersion());
  EXPECT_THAT(
      made.exported_at,
      ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z"));
}

// The writer's own string escaping gives what a JSON library gives, and refuses the same
// byte sequences as not UTF-8 (overlong forms, surrogates, stray or missing continuation
// bytes, code points beyond U+10FFFF).
TEST(TransferFileTest, JsonStringsEscapeAsAJsonLibraryDoes) {
  // All 32 control bytes, 0x00 through 0x1F, in one string, each of which must come out escaped.
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  const std::string cases[] = {
      "",
      "plain",
      "quote \" backslash \\ slash / tab\t line\n return\r",
      controls,
      std::string("nul\0inside", 10),
      "\x7f delete",
      "张三 O'Brien",
      "\xc2\x80 \xdf\xbf \xe0\xa0\x80 \xef\xbf\xbf \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf",
      "\xc0\xaf",          // overlong '/'
      "\xe0\x80\xaf",      // overlong, three bytes
      "\xed\xa0\x80",      // a surrogate
      "\xf4\x90\x80\x80",  // beyond U+10FFFF
      "\x80 stray",
      "cut \xe4\xb8",
      "\xff\xfe",
  };
  for (const std::string& text : cases) {
    std::string expected;
    try {
      // With indent -1, ensure_ascii false and the strict handler, the library gives compact
      // output, keeps non-ASCII bytes as they are, and throws type_error on bad UTF-8; both sides
      // map a refusal to "invalid", so a refusal on one side only fails the test.
      expected = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::type_error&) {
      expected = "invalid";
    }
    std::string actual;
    try {
      // JsonString must signal bad UTF-8 with std::invalid_argument for exactly the inputs the
      // library refuses.
      actual = JsonString(text);
    } catch (const std::invalid_argument&) {
      actual = "invalid";
    }
    EXPECT_EQ(actual, expected) << ::testing::PrintToString(text);
  }
}

TEST(TransferFileTest, ValuesAreBareWhereTheColumnTypeTellsAndTaggedElsewhere) {
  std::string text = Written(*EveryKindOfValue());
  EXPECT_THAT(
      text, HasSubstr(R"(["张三 O'Brien", -7, 0.1, "12.3400", "2024-02-29 13:45:07.123", true])"));
  EXPECT_THAT(text, HasSubstr(R"([null, null, 5e-324, null, null, true])"));
  EXPECT_THAT(
      text, HasSubstr(R"([{"int": 42}, {"double": "NaN"}, {"text": "text in an unknown type"}])"));
  // Text that is not UTF-8 is written as its bytes in hex under a "bytes" tag.
  EXPECT_THAT(text, HasSubstr(R"({"bytes": "fffe206e6f74205554462d38"})"));
  // Negative zero keeps its sign and a ".0", so it reads back as a double with the same bits.
  EXPECT_THAT(text, HasSubstr(R"(-0.0)"));
  // Column types are written as numbers; FMoney's currency type appears as 6.
  EXPECT_THAT(text, HasSubstr(R"({"name": "FMoney", "type": 6})"));
}

TEST(TransferFileTest, ReadersSkipWhatTheirMajorVersionDoesNotKnow) {
  std::ostringstream out;
  // The writer is used piece by piece: recordsets, then an extra member written raw by a callback,
  // then Finish to close the file.
  TransferWriter writer(out, Origin());
  writer.WriteRecordsets(*EveryKindOfValue());
  writer.WriteMember("annotations", [](std::ostream& o) {
    o << R"({"departments": {"2": ["01.01", {"x": [1, 2.5, null, true]}]}})";
  });
  writer.Finish();
  std::string text = out.str();
  // A later minor version may add members anywhere but before "format" and "version".
  text.replace(text.find("\"1.0\""), 5, "\"1.7\"");
  // Unknown members are added at the top level after "format" and "version", in the origin, in a
  // recordset before its columns, and in the first column typed 3, which is FInt of "Plain"; the
  // reader must skip all of them.
  text.insert(text.find("\"origin\""), "\"signature\": \"abc\",\n  ");
  text.insert(text.find("\"payroll_class\""), "\"host\": {\"a\": [1]}, ");
  text.insert(text.find("\"columns\""), "\"comment\": [[{}]], ");
  text.insert(text.find("\"type\": 3"), "\"size\": 4, ");
  TransferFile file = Read(text);
  EXPECT_EQ(file.version, "1.7");
  ExpectSameList(*EveryKindOfValue(), *file.list);
  EXPECT_EQ(file.origin.payroll_class, -3);
}

// One way to damage a good file: the text to replace, a fragment of the expected reason, and the
// expected place.
struct BadCase {
  const char* name;
  std::function<std::string(std::string)> damage;  // applied to a good file
  const char* reason;                              // a part of the reason
  // A line of 0 leaves the reported line unchecked.
  int64_t line;                                    // 0: not checked
  const char* recordset;                           // "" when not inside one
  // 1-based row within the recordset; 0 when the error is not inside a row, as after a complete
  // row.
  int64_t row;
};

// Replaces the first occurrence only; a missing needle fails the test, so a case whose damage no
// longer applies cannot pass on an intact file.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(TransferFileTest, ABadFileGivesOneErrorThatNamesTheFileAndThePlace) {
  const std::string good = Written(*EveryKindOfValue());
  // The line of the first row of "Plain".
  auto line_of = [&](const std::string& needle) {
    return 1 + std::count(good.begin(), good.begin() + good.find(needle), '\n');
  };
  const int64_t first_row = line_of("[\"张三");
  const BadCase cases[] = {
      {"empty", [](std::string) { return std::string(); }, "the file is empty", 1, "", 0},
      {"truncated in a row", [&](std::string t) { return t.substr(0, t.find("0.1, \"12.3400\"")); },
       "the file is truncated", first_row, "Plain", 1},
      {"truncated after a row", [&](std::string t) { return t.substr(0, t.find("[\"  前后空格")); },
       "the file is truncated", 0, "Plain", 0},
      {"not JSON", [](std::string) { return std::string("format: impexp"); }, "malformed JSON", 1,
       "", 0},
      {"a JSON array", [](std::string) { return std::string("[1, 2]"); },
       "not an impexp transfer file: it is not a JSON object", 1, "", 0},
      {"another format",
       [](std::string t) { return Replace(t, "impexp-transfer", "other-format"); },
       "not an impexp transfer file: \"format\" is not \"impexp-transfer\"", 2, "", 0},
      {"a later major version", [](std::string t) { return Replace(t, "\"1.0\"", "\"2.0\""); },
       "version 2.0 of the transfer format is not supported (this program reads 1.x)", 3, "", 0},
      {"a version that is no version",
       [](std::string t) { return Replace(t, "\"1.0\"", "\"one\""); },
       "\"version\" must be MAJOR.MINOR", 3, "", 0},
      {"a minor version that is no number",
       [](std::string t) { return Replace(t, "\"1.0\"", "\"1.x\""); },
       "\"version\" must be MAJOR.MINOR in digits, not \"1.x\"", 3, "", 0},
      {"a version without its minor number",
       [](std::string t) { return Replace(t, "\"1.0\"", "\"1.\""); },
       "\"version\" must be MAJOR.MINOR in digits", 3, "", 0},
      {"no version first", [](std::string t) { return Replace(t, "\"version\": \"1.0\",", ""); },
       "\"version\" does not follow \"format\"", 0, "", 0},
      {"a row with a value too few",
       [](std::string t) { return Replace(t, "13:45:07.123\", true]", "13:45:07.123\"]"); },
       "the row has 5 values for 6 columns", first_row, "Plain", 1},
      {"a row with a value too many",
       [](std::string t) {
         return Replace(t, "13:45:07.123\", true]", "13:45:07.123\", true, 1]");
       },
       "the row has more values than the 6 columns", first_row, "Plain", 1},
      {"a text in a whole-number column",
       [](std::string t) { return Replace(t, "-7, 0.1,", "\"-7\", 0.1,"); },
       "a string \"-7\" does not fit column FInt (type 3)", first_row, "Plain", 1},
      {"money that is no decimal",
       [](std::string t) { return Replace(t, "\"12.3400\"", "\"12,34\""); },
       "a string \"12,34\" does not fit column FMoney (type 6)", first_row, "Plain", 1},
      {"a date that is no date",
       [](std::string t) { return Replace(t, "2024-02-29 13:45", "2023-02-29 13:45"); },
       "does not fit column FDate (type 135)", first_row, "Plain", 1},
      {"a date before 1753",
       [](std::string t) { return Replace(t, "2024-02-29 13:45", "0000-01-01 13:45"); },
       "does not fit column FDate (type 135)", first_row, "Plain", 1},
      {"a date in year 1752",
       [](std::string t) { return Replace(t, "2024-02-29 13:45", "1752-12-31 13:45"); },
       "does not fit column FDate (type 135)", first_row, "Plain", 1},
      {"an unknown tag",
       [](std::string t) { return Replace(t, "{\"int\": 42}", "{\"long\": 42}"); },
       "the tagged value {\"long\": a number} is not valid (column FText (type 202))", 0, "Foreign",
       1},
      {"a tag with two members",
       [](std::string t) { return Replace(t, "{\"int\": 42}", "{\"int\": 42, \"text\": \"x\"}"); },
       "a tagged value holds more than one member", 0, "Foreign", 1},
      {"hex that is no hex", [](std::string t) { return Replace(t, "\"fffe20", "\"fffx20"); },
       "the tagged value {\"bytes\": a string} is not valid", 0, "Foreign", 2},
      {"rows before columns",
       [](std::string t) {
         // The needle spells out the writer's exact layout, indentation and line breaks included,
         // of the "Empty" recordset, so any change to that layout makes this case's replacement
         // fail.
         return Replace(t,
                        "\"key\": \"Empty\",\n      \"columns\": [\n        {\"name\": "
                        "\"FItemID\", \"type\": 3}\n      ],\n      \"rows\": []",
                        "\"key\": \"Empty\",\n      \"rows\": [], \"columns\": []");
       },
       "\"key\" and \"columns\" must come before its \"rows\"", 0, "Empty", 0},
      {"a recordset twice",
       [](std::string t) { return Replace(t, "\"key\": \"Empty\"", "\"key\": \"Plain\""); },
       "the recordset \"Plain\" appears twice", 0, "Plain", 0},
      {"no recordsets",
       [](std::string t) { return t.substr(0, t.find(",\n  \"recordsets\"")) + "\n}\n"; },
       "the file has no \"recordsets\"", 0, "", 0},
      {"data after the end", [](std::string t) { return t + "{}"; }, "malformed JSON", 0, "", 0},
      {"invalid UTF-8 in a text", [](std::string t) { return Replace(t, "张三", "\xe5\xbc"); },
       "malformed JSON", first_row, "Plain", 1},
      {"a text longer than any value may be",
       [](std::string t) { return Replace(t, "张三", std::string((4 << 20) + 1, 'a')); },
       "a text longer than 4 MB", first_row, "Plain", 1},
  };
  // Checking a file without keeping its rows refuses exactly what reading it refuses.
  for (auto* reader : {&ReadTransfer, &CheckTransfer})
    for (const BadCase& c : cases) {
      // Two traces, so a failure names both the case and the reader that missed it.
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(reader == &ReadTransfer ? "read" : "check");
      std::string text = c.damage(good);
      try {
        std::istringstream in(text);
        // Both readers share one signature, so either runs through the same pointer.
        reader(in, "t.json");
        ADD_FAILURE() << "read without an error";
      } catch (const TransferFileError& e) {
        EXPECT_EQ(e.file(), "t.json");
        EXPECT_THAT(e.reason(), HasSubstr(c.reason));
        EXPECT_THAT(e.what(), HasSubstr("t.json: "));
        if (c.line) {
          EXPECT_EQ(e.place().line, c.line) << e.what();
        }
        // The byte offset must lie within the damaged text, from 0 for an empty file up to its
        // full length.
        EXPECT_GE(e.place().byte_offset, 0);
        EXPECT_LE(e.place().byte_offset, static_cast<int64_t>(text.size()));
        EXPECT_EQ(e.place().recordset, c.recordset) << e.what();
        EXPECT_EQ(e.place().row, c.row) << e.what();
      }
    }
}

// dir_ binds to the path of folder_, which is declared first and so is already constructed.
class TransferFileOnDiskTest : public ::testing::Test {
 protected:
  impexp::testing::TempFolder folder_;
  const std::filesystem::path& dir_ = folder_.path();
};

TEST_F(TransferFileOnDiskTest, WritesAWholeFileOrNone) {
  const std::string path = (dir_ / "list.json").string();
  auto list = EveryKindOfValue();
  WriteTransferFile(path, *list, Origin());
  ExpectSameList(*list, *ReadTransferFile(path).list);

  // A list that cannot be written leaves the earlier file as it was, and no other file.
  tovan::Dictionary bad;
  // The single value is an object, the list itself, in a text column; the writer cannot write it
  // and must throw before it replaces the file.
  bad.SetValue(
      "Object",
      Variant(com::ObjectPtr(Rs({{"F", DataType::kVarWChar}}, {Variant(com::ObjectPtr(list))}))));
  EXPECT_THROW(WriteTransferFile(path, bad, Origin()), TransferFileError);
  ExpectSameList(*list, *ReadTransferFile(path).list);
  // Exactly one entry remains in the folder: the earlier list.json, with no leftover partial or
  // temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            1);

  try {
    // A path whose directories do not exist must fail on creating the file, with an error that
    // names it.
    WriteTransferFile((dir_ / "no" / "such" / "dir.json").string(), *list, Origin());
    FAIL() << "no error";
  } catch (const TransferFileError& e) {
    EXPECT_THAT(e.what(), HasSubstr("dir.json: cannot create the file"));
  }
  try {
    ReadTransferFile((dir_ / "missing.json").string());
    FAIL() << "no error";
  } catch (const TransferFileError& e) {
    EXPECT_THAT(e.what(), HasSubstr("missing.json: cannot open the file"));
  }
}

}  // namespace
}  // namespace impexp::transfer

namespace impexp::transfer {
namespace {

// Two rows of a section with the same id would have their detail rows and links
// merged: the file is refused at the second one, with its place. Other sections, and
// the same id in two sections, are read as they stand.
TEST(TransferFileTest, ASectionWithAnIdTwiceIsRefusedAtTheSecondRow) {
  // Builds a two-column section whose rows are each id and "E" followed by its text, so that every
  // row's JSON text can be found again in the file.
  auto section = [](std::vector<Variant> ids) {
    std::vector<Variant> values;
    for (Variant& id : ids) {
      values.push_back(id);
      values.push_back(Variant("E" + id.TextForm()));
    }
    return Variant(com::ObjectPtr(
        Rs({{"FItemID", DataType::kInteger}, {"FNumber", DataType::kVarWChar}}, values)));
  };
  struct Case {
    const char* key;
    std::vector<Variant> ids;
    // 1-based row at which reading must stop; 0 when the file must read in full.
    int64_t refused_row;  // 0: read
  } cases[] = {
      {"EmpItem", {Variant(1), Variant(2), Variant(1)}, 3},
      {"Emp", {Variant(4), Variant(4)}, 2},
      {"DepItem", {Variant::Null(), Variant::Null(), Variant(3)}, 0},
      {"Formula", {Variant(1), Variant(1)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    tovan::Dictionary list;
    list.SetValue(c.key, section(c.ids));
    // The key under test is set first, so its rows come before BankItem's id-1 row in the file.
    list.SetValue("BankItem", section({Variant(1)}));  // the same id in another section
    std::string text = Written(list);
    if (!c.refused_row) {
      EXPECT_EQ(Read(text).list->GetValue(c.key).AsObjectOf<ado::Recordset>()->RecordCount(),
                static_cast<int64_t>(c.ids.size()));
      continue;
    }
    try {
      Read(text);
      ADD_FAILURE() << "read without an error";
    } catch (const TransferFileError& e) {
      // The id of the refused row is also the id of the row that came before it.
      std::string id = c.ids[static_cast<size_t>(c.refused_row - 1)].TextForm();
      EXPECT_THAT(e.reason(), HasSubstr("FItemID " + id + " appears twice in \"" + c.key + "\""));
      EXPECT_EQ(e.place().recordset, c.key);
      EXPECT_EQ(e.place().row, c.refused_row);
      // The place is the second row's, by line and column.
      std::string row = "[" + id + ", \"E" + id + "\"]";
      // The second occurrence of the row's text is the refused row; for EmpItem the match for id 1
      // stays inside the section because BankItem is written after it.
      size_t second = text.find(row, text.find(row) + 1);
      ASSERT_NE(second, std::string::npos);
      // The reported line must be that row's line, found the same way as line_of above.
      EXPECT_EQ(e.place().line, 1 + std::count(text.begin(), text.begin() + second, '\n'));
      EXPECT_GT(e.place().column, 0);
      EXPECT_THAT(e.what(), HasSubstr("line " + std::to_string(e.place().line)));
    }
  }
}

}  // namespace
}  // namespace impexp::transfer
