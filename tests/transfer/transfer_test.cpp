// End-to-end transfers between real database files made by the sample generator.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "impexp/class_export.h"
#include "impexp/host_runtime.h"
#include "impexp/import_plan.h"
#include "impexp/transfer_engine.h"
#include "impexp/transfer_file.h"
#include "impexp/verify.h"
#include "platform/ado/connection.h"
#include "sample/sample_database.h"
#include "schema/schema.h"
#include "tests/support/database_dump.h"
#include "tests/support/temp_folder.h"
namespace impexp::transfer {
namespace {

namespace fs = std::filesystem;

// Each test exports from source.db and imports into target.db, both in the fixture's folder dir_.
// The helpers below build and run those transfers, so a test only varies the class numbers, the
// sections and the options.
class TransferTest : public impexp::testing::SourceAndTargetTest {
 protected:
  TransferTest() : SourceAndTargetTest(60) {}

  // Exports source_class of source.db with the chosen sections, then turns the exported list and
  // its references into an import plan for target_class. The defaults give class 1 into class 1
  // with every section. The plan is built while the runtime is still in scope.
  ImportPlan Plan(int32_t source_class = 1, int32_t target_class = 1,
                  const Sections& sections = Sections::All()) {
    host::Runtime runtime;
    ClassExport exported = ExportClass(runtime, Dsn("source.db"), source_class, sections);
    return BuildImportPlan(*exported.list, exported.references, target_class);
  }

  // Always imports into target.db. Default options give an ordinary committed run.
  TransferReport Run(const ImportPlan& plan, TransferOptions options = {}) {
    return RunImport(plan, Dsn("target.db"), options);
  }

  // Opens a new connection for each call. It serves queries as well as the alter, update and
  // delete statements the tests run against the target.
  std::shared_ptr<ado::Recordset> Target(const std::string& sql) {
    return ado::Connection::Open(ConnectString("target.db"))->Execute(sql);
  }

  // Every row of every payroll table, as text: a dump to compare before and after.
  std::string Dump(const char* name) {
    return impexp::testing::DumpPayrollDatabase((dir_ / name).string());
  }

