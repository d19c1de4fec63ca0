// The causes a summary gives for the rows a transfer did not write and for its warnings:
// one line per cause, with the facts it names and the next step, for reports shaped as
// the engine writes them (the reasons come from the same functions the engine uses).
#include "transfer/outcome_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace impexp::transfer {
namespace {

using K = RowKind;

// Builds one outcome from its parts. The reason defaults to empty, which the created rows use, so
// only skipped, failed and warned rows carry text for GroupOutcomes to sort by cause.
RowOutcome Row(K kind, std::string key, RowResult result, std::string reason = {}) {
  RowOutcome row;
  row.kind = kind;
  row.key = std::move(key);
  row.result = result;
  row.reason = std::move(reason);
  return row;
}

// The cases build reasons with the same functions the engine calls (ParentMissingReason,
// ParentNotWrittenReason), so the expected lines follow the engine's wording rather than
// hand-typed copies.
RowOutcome Skipped(K kind, std::string key, std::string reason) {
  return Row(kind, std::move(key), RowResult::kSkipped, std::move(reason));
}

// Each warned row is an employee marked created. A warning does not stop the row, so grouping must
// read warnings from written rows as well as from skipped ones.
RowOutcome Warned(std::string key, std::vector<std::string> warnings) {
  RowOutcome row = Row(K::kEmployee, std::move(key), RowResult::kCreated);
  row.warnings = std::move(warnings);
  return row;
}

// A failed department whose reason ends in a parenthesised statement. The expected line drops that
// tail, so two rows with different keys and statements share one line.
RowOutcome UniqueFailure(std::string key) {
  RowOutcome row = Row(K::kDepartment, std::move(key), RowResult::kFailed,
                       "UNIQUE constraint failed: t_PA_Item.FLevel (statement: INSERT INTO "
                       "t_PA_Item (FParentID) VALUES (0))");
  // Origin and code together show as "[SQLite 2067]" after the message in the expected line.
  row.database_code.origin = com::DatabaseOrigin::kSqlite;
  row.database_code.sqlite_code = 2067;
  return row;
}

// A run of class 1 from a database, as the command describes it.
RunDescription RunOf(std::string verb = "transfer", bool with_parents = false,
                     std::vector<std::string> sections = {"Dep", "Emp"}) {
  // Source and target class are both 1, which the expected lines print as "class 1". The verb and
  // with_parents choose the next step: a plain transfer suggests --with-parents, a transfer that
  // already had it suggests adding the parent to the target, and an import suggests exporting
  // again.
  RunDescription run;
  run.verb = std::move(verb);
  run.source_class = run.target_class = 1;
  run.sections = std::move(sections);
  run.with_parents = with_parents;
  return run;
}

// A row set given to GroupOutcomes and its expected lines, in order. An empty list means no group
// at all.
struct Case {
  const char* what;
  RunDescription run;
  std::vector<RowOutcome> rows;
  std::vector<std::string> lines;  // GroupOutcomes' lines, in order
};

TEST(OutcomeGroupsTest, EachCauseIsOneLineWithItsCountItsFactsAndTheNextStep) {
  // Four rows lack parents 01 to 04, and 01.01.01 lies below the skipped 01.01. The expected line
  // folds that row into the same cause, giving a count of 5, and names three parents plus "1 more"
  // for 04. The created row 05 is left out.
  const std::vector<RowOutcome> outside_the_class = {
      Skipped(K::kDepartment, "01.01", ParentMissingReason("01")),
      Skipped(K::kDepartment, "01.01.01", ParentNotWrittenReason("01.01", RowResult::kSkipped)),
      Skipped(K::kDepartment, "02.01", ParentMissingReason("02")),
      Row(K::kDepartment, "05", RowResult::kCreated),
      Skipped(K::kDepartment, "03.01", ParentMissingReason("03")),
      Skipped(K::kDepartment, "04.01", ParentMissingReason("04")),
  };
  const std::vector<RowOutcome> one_outside = {
      Skipped(K::kDepartment, "01.01", ParentMissingReason("01"))};
  // In the failures case, a row below a failed parent gets a line of its own ("was not written
  // either"). Failed groups also come before skipped ones, whatever order the rows arrive in.
  const Case cases[] = {
      {"departments below parents outside the class, and the rows below those",
       RunOf(),
       outside_the_class,
       {"5 departments skipped: the departments above them, 01, 02, 03 and 1 more, are not part "
        "of class 1 in the source — add --with-parents to bring them"}},
      {"one department below one parent",
       RunOf(),
       one_outside,
       {"1 department skipped: the department above it, 01, is not part of class 1 in the "
        "source — add --with-parents to bring it"}},
      {"parents that even --with-parents could not bring",
       RunOf("transfer", true),
       one_outside,
       {"1 department skipped: the department above it, 01, is in neither the source nor the "
        "target — add it to the target first"}},
      {"a transfer file without the parents",
       RunOf("import"),
       one_outside,
       {"1 department skipped: the department above it, 01, is not in the transfer file — "
        "export the class again with --with-parents to bring it"}},
      {"failures group by message and code, without the statement, before the skipped rows",
       RunOf(),
       {Skipped(K::kEmployee, "E1", "blank number"), UniqueFailure("01"), UniqueFailure("02"),
        Skipped(K::kDepartment, "02.01", ParentNotWrittenReason("02", RowResult::kFailed)),
        Skipped(K::kEmployee, "E2", "blank number")},
       {"2 departments failed: UNIQUE constraint failed: t_PA_Item.FLevel [SQLite 2067] — the "
        "report lists every row",
        "2 employees skipped: blank number — give them a number in the source",
        "1 department skipped: the department above it, 02, was not written either — the line "
        "about it says why"}},
      {"links to nothing, by the kind they point at",
       RunOf(),
       {Warned("E1", {LinkedAsNoneWarning(K::kDepartment, "03")}),
        Warned("E2",
               {LinkedAsNoneWarning(K::kDepartment, "03"), LinkedAsNoneWarning(K::kBank, "B1")}),
        Warned("E3", {"its references could not be checked: gone"})},
       {"2 employees linked to no department: department 03 is not part of class 1 in the "
        "source — add --with-parents to bring it",
        "1 employee linked to no bank: bank B1 is not in the target — carry the banks too "
        "(--bank) to bring it",
        "1 warning on 1 employee: its references could not be checked: gone"}},
      {"a bank the carried banks lack",
       RunOf("transfer", false, {"Emp", "Bank"}),
       {Warned("E1", {LinkedAsNoneWarning(K::kBank, "B1")}),
        Warned("E2", {LinkedAsNoneWarning(K::kBank, "B2")})},
       {"2 employees linked to no bank: banks B1 and B2 are not in the target — add them to the "
        "target first"}},
      {"a clean run", RunOf(), {Row(K::kDepartment, "01", RowResult::kCreated)}, {}},
  };
  // Rebuilds a report from each case and checks every group's line and row indexes.
  for (const Case& c : cases) {
    TransferReport report;
    report.run = c.run;
    report.rows = c.rows;
    std::vector<std::string> lines;
    int64_t counted = 0;
    for (const OutcomeGroup& group : GroupOutcomes(report)) {
      lines.push_back(group.Line());
      counted += static_cast<int64_t>(group.rows.size());
      // A group holds indexes into report.rows, not copies, so each index must stay below the
      // report's size.
      for (size_t row : group.rows) EXPECT_LT(row, report.rows.size()) << c.what;
    }
    EXPECT_EQ(lines, c.lines) << c.what;
    // A clean run yields no groups, so no row may be counted.
    if (c.lines.empty()) {
      EXPECT_EQ(counted, 0) << c.what;
    }
  }
}

TEST(OutcomeGroupsTest, AGroupHoldsEveryRowItCountsAndEveryFactOnce) {
  TransferReport report;
  report.run = RunOf();
  // i % 4 spreads the 27 rows over parents 00 to 03. For example, i=26 gives "02.26" under "02".
  // The parents 00, 01 and 02 appear seven times each and 03 six times.
  for (int i = 0; i < 27; ++i)
    report.rows.push_back(Skipped(K::kDepartment,
                                  "0" + std::to_string(i % 4) + "." + std::to_string(i),
                                  ParentMissingReason("0" + std::to_string(i % 4))));
  std::vector<OutcomeGroup> groups = GroupOutcomes(report);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].count, 27);
  EXPECT_EQ(groups[0].rows.size(), 27u);
  // Facts list each parent once, however many rows share it.
  EXPECT_EQ(groups[0].facts, (std::vector<std::string>{"00", "01", "02", "03"}));
  EXPECT_EQ(GroupOutcomeName(groups[0].outcome), std::string("skipped"));
  // WithoutStatement cuts from " (statement:" onward. Text without that part comes back unchanged.
  EXPECT_EQ(WithoutStatement("refused (statement: insert into t values (1))"), "refused");
  EXPECT_EQ(WithoutStatement("refused"), "refused");
}

}  // namespace
}  // namespace impexp::transfer
