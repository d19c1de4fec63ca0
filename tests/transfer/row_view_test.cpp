// A row view reads what the row's dictionary would hold, without building it.
#include "transfer/row_view.h"

#include <gtest/gtest.h>

#include "impexp/recordset.h"
#include "impexp/tovan_dictionary.h"

namespace impexp::transfer {
namespace {

using com::Variant;

ado::Recordset Rows(std::vector<std::string> names, std::vector<Variant> values) {
  std::vector<ado::FieldInfo> fields;
  for (auto& n : names) fields.push_back({std::move(n)});
  return ado::Recordset(std::move(fields), std::move(values));
}

TEST(RowViewTest, FindsWhatTheDictionaryHolds) {
  // The source repeats a name in another case (the later value wins), shares FItemID
  // with the detail (the source's wins), the detail repeats a name (the first wins), and
  // an added value replaces a field.
  ado::Recordset source = Rows({"FItemID", "FNumber", "fnumber", "FName"},
                               {Variant(7), Variant("01"), Variant("01 later"), Variant("old")});
  ado::Recordset detail = Rows({"FItemID", "F_101", "FEmail", "f_101"},
                               {Variant(99), Variant("first"), Variant::Null(), Variant("second")});
  ImportRow row(RowKind::kEmployee);
  row.source = &source;
  row.detail = &detail;
  row.detail_row = 0;
  row.Add("FName", Variant("added"));
  row.Add("FDepNumber", Variant("02"));

  RowLayouts layouts;
  RowView view(row, layouts.Of(row));
  auto dict = row.Values();
  for (const char* name :
       {"FItemID", "FNUMBER", "fnumber", "FName", "F_101", "FEmail", "FDepNumber", "FMissing"}) {
    SCOPED_TRACE(name);
    const Variant* found = view.Find(name);
    ASSERT_EQ(found != nullptr, dict->Exists(name));
    if (found) {
      EXPECT_EQ(found->TextForm(), dict->GetValue(name).TextForm());
      EXPECT_EQ(found->IsNull(), dict->GetValue(name).IsNull());
    }
  }
  // The field names come in the dictionary's order, once each.
  std::vector<std::string_view> fields;
  for (const auto& [key, value] : dict->Entries())
    if (key != "FDepNumber") fields.push_back(key);
  EXPECT_EQ(layouts.Of(row).names(), fields);

  // Without its detail row the row reads the source only, through a layout of its own.
  row.detail_row = -1;
  RowView bare(row, layouts.Of(row));
  EXPECT_EQ(bare.Find("FEmail"), nullptr);
  EXPECT_EQ(bare.Find("FNumber")->TextForm(), "01 later");
  EXPECT_EQ(layouts.Of(row).names().size(), 3u);
}

// A row keeps its own copy of an added value's name: the caller's text may change or go.
TEST(ImportRowTest, KeepsNoPointerToTheNameItIsGiven) {
  ImportRow row(RowKind::kEmployee);
  std::string name = "FGroupName";
  row.Add(name.c_str(), Variant("first"));
  name.assign("XXXXXXXXXX");
  EXPECT_EQ(row.Value("FGroupName").TextForm(), "first");
  row.Add(std::string("fgroupname"), Variant("second"));  // replaces, ignoring case
  auto dict = row.Values();
  EXPECT_EQ(dict->GetValue("FGroupName").TextForm(), "second");
  EXPECT_FALSE(dict->Exists("XXXXXXXXXX"));
  EXPECT_EQ(row.added.size(), 1u);
}

}  // namespace
}  // namespace impexp::transfer
