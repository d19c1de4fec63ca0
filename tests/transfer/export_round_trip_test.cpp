// From a database through GetList into a transfer file and back: every value of every
// recordset comes back as the database gave it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "impexp/class_export.h"
#include "impexp/host_runtime.h"
#include "impexp/pa_imp_exp_info.h"
#include "impexp/recordset.h"
#include "impexp/service_object.h"
#include "impexp/transfer_file.h"
#include "platform/ado/connection.h"
#include "tests/component/export/export_test_database.h"
#include "tests/transfer/same_values.h"

namespace impexp::transfer {
namespace {

using com::Variant;

// The value of `field` in the row of `list`[key] whose `id_field` is `id`.
Variant ValueOf(const tovan::Dictionary& list, const char* key, const char* id_field, int64_t id,
                const char* field) {
  auto rs = list.GetValue(key).AsObjectOf<ado::Recordset>();
  if (!rs) return Variant("no recordset " + std::string(key));
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
    if (rs->Field(id_field).ToInt32() == id) return rs->Field(field);
  return Variant("no row " + std::to_string(id));
}

TEST(ExportRoundTripTest, EveryExportedValueReadsBackFromTheFile) {
  testing::ExportTestDatabase db;
  tovan::Dictionary request;
  request.SetValue("ClsID", Variant(1));
  for (const char* section : {"Dep", "Emp", "Bank", "PaItem", "Formula", "Zero", "Tax", "Ref"})
    request.SetValue(section, Variant(true));
  host::Runtime runtime;
  exporting::PaImpExpInfo info;
  auto list = runtime.Call(host::TransactionAttribute::kSupported,
                           [&] { return info.GetList(db.dsn(), request); });

  // The database gave the awkward values as they were stored.
  auto dep = [&](int64_t id, const char* field) {
    return ValueOf(*list, "Dep", "FItemID", id, field);
  };
  auto emp = [&](int64_t id, const char* field) {
    return ValueOf(*list, "Emp", "FItemID", id, field);
  };
  EXPECT_EQ(dep(1, "F_101"), Variant("  前后空格  "));
  EXPECT_EQ(dep(2, "F_101"), Variant(""));
  EXPECT_TRUE(dep(2, "FNote").IsNull());
  EXPECT_EQ(dep(1, "F_102"), Variant(com::DateTime{2024, 2, 29, 13, 45, 7, 123}));
  EXPECT_TRUE(dep(1, "F_103").IsTrue() || dep(1, "F_103") == Variant(int64_t{1}))
      << Describe(dep(1, "F_103"));
  EXPECT_EQ(dep(1, "F_104").TextForm().substr(0, 9), "1234.5678");
  EXPECT_EQ(dep(1, "F_105"), Variant(0.1));
  EXPECT_EQ(dep(1, "F_106"), Variant(int64_t{-7}));
  EXPECT_EQ(emp(10, "FAddress"), Variant("  上海市 "));
  EXPECT_EQ(emp(10, "FID"), Variant("A'1"));
  EXPECT_EQ(emp(10, "FEmail"), Variant(""));
  EXPECT_TRUE(emp(10, "FLeaveDate").IsNull());
  EXPECT_EQ(emp(11, "FLeaveDate"), Variant(com::DateTime{2020, 1, 31, 23, 59, 59, 997}));
  EXPECT_EQ(ValueOf(*list, "DepItem", "FItemID", 2, "FName"), Variant("O'Brien 部"));

  const std::string path = (db.dir() / "class1.json").string();
  WriteTransferFile(
      path, *list,
      MakeOrigin(1, {"Dep", "Emp", "Bank", "PaItem", "Formula", "Zero", "Tax", "Ref"}));
  TransferFile file = ReadTransferFile(path);
  ExpectSameList(*list, *file.list);
  EXPECT_EQ(file.origin.payroll_class, 1);
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The export command streams each section's rows to the file as its statement steps; the
// file must be the one written from GetList's whole recordsets, byte for byte, with or
// without filters (a filtered export refers to fewer ids).
TEST(ExportRoundTripTest, StreamedExportWritesTheFileOfTheWholeLists) {
  testing::ExportTestDatabase db;
  const struct {
    Sections sections;
    std::string dep_filter, emp_filter;
  } cases[] = {
      {Sections::All(), "", ""},
      {Sections::All(), "a.FNumber <> '01'", "a.FItemID > 10"},
      {Sections{.emp = true, .zero = true, .tax = true}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dep_filter + " / " + c.emp_filter);
    const ExportOrigin origin = MakeOrigin(1, c.sections.Names(), c.dep_filter, c.emp_filter);
    host::Runtime runtime;
    ClassExport whole = ExportClass(runtime, db.dsn(), 1, c.sections, c.dep_filter, c.emp_filter);
    const std::string expected = (db.dir() / "whole.json").string();
    WriteTransferFile(expected, *whole.list, origin, ReferencesToList(whole.references).get());

    const std::string streamed = (db.dir() / "streamed.json").string();
    auto counts = ExportClassToFile(runtime, db.dsn(), 1, c.sections, c.dep_filter, c.emp_filter,
                                    origin, streamed);
    EXPECT_EQ(ReadWhole(streamed), ReadWhole(expected));
    ASSERT_EQ(counts.size(), whole.list->Count());
    for (size_t i = 0; i < counts.size(); ++i) {
      const auto& [key, value] = whole.list->Entries()[i];
      EXPECT_EQ(counts[i].first, key);
      EXPECT_EQ(counts[i].second, value.AsObjectOf<ado::Recordset>()->RecordCount()) << key;
    }
  }
}

// A failing export leaves no file, not even a partial one.
TEST(ExportRoundTripTest, FailedStreamedExportLeavesNoFile) {
  testing::ExportTestDatabase db;
  const std::string path = (db.dir() / "failed.json").string();
  host::Runtime runtime;
  Sections emp_only{.emp = true};
  EXPECT_ANY_THROW(ExportClassToFile(runtime, db.dsn(), 1, emp_only, "", "no_such_column = 1",
                                     MakeOrigin(1, emp_only.Names()), path));
  EXPECT_FALSE(std::filesystem::exists(path));
  for (const auto& entry : std::filesystem::directory_iterator(db.dir()))
    EXPECT_EQ(entry.path().filename().string().find("failed.json"), std::string::npos)
        << entry.path();
}

}  // namespace
}  // namespace impexp::transfer