  // Counts the report's rows by result. A result that no row has stays out of the map, and reading
  // it through operator[] gives 0, so checks such as counts[kCreated] == 0 work.
  static std::map<RowResult, int64_t> Results(const TransferReport& report) {
    std::map<RowResult, int64_t> counts;
    for (const auto& row : report.rows) ++counts[row.result];
    return counts;
  }
};

// A full class 1 transfer must fail nothing, skip nothing, and verify with more than 60 rows
// compared and no differences. The links of one employee are then checked as well.
TEST_F(TransferTest, TransferredClassVerifiesAndKeepsItsLinks) {
  ImportPlan plan = Plan();
  TransferReport report = Run(plan);
  EXPECT_EQ(report.Failed(), 0);
  for (const auto& row : report.rows)
    EXPECT_NE(row.result, RowResult::kSkipped)
        << RowKindName(row.kind) << " " << row.key << ": " << row.reason;
  VerifyResult verified = Verify(Dsn("source.db"), 1, Dsn("target.db"), 1);
  EXPECT_GT(verified.rows_compared, 60);
  for (const auto& d : verified.differences)
    ADD_FAILURE() << RowKindName(d.kind) << " " << d.key << ": " << d.what;

  // Employee 000001 keeps its department, bank and group, by number and name.
  auto source = ado::Connection::Open(ConnectString("source.db"));
  // Links are compared by the linked rows' numbers and names rather than by FItemID, so the check
  // holds whatever ids the target gave. The left joins give NULL on both sides for a missing link
  // instead of dropping the row.
  const char* links =
      "select d.FNumber dep, b.FNumber bank, g.FName grp from t_pa_Personal p "
      "join t_PA_Item e on e.FItemID=p.FItemID and e.FItemClassID=3 and e.FNumber='000001' "
      "left join t_PA_Item d on d.FItemID=p.FItemDepID "
      "left join t_PA_Item b on b.FItemID=p.FBankID "
      "left join t_PA_ItemRef g on g.FItemRefID=p.FEmpGroupID";
  auto s = source->Execute(links);
  auto t = Target(links);
  // Exactly one target row for employee 000001. The source row is read at index 0 on the same
  // footing.
  ASSERT_EQ(t->RecordCount(), 1);
  // The columns are dep, bank and grp in that order. Streaming c names the column that disagrees.
  for (size_t c = 0; c < 3; ++c) EXPECT_EQ(t->Value(0, c), s->Value(0, c)) << c;
}

// Columns left in the target's employee table by hand, with no description: every
// employee property still arrives, each in a column of its own, and the columns left
// there keep nothing of the transfer.
TEST_F(TransferTest, PropertiesPassOverColumnsNoDescriptionNames) {
  // Two columns are added with no property description naming them, one written in lower case. A
  // property must not be mapped onto either of them just because the name is free in the
  // descriptions.
  Target("alter table t_pa_Personal add F_101 nvarchar(10)");
  Target("alter table t_pa_Personal add f_103 int");
  TransferReport report = Run(Plan());
  EXPECT_EQ(report.Failed(), 0);
  for (const auto& row : report.rows)
    if (row.kind == RowKind::kProperty) {
      // Every property row has to be created. Reporting one as present or different would mean it
      // was matched to a hand-added column.
      EXPECT_EQ(row.result, RowResult::kCreated) << row.key << ": " << row.reason;
    }
  VerifyResult verified = Verify(Dsn("source.db"), 1, Dsn("target.db"), 1);
  EXPECT_TRUE(verified.Agrees());
  for (const auto& d : verified.differences)
    ADD_FAILURE() << RowKindName(d.kind) << " " << d.key << ": " << d.what;
  // The number of source descriptions of class 3 whose column name matches 'F[_]%'. The target
  // must end up with exactly that many class 3 descriptions.
  auto source_count = ado::Connection::Open(ConnectString("source.db"))
                          ->Execute(
                              "select count(*) from t_PA_ItemPropDesc where FItemClassID=3 and "
                              "FSQLColumnName like 'F[_]%'");
  auto columns =
      Target("select FSQLColumnName from t_PA_ItemPropDesc where FItemClassID=3 order by FPropID");
  ASSERT_EQ(columns->RecordCount(), source_count->Value(0, 0).ToInt32());
  std::set<std::string> names;
  for (int64_t r = 0; r < columns->RecordCount(); ++r)
    names.insert(columns->Value(r, 0).TextForm());
  // A set smaller than the row count would mean two properties share one column.
  EXPECT_EQ(names.size(), static_cast<size_t>(columns->RecordCount()));
  EXPECT_FALSE(names.count("F_101"));
  EXPECT_FALSE(names.count("F_103"));
  // The hand-added columns must stay empty in every employee row.
  EXPECT_EQ(Target("select count(*) from t_pa_Personal where F_101 is not null or f_103 is not "
                   "null")
                ->Value(0, 0)
                .ToInt32(),
            0);
}

// Verify names every value that differs, by column, link or property, and every row
// that is missing.
TEST_F(TransferTest, VerifyNamesEachChangedValue) {
  // A clean transfer first. Four employees are then altered in the target, each in a different
  // way, so that each kind of report can be seen.
  ASSERT_EQ(Run(Plan()).Failed(), 0);
  // Yields a subquery for an employee's FItemID by number, so the statements need no target ids.
  auto employee = [](const char* number) {
    return std::string("(select FItemID from t_PA_Item where FItemClassID=3 and FNumber='") +
           number + "')";
  };
  // The target's column for native place (籍贯) is looked up by the property's name, because the
  // target's column name need not be the source's.
  std::string native_place =
      Target("select FSQLColumnName from t_PA_ItemPropDesc where FItemClassID=3 and FName='籍贯'")
          ->Value(0, 0)
          .ToText();
  // A plain column changed.
  Target("update t_pa_Personal set FEmail='changed@example.com' where FItemID=" +
         employee("000001"));
  // A link cleared.
  Target("update t_pa_Personal set FBankID=NULL where FItemID=" + employee("000002"));
  // A property value changed, through the target's own column.
  Target("update t_pa_Personal set " + native_place +
         "='别处' where FItemID=" + employee("000003"));
  // The whole item row of 000004 removed, so it must come back as missing.
  Target("delete from t_PA_Item where FItemClassID=3 and FNumber='000004'");

  auto source = ado::Connection::Open(ConnectString("source.db"));
  auto source_value = [&](const std::string& sql) {
    return source->Execute(sql)->Value(0, 0).ToText();
  };
  // The source's bank number for 000002, needed to build the expected message.
  std::string bank = source_value(
      "select b.FNumber from t_pa_Personal p join t_PA_Item b on b.FItemID=p.FBankID "
      "where p.FItemID=" +
      employee("000002"));
  // In the source, native place sits in F_101.
  std::string place =
      source_value("select F_101 from t_pa_Personal where FItemID=" + employee("000003"));

  std::multimap<std::string, std::string> found;
  VerifyResult verified = Verify(Dsn("source.db"), 1, Dsn("target.db"), 1);
  // The deleted employee has to show up under missing, not under unmatched.
  EXPECT_TRUE(verified.unmatched.empty());
  // Differences and missing rows go into one multimap keyed by employee number. Equality then
  // needs each expected message exactly once per key, whichever list it came from.
  for (const auto& rows : {verified.differences, verified.missing})
    for (const auto& d : rows) {
      EXPECT_EQ(d.kind, RowKind::kEmployee) << d.key << ": " << d.what;
      found.emplace(d.key, d.what);
    }
  // A link is named by the linked row's number under FBankNumber. A property is named by its
  // description, not its column. Values are quoted and an absent value is written NULL.
  std::multimap<std::string, std::string> expected = {
      {"000001",
       "FEmail: 'e000001@example.com' in the source, 'changed@example.com' in the target"},
      {"000002", "FBankNumber: '" + bank + "' in the source, NULL in the target"},
      {"000003", "property 籍贯: '" + place + "' in the source, '别处' in the target"},
      {"000004", "missing in the target"},
  };
  EXPECT_EQ(found, expected);
}

// Running the same plan twice must create nothing, report every row as present and leave the
// target's dump byte for byte the same.
TEST_F(TransferTest, SecondTransferCreatesNothing) {
  ImportPlan plan = Plan();
  ASSERT_EQ(Run(plan).Failed(), 0);
  std::string before = Dump("target.db");
  TransferReport again = Run(plan);
  auto counts = Results(again);
  EXPECT_EQ(counts[RowResult::kCreated], 0);
  // kPresent has to equal the full row count, so no row may be skipped or different either.
  EXPECT_EQ(counts[RowResult::kPresent], static_cast<int64_t>(again.rows.size()));
  EXPECT_EQ(Dump("target.db"), before);
}

TEST_F(TransferTest, PartlyFilledTargetKeepsWhatItHad) {
  // The target already has department 01.01 under another name, and an employee
  // property of its own, so the source's properties get other column numbers there.
  auto target = ado::Connection::Open(ConnectString("target.db"));
  // Department 01 at level 1 under parent 0.
  target->Execute(
      "insert into t_PA_Item (FItemClassID,FNumber,FParentID,FLevel,FDetail,FName,FIsDelete,"
      "FIsEdit) values (2,'01',0,1,0,'总公司',0,0)");
  // 01.01 is placed under FParentID 1 at level 2, relying on 01 having been given item id 1. Its
  // name differs from the source's 财务部.
  target->Execute(
      "insert into t_PA_Item (FItemClassID,FNumber,FParentID,FLevel,FDetail,FName,FIsDelete,"
      "FIsEdit) values (2,'01.01',1,2,0,'财务处',0,0)");
  // Department rows for item ids 1 and 2, the ids the two inserts above are relied on to get.
  target->Execute("insert into t_pa_Department (FItemID,FNote) values (1,'一级部门')");
  target->Execute("insert into t_pa_Department (FItemID,FNote) values (2,'')");
  // The target's own property 101 (身高) takes column F_101 and the column is created. The source's
  // native place, also F_101 there, must therefore go elsewhere.
  target->Execute(
      "insert into t_PA_ItemPropDesc (FItemClassID,FPropID,FName,FSQLColumnName,FActualType) "
      "values (3,101,'身高','F_101',3)");
  target->Execute("alter table t_pa_personal add F_101 int");
  // The connection is released before the transfer opens its own.
  target.reset();

  TransferReport report = Run(Plan());
  EXPECT_EQ(report.Failed(), 0);
  bool saw_difference = false;
  // The existing department must be reported as different, with FName first among its differences
  // and both values quoted.
  for (const auto& row : report.rows)
    if (row.kind == RowKind::kDepartment && row.key == "01.01") {
      EXPECT_EQ(row.result, RowResult::kDifferent);
      ASSERT_FALSE(row.differences.empty());
      EXPECT_EQ(row.differences.front().column, "FName");
      EXPECT_EQ(row.differences.front().source, "'财务部'");
      EXPECT_EQ(row.differences.front().target, "'财务处'");
      saw_difference = true;
    }
  EXPECT_TRUE(saw_difference);
  // The target's own name is kept, not overwritten by the source's.
  EXPECT_EQ(
      Target("select FName from t_PA_Item where FNumber='01.01' and FItemClassID=2")->Value(0, 0),
      com::Variant("财务处"));
  // Native place (籍贯, column F_101 in the source) lands in the target's own column.
  auto column =
      Target("select FSQLColumnName from t_PA_ItemPropDesc where FItemClassID=3 and FName='籍贯'");
  ASSERT_EQ(column->RecordCount(), 1);
  // Native place got a column other than F_101, which is taken by 身高.
  EXPECT_NE(column->Value(0, 0), com::Variant("F_101"));
  VerifyResult verified = Verify(Dsn("source.db"), 1, Dsn("target.db"), 1);
  // The two pre-seeded departments are the only differences allowed. Everything else must match
  // the source.
  for (const auto& d : verified.differences)
    if (!(d.kind == RowKind::kDepartment && (d.key == "01" || d.key == "01.01")))
      ADD_FAILURE() << RowKindName(d.kind) << " " << d.key << ": " << d.what;
}

// Under dry_run the report still calls more than 60 rows created, yet the target's dump must not
// change.
TEST_F(TransferTest, DryRunLeavesTheTargetUnchanged) {
  std::string before = Dump("target.db");
  TransferOptions options;
  options.dry_run = true;
  TransferReport report = Run(Plan(), options);
  EXPECT_EQ(report.Failed(), 0);
  EXPECT_GT(Results(report)[RowResult::kCreated], 60);
  EXPECT_EQ(Dump("target.db"), before);
}

// The progress callback throws halfway through a run that commits every 7 rows. The exception
// leaves Run, and a plain run of the same plan must then finish the job.
TEST_F(TransferTest, InterruptedTransferCompletesWhenRunAgain) {
  ImportPlan plan = Plan();
  TransferOptions options;
  options.commit_every = 7;
  options.progress = [&](const TransferProgress& p) {
    // With total 100 it throws when done reaches 50. With 101, 101/2 is also 50.
    if (p.done == p.total / 2) throw std::runtime_error("killed");
  };
  EXPECT_THROW(Run(plan, options), std::runtime_error);
  // Batches committed before the throw stay in the target.
  EXPECT_GT(Target("select count(*) from t_PA_Item")->Value(0, 0).ToInt32(), 0);

  // Rows committed before the stop come back as present, and the rest are created.
  TransferReport resumed = Run(plan);
  EXPECT_EQ(resumed.Failed(), 0);
  auto counts = Results(resumed);
  EXPECT_GT(counts[RowResult::kPresent], 0);
  EXPECT_GT(counts[RowResult::kCreated], 0);
  VerifyResult verified = Verify(Dsn("source.db"), 1, Dsn("target.db"), 1);
  EXPECT_TRUE(verified.differences.empty());
}

TEST_F(TransferTest, StopRequestKeepsTheFinishedCallsOrUnderDryRunNothing) {
  ImportPlan plan = Plan();
  // The plan's size is halved and 3 added, so the stop falls between commits (for example 100 rows
  // gives 53).
  const size_t stop_after = plan.size() / 2 + 3;  // between two commits of 7 calls
  // The dry run goes first, so its unchanged dump is compared against the still-empty target
  // before the batched pass writes anything.
  for (bool dry_run : {true, false}) {
    SCOPED_TRACE(dry_run ? "dry run" : "batched");
    std::string before = Dump("target.db");
    TransferOptions options;
    options.dry_run = dry_run;
    options.commit_every = 7;
    size_t asked = 0;
    // Returns false for calls 0 to stop_after - 1 and true on call stop_after. With one call
    // before each row, the report holds stop_after rows: with 53 it stops before row 54.
    options.stop_requested = [&] { return asked++ == stop_after; };
    TransferReport stopped = Run(plan, options);
    EXPECT_TRUE(stopped.interrupted);
    ASSERT_EQ(stopped.rows.size(), stop_after);
    if (dry_run) {
      EXPECT_EQ(Dump("target.db"), before);
      continue;
    }
    // Every row the report calls created is in the target, nothing after it is.
    int64_t created = Results(stopped)[RowResult::kCreated];
    // A plain run over the whole plan. The rows created before must come back as present and no
    // others.
    TransferReport rest = Run(plan);
    EXPECT_FALSE(rest.interrupted);
    EXPECT_EQ(rest.Failed(), 0);
    EXPECT_EQ(Results(rest)[RowResult::kPresent], created);
    // Rows created in the two runs together cover the whole plan except the rows the second run
    // skipped.
    EXPECT_EQ(Results(rest)[RowResult::kCreated] + created,
              static_cast<int64_t>(plan.size()) - Results(rest)[RowResult::kSkipped]);
  }
  // Checked after both passes, against the target the batched pass and its completing run filled.
  EXPECT_TRUE(Verify(Dsn("source.db"), 1, Dsn("target.db"), 1).differences.empty());
}

TEST_F(TransferTest, ImportFromAFileGivesTheSameTargetAsADirectTransfer) {
  // A direct transfer into target.db first, kept below as direct.db for comparison.
  ASSERT_EQ(Run(Plan()).Failed(), 0);

  // Only the employees go into the file: their departments, banks and groups must
  // still resolve, through the natural keys the file carries.
  std::string file = (dir_ / "class1.json").string();
  {
    host::Runtime runtime;
    // Only emp is set, so the file carries the employees alone.
    Sections sections;
    sections.emp = true;
    ClassExport exported = ExportClass(runtime, Dsn("source.db"), 1, sections);
    // The references are written into the file as a list, so the links can later be resolved by
    // natural key.
    auto references = ReferencesToList(exported.references);
    WriteTransferFile(file, *exported.list, MakeOrigin(1, sections.Names()), references.get());
  }
  TransferFile read = ReadTransferFile(file);
  // The file has to carry department numbers for the employees' departments to resolve.
  EXPECT_EQ(ReferencesFromList(*read.references).department_numbers.empty(), false);

  fs::copy_file(dir_ / "target.db", dir_ / "direct.db");
  // target.db is made anew after its direct result was copied away.
  schema::CreatePayrollDatabase((dir_ / "target.db").string(), true);
  // The departments and banks come first from the database, the employees from the file.
  Sections all_but_employees = Sections::All();
  all_but_employees.emp = false;
  ImportPlan trees = Plan(1, 1, all_but_employees);
  // This plan brings the trees and banks from the database and no employees.
  ASSERT_EQ(trees.CountOf(RowKind::kEmployee), 0U);
  ASSERT_EQ(Run(trees).Failed(), 0);
  // The employee plan is built from the file's list and the references read back from it.
  ImportPlan from_file = BuildImportPlan(*read.list, ReferencesFromList(*read.references), 1);
  EXPECT_EQ(Run(from_file).Failed(), 0);
  // Both routes must leave identical dumps.
  EXPECT_EQ(Dump("target.db"), Dump("direct.db"));
}

// The two sides of a verify are read at the same time; a failure on either side ends
// it with that side's error, and with the source's when both fail.
TEST_F(TransferTest, VerifyReportsTheFailingSideAndTheSourceFirst) {
  // Gives the exception message of Verify, or "no error" when it returns.
  auto error_of = [&](const char* source, const char* target) -> std::string {
    try {
      Verify(Dsn(source), 1, Dsn(target), 1);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  };
  // Only the target is missing, so its file name appears.
  EXPECT_NE(error_of("source.db", "no-target.db").find("no-target.db"), std::string::npos);
  EXPECT_NE(error_of("no-source.db", "target.db").find("no-source.db"), std::string::npos);
  // Both sides fail and the source's error wins.
  EXPECT_NE(error_of("no-source.db", "no-target.db").find("no-source.db"), std::string::npos);
}

// Class 2 of the source goes into class 5 of the target, one call per row.
TEST_F(TransferTest, PerCallAndClassChangeGiveTheSameRows) {
  TransferOptions options;
  options.per_call = true;
  TransferReport report = Run(Plan(2, 5), options);
  EXPECT_EQ(report.Failed(), 0);
  VerifyResult verified = Verify(Dsn("source.db"), 2, Dsn("target.db"), 5);
  for (const auto& d : verified.differences)
    ADD_FAILURE() << RowKindName(d.kind) << " " << d.key << ": " << d.what;
  // Class 5's tax brackets hang under class 5's own table.
  auto brackets = Target(
      "select count(*) from t_pa_TaxPamaRef r join t_pa_TaxPama t on t.FTaxID=r.FTaxID "
      "where t.FClsID=5");
  // The joined bracket rows must be found under the target's FClsID 5 and number 7.
  EXPECT_EQ(brackets->Value(0, 0).ToInt32(), 7);
}

}  // namespace
}  // namespace impexp::transfer
