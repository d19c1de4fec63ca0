// Property columns end to end: descriptions imported first, their mapping triples
// joined into the extension list of the department, bank and employee imports.
#include <gtest/gtest.h>

#include <functional>

#include "tests/impexp/import/import_db_fixture.h"

namespace impexp::importing::testing {
namespace {

class ExtensionColumnsTest : public ImportDatabaseTest {
 protected:
  using TreeImport = bool (PaImpExpUpdate::*)(std::string_view, const tovan::Dictionary&,
                                              std::string_view);
  struct Kind {
    int item_class;
    const char* detail_table;
    TreeImport method;
  };
  static constexpr Kind kKinds[] = {{2, "t_pa_Department", &PaImpExpUpdate::SaveImpDepData},
                                    {81, "t_pa_BankName", &PaImpExpUpdate::SaveImpBankData},
                                    {3, "t_pa_Personal", &PaImpExpUpdate::SaveImpEmpData}};

  // Imports a text and a whole-number property for `item_class`; returns the list.
  std::string DescribeProperties(int item_class) {
    std::string list;
    for (auto [source_column, type_code] : {std::pair{"F_7", 200}, std::pair{"F_9", 3}}) {
      tovan::Dictionary row = Row({{"FItemClassID", item_class},
                                   {"FName", source_column},
                                   {"FSQLColumnName", source_column},
                                   {"FActualType", type_code},
                                   {"FActualSize", 4},
                                   {"FViewMask", 0},
                                   {"FFilterField", 0}});
      std::string triple = Call([&] { return update_.SaveImpTableStruct(Dsn(), row); });
      EXPECT_FALSE(triple.empty());
      list += triple + "\t";
    }
    return list;  // "F_7\tF_101\t200\tF_9\tF_102\t3\t"
  }
  bool Import(const Kind& kind, const tovan::Dictionary& row, std::string_view extend) {
    return Call([&] { return (update_.*kind.method)(Dsn(), row, extend); });
  }
  static tovan::Dictionary Node(const Kind& kind) {
    return Row({{"FClsID", 1},
                {"FItemClassID", kind.item_class},
                {"FNumber", "N1"},
                {"FName", "node"},
                {"F_7", "it's text"},
                {"F_9", 17}});
  }
};

TEST_F(ExtensionColumnsTest, ValuesLandInThePropertyColumns) {
  for (const Kind& kind : kKinds) {
    std::string list = DescribeProperties(kind.item_class);
    EXPECT_EQ(list, "F_7\tF_101\t200\tF_9\tF_102\t3\t") << kind.detail_table;
    ASSERT_TRUE(Import(kind, Node(kind), list)) << kind.detail_table;
    auto detail = Query(std::string("select F_101, F_102 from ") + kind.detail_table +
                        " where FItemID=" + std::to_string(update_.last_outcome().target_id));
    ASSERT_EQ(detail->RecordCount(), 1) << kind.detail_table;
    EXPECT_EQ(detail->Field("F_101").ToText(), "it's text") << kind.detail_table;
    EXPECT_EQ(detail->Field("F_102").ToInt32(), 17) << kind.detail_table;

    // An absent numeric value writes 0, an absent text value an empty text.
    tovan::Dictionary bare = Without(Without(Node(kind), "F_7"), "F_9");
    bare.SetValue("FNumber", "N2");
    ASSERT_TRUE(Import(kind, bare, list)) << kind.detail_table;
    detail = Query(std::string("select F_101, F_102 from ") + kind.detail_table +
                   " where FItemID=" + std::to_string(update_.last_outcome().target_id));
    EXPECT_EQ(detail->Field("F_101").ToText(), "") << kind.detail_table;
    EXPECT_EQ(detail->Field("F_102").ToInt32(), 0) << kind.detail_table;
  }
}

TEST_F(ExtensionColumnsTest, UnusableListFailsTheCallWithNothingCommitted) {
  const char* lists[] = {
      "F_7\tF_101",                    // a missing element
      "F_7\tF_101\ttext",              // a type code that is not a number
      "F_7\tF_101\t200\tF_9\tF_102",   // a triple cut short
      "F_7\tF_101 = 1, FItemID\t200",  // a column name that is not plain
      "\t",                            // nothing to set: the update itself fails
      "F_7\tF_102\t3",                 // a text written bare
      "F_7\tF_999\t200",               // a column the table does not have
  };
  for (const Kind& kind : kKinds) {
    DescribeProperties(kind.item_class);
    for (const char* list : lists) {
      EXPECT_FALSE(Import(kind, Node(kind), list)) << kind.detail_table << " " << list;
      EXPECT_EQ(update_.last_outcome().kind, OutcomeKind::kFailed) << list;
      EXPECT_EQ(runtime_.last_vote(), com::Vote::kAbort);
    }
    EXPECT_TRUE(Scalar("select FItemID from t_PA_Item").IsEmpty()) << kind.detail_table;
    EXPECT_TRUE(Scalar(std::string("select FItemID from ") + kind.detail_table).IsEmpty());
    EXPECT_TRUE(Scalar("select FItemID from t_PA_ItemClsV").IsEmpty());
  }
}

}  // namespace
}  // namespace impexp::importing::testing
