// The table of row kinds holds together: what a row names can be found, every kind
// comes from a real section, and a guard's reason names what stopped the row.
#include "transfer/row_kinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "impexp/exporting_sections.h"

namespace impexp::transfer {
namespace {

using com::Variant;

TEST(RowKindsTest, EveryLinkCanBeFollowedAsTheEngineAndVerifyFollowIt) {
  for (const RowKindInfo& kind : RowKinds()) {
    for (const RowLink& link : kind.links) {
      SCOPED_TRACE(std::string(kind.name) + "." + link.name_column);
      const LinkLookup& target = KindOf(link.points_at).lookup;
      // verify matches a link's name against the names of the kind it points at
      EXPECT_NE(target.name_column, nullptr);
      // the engine reads back what a target id points at, and looks a name up
      EXPECT_TRUE(!link.compared || target.name_by_id);
      EXPECT_TRUE(!link.warned || target.id_by_name);
      EXPECT_TRUE(link.compared || link.in_key) << "a link neither compared nor keyed";
    }
  }
}

TEST(RowKindsTest, EachKindComesFromARealSectionAndHasOneImportMethod) {
  std::set<std::string> keys;
  for (const exporting::SectionInfo& section : exporting::kSections) keys.insert(section.key);
  std::set<int32_t> tree_classes;
  for (size_t i = 0; i < RowKinds().size(); ++i) {
    const RowKindInfo& kind = RowKinds()[i];
    SCOPED_TRACE(kind.name);
    EXPECT_EQ(static_cast<size_t>(kind.kind), i) << "the table is in sending order";
    EXPECT_EQ(&KindOf(kind.kind), &kind);
    EXPECT_STREQ(RowKindName(kind.kind), kind.name);
    // Property descriptions come with whichever tree section is asked for.
    EXPECT_TRUE(!kind.request || keys.count(kind.request)) << kind.request;
    EXPECT_NE(kind.list, nullptr);
    EXPECT_FALSE(kind.key_columns.empty());
    EXPECT_NE(kind.guard_reason, nullptr);
    const ImportMethod& m = kind.import;
    EXPECT_EQ((m.plain != nullptr) + (m.with_columns != nullptr) + (m.adds_column != nullptr), 1);
    // A tree row is merged with its detail row, written with its item class's columns,
    // and its item class is its own.
    if (kind.tree()) {
      EXPECT_NE(kind.detail_list, nullptr);
      EXPECT_NE(m.with_columns, nullptr);
      EXPECT_TRUE(tree_classes.insert(kind.item_class).second) << kind.item_class;
      EXPECT_NE(kind.target_row, nullptr);
    }
    EXPECT_EQ(kind.membership_checked && !kind.tree(), false) << "only tree rows are members";
  }
  EXPECT_EQ(tree_classes.size(), 3u);
}

TEST(RowKindsTest, AGuardsReasonNamesTheValueThatStoppedTheRow) {
  tovan::Dictionary values;
  values.SetValue("FTaxName", Variant("个税表"));
  values.SetValue("FName", Variant(""));
  EXPECT_EQ(GuardReason(KindOf(RowKind::kTaxBracket), values),
            "tax rate table 个税表 is not in the target");
  tovan::Dictionary none;
  EXPECT_EQ(GuardReason(KindOf(RowKind::kTaxBracket), none),
            "tax rate table  is not in the target");
  EXPECT_EQ(GuardReason(KindOf(RowKind::kEmployee), values), "blank number");
  EXPECT_EQ(GuardReason(KindOf(RowKind::kFormula), values), "blank name");
}

}  // namespace
}  // namespace impexp::transfer
