// The one-call entry points (impexp/impexp.h) on real database files: what each returns,
// what the options change, and what is refused before anything is written.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "impexp/error.h"
#include "impexp/impexp.h"
#include "platform/com/registry.h"
#include "platform/suite/suite_services.h"
#include "sample/messy_database.h"
#include "schema/schema.h"
#include "tests/support/database_dump.h"
#include "tests/support/temp_folder.h"

namespace impexp {
namespace {

class FacadeTest : public testing::SourceAndTargetTest {
 protected:
  FacadeTest() : SourceAndTargetTest(40) {}

  Database Db(const char* name) const { return Database::File((dir_ / name).string()); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  static TransferOptions Class(int32_t payroll_class) {
    TransferOptions options;
    options.payroll_class = payroll_class;
    return options;
  }

  static const transfer::ClassCounts* CountsOf(const transfer::Census& census, int32_t cls) {
    for (const auto& c : census.classes)
      if (c.payroll_class == cls) return &c;
    return nullptr;
  }
};

TEST_F(FacadeTest, TransferCarriesTheClassVerifiesAndWritesTheReport) {
  TransferOptions options = Class(1);
  options.report = Path("report.json");
  transfer::TransferReport report = Transfer(Db("source.db"), Db("target.db"), options);

  EXPECT_EQ(report.Failed(), 0);
  EXPECT_EQ(report.run.verb, "transfer");
  EXPECT_EQ(report.run.source, Path("source.db"));
  EXPECT_EQ(report.run.target_class, 1);
  EXPECT_GT(report.Totals()[static_cast<int>(transfer::RowKind::kEmployee)].created, 0);

  // The report file is the command's: every row, the run and the counts.
  std::ifstream in(options.report);
  const nlohmann::json written = nlohmann::json::parse(in);
  EXPECT_EQ(written["rows"].size(), report.rows.size());
  EXPECT_EQ(written["verb"], "transfer");

  EXPECT_TRUE(Verify(Db("source.db"), Db("target.db"), Class(1)).Agrees());
  const transfer::Census source = Census(Db("source.db")), target = Census(Db("target.db"));
  const transfer::ClassCounts* carried = CountsOf(target, 1);
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->employees, CountsOf(source, 1)->employees);
  EXPECT_EQ(carried->departments, CountsOf(source, 1)->departments);
  EXPECT_EQ(target.shared.banks, source.shared.banks);
}

TEST_F(FacadeTest, ExportedSectionsImportIntoAnotherClass) {
  TransferOptions options = Class(1);
  options.sections = {"dep", "EMP"};  // the page's names and the request keys, any case
  const SectionCounts counts = Export(Db("source.db"), Path("class1.json"), options);
  auto rows_of = [&](const std::string& key) -> int64_t {
    for (const auto& [section, rows] : counts)
      if (section == key) return rows;
    return -1;  // not written
  };
  const int64_t employees = rows_of("Emp");
  EXPECT_GT(rows_of("Dep"), 0);
  EXPECT_GT(employees, 0);
  EXPECT_EQ(rows_of("Bank"), -1);
  EXPECT_EQ(rows_of("PaItem"), -1);

  // A file is replaced only when asked.
  EXPECT_THROW(Export(Db("source.db"), Path("class1.json"), options), com::Error);
  options.overwrite = true;
  EXPECT_EQ(Export(Db("source.db"), Path("class1.json"), options), counts);

  TransferOptions into = Class(0);
  into.to_class = 2;
  transfer::TransferReport report = Import(Path("class1.json"), Db("target.db"), into);
  EXPECT_EQ(report.Failed(), 0);
  EXPECT_EQ(report.run.verb, "import");
  EXPECT_EQ(report.run.target_class, 2);

  TransferOptions compare = Class(1);
  compare.to_class = 2;
  compare.sections = {"Dep", "emp"};
  transfer::VerifyResult verified = Verify(Db("source.db"), Db("target.db"), compare);
  EXPECT_TRUE(verified.Agrees());
  EXPECT_GT(verified.rows_compared, employees);
  const transfer::Census target = Census(Db("target.db"));
  ASSERT_NE(CountsOf(target, 2), nullptr);
  EXPECT_EQ(CountsOf(target, 2)->employees, employees);
  EXPECT_EQ(CountsOf(target, 1), nullptr);
}

// Dry run, progress and a stop reach the engine: a stopped dry run reports the rows
// done and leaves the target as it was.
TEST_F(FacadeTest, OptionsReachTheEngine) {
  const std::string before = testing::DumpPayrollDatabase(Path("target.db"));
  TransferOptions options = Class(1);
  options.dry_run = true;
  int64_t told = 0, total = 0;
  options.progress = [&](const transfer::TransferProgress& p) {
    ++told;
    total = p.total;
  };
  int asked = 0;
  options.stop_requested = [&] { return ++asked > 5; };
  transfer::TransferReport report = Transfer(Db("source.db"), Db("target.db"), options);
  EXPECT_TRUE(report.dry_run);
  EXPECT_TRUE(report.interrupted);
  EXPECT_EQ(report.rows.size(), 5U);
  EXPECT_GT(told, 0);
  EXPECT_GT(total, 5);
  EXPECT_EQ(testing::DumpPayrollDatabase(Path("target.db")), before);
}

TEST_F(FacadeTest, RefusesBeforeWritingAndNamesWhatIsWrong) {
  schema::CreatePayrollDatabase(Path("empty.db"), false);
  auto with = [&](const std::function<void(TransferOptions&)>& change) {
    TransferOptions options = Class(1);
    change(options);
    return options;
  };
  struct Case {
    const char* what;
    std::function<void()> call;
    int32_t number;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"class 0", [&] { Transfer(Db("source.db"), Db("target.db"), Class(0)); },
       com::kErrInvalidArgument, "payroll_class 0"},
      {"target class -1",
       [&] { Verify(Db("source.db"), Db("target.db"), with([](auto& o) { o.to_class = -1; })); },
       com::kErrInvalidArgument, "to_class -1"},
      {"unknown section",
       [&] {
         Transfer(Db("source.db"), Db("target.db"), with([](auto& o) { o.sections = {"Dpt"}; }));
       },
       com::kErrInvalidArgument,
       "unknown section \"Dpt\" in sections (known: dep, emp, bank, pa-item"},
      {"filter without its section",
       [&] {
         Export(Db("source.db"), Path("out.json"), with([](auto& o) {
                  o.sections = {"emp"};
                  o.dep_filter = "a.FNumber like '1%'";
                }));
       },
       com::kErrInvalidArgument, "dep_filter needs the section \"dep\" in sections"},
      {"class the source lacks", [&] { Transfer(Db("source.db"), Db("target.db"), Class(9)); },
       com::kErrInvalidArgument, "holds no payroll class 9"},
      {"target without payroll tables",
       [&] { Transfer(Db("source.db"), Db("missing.db"), Class(1)); }, com::kErrDatabase,
       "impexp init"},
      {"sections for an import",
       [&] {
         Import(Path("x.json"), Db("target.db"), with([](auto& o) { o.sections = {"dep"}; }));
       },
       com::kErrInvalidArgument, "sections of its transfer file"},
      {"a source database as transfer file", [&] { Import(Path("source.db"), Db("target.db")); },
       com::kErrInvalidArgument, "it is a SQLite database"},
      {"the source as the target", [&] { Transfer(Db("source.db"), Db("source.db"), Class(1)); },
       com::kErrInvalidArgument, "are the same database; nothing was written"},
      {"lock wait beyond a day",
       [&] {
         Import(Path("x.json"), Db("target.db"),
                with([](auto& o) { o.lock_wait_seconds = 86401; }));
       },
       com::kErrInvalidArgument, "lock_wait_seconds 86401: seconds from 0 to 86400"},
      {"with_parents for an import",
       [&] {
         Import(Path("x.json"), Db("target.db"), with([](auto& o) { o.with_parents = true; }));
       },
       com::kErrInvalidArgument, "give with_parents to the export"},
      {"verify's filter without its section",
       [&] {
         Verify(Db("source.db"), Db("target.db"), with([](auto& o) {
                  o.sections = {"dep"};
                  o.emp_filter = "a.FNumber < '000020'";
                }));
       },
       com::kErrInvalidArgument, "emp_filter needs the section \"emp\" in sections"},
      {"report in a missing folder",
       [&] {
         Transfer(Db("source.db"), Db("target.db"),
                  with([&](auto& o) { o.report = Path("no/such/folder/r.csv"); }));
       },
       0, "r.csv"},
      {"path with a semicolon", [] { Database::File("a;b.db"); }, com::kErrInvalidArgument,
       "must not contain"},
      {"language that is no name", [] { Database::File("a.db", "EN;UID=x"); },
       com::kErrInvalidArgument, "language must be a plain name"},
      {"connection string as property string",
       [] { Database::PropertyString("Driver=SQLite;Database=a.db"); }, com::kErrInvalidArgument,
       "ConnectString={...}"},
      {"path as connection string", [] { Database::ConnectionString("a.db"); },
       com::kErrInvalidArgument, "Database::File"},
  };
  const std::string before = testing::DumpPayrollDatabase(Path("target.db"));
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const com::Error& e) {
      if (c.number != 0) {
        EXPECT_EQ(e.number(), c.number) << c.what;
      }
      EXPECT_NE(e.description().find(c.says), std::string::npos)
          << c.what << ": " << e.description();
    }
  }
  EXPECT_EQ(testing::DumpPayrollDatabase(Path("target.db")), before);
}

// Verify given the transfer's filter compares just the rows that transfer carried.
TEST_F(FacadeTest, VerifyFollowsTheFiltersOfTheTransfer) {
  TransferOptions options = Class(1);
  options.emp_filter = "a.FNumber < '000020'";
  ASSERT_EQ(Transfer(Db("source.db"), Db("target.db"), options).Failed(), 0);

  const transfer::VerifyResult filtered = Verify(Db("source.db"), Db("target.db"), options);
  EXPECT_TRUE(filtered.Agrees());
  EXPECT_TRUE(filtered.unmatched.empty());
  const transfer::VerifyResult everyone = Verify(Db("source.db"), Db("target.db"), Class(1));
  ASSERT_FALSE(everyone.missing.empty());
  for (const auto& row : everyone.missing) {
    EXPECT_EQ(row.kind, transfer::RowKind::kEmployee);
    EXPECT_GE(row.key, "000020");
  }
  EXPECT_EQ(everyone.rows_compared,
            filtered.rows_compared + static_cast<int64_t>(everyone.missing.size()));
}

// Another connection writing to the target: Transfer and Import refuse it before their
// first write, naming it as the caller did; given a wait, they go on once it is gone.
TEST_F(FacadeTest, ATargetAnotherWriterHoldsIsRefusedOrWaitedFor) {
  TransferOptions to_file = Class(1);
  to_file.sections = {"bank"};
  Export(Db("source.db"), Path("banks.json"), to_file);
  const std::string before = testing::DumpPayrollDatabase(Path("target.db"));
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(Path("target.db").c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"transfer", [&] { Transfer(Db("source.db"), Db("target.db"), Class(1)); }},
      {"dry run",
       [&] {
         TransferOptions options = Class(1);
         options.dry_run = true;
         Transfer(Db("source.db"), Db("target.db"), options);
       }},
      {"import", [&] { Import(Path("banks.json"), Db("target.db")); }},
  };
  for (const auto& [what, call] : calls) {
    try {
      call();
      ADD_FAILURE() << what << ": ran into a target another writer holds";
    } catch (const com::Error& e) {
      EXPECT_EQ(e.number(), com::kErrInvalidArgument) << what;
      EXPECT_EQ(e.description(),
                Path("target.db") + " is in use by another process; nothing was written")
          << what;
      EXPECT_EQ(e.database_code().sqlite_primary_code(), com::kSqliteBusy) << what;
    }
  }
  EXPECT_EQ(testing::DumpPayrollDatabase(Path("target.db")), before);

  // The other writer lets go while the import waits for it.
  std::thread letting_go([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  });
  TransferOptions waiting;
  waiting.lock_wait_seconds = 60;
  const transfer::TransferReport report = Import(Path("banks.json"), Db("target.db"), waiting);
  letting_go.join();
  sqlite3_close(holder);
  EXPECT_EQ(report.Failed(), 0);
  EXPECT_GT(report.Totals()[static_cast<int>(transfer::RowKind::kBank)].created, 0);
}

// The messy sample's class 1 holds departments under departments of another class:
// with_parents brings those as nodes, straight or through a transfer file.
TEST_F(FacadeTest, WithParentsBringsTheDepartmentsAboveTheClass) {
  sample::MessyOptions messy;
  messy.seed = 3;
  sample::CreateMessyDatabase(Path("messy.db"), messy);
  for (const char* target : {"plain.db", "direct.db", "from_file.db"})
    schema::CreatePayrollDatabase(Path(target), false);
  auto departments = [](const transfer::TransferReport& report) {
    return report.Totals()[static_cast<int>(transfer::RowKind::kDepartment)];
  };
  auto brought = [](const transfer::TransferReport& report) {
    return std::count_if(report.rows.begin(), report.rows.end(),
                         [](const auto& row) { return row.parent_brought_along; });
  };

  const transfer::TransferReport plain = Transfer(Db("messy.db"), Db("plain.db"), Class(1));
  EXPECT_GT(departments(plain).skipped, 0);
  EXPECT_FALSE(plain.run.with_parents);
  EXPECT_EQ(brought(plain), 0);

  TransferOptions options = Class(1);
  options.with_parents = true;
  const transfer::TransferReport direct = Transfer(Db("messy.db"), Db("direct.db"), options);
  EXPECT_TRUE(direct.run.with_parents);
  EXPECT_EQ(departments(direct).skipped, 0);
  EXPECT_GT(brought(direct), 0);
  EXPECT_TRUE(Verify(Db("messy.db"), Db("direct.db"), Class(1)).Agrees());

  Export(Db("messy.db"), Path("parents.json"), options);
  const transfer::TransferReport imported = Import(Path("parents.json"), Db("from_file.db"));
  EXPECT_TRUE(imported.run.with_parents);
  EXPECT_EQ(brought(imported), brought(direct));
  EXPECT_EQ(departments(imported).created, departments(direct).created);
  EXPECT_TRUE(Verify(Db("messy.db"), Db("from_file.db"), Class(1)).Agrees());
}

TEST(FacadeDatabaseTest, NamesEachKindAndNeverShowsThePassword) {
  struct Case {
    Database db;
    const char* display;
    const char* properties_start;
  };
  const std::vector<Case> cases = {
      {Database::File("/data/pay.db"), "/data/pay.db",
       "ConnectString={Driver=SQLite;Database=/data/pay.db};Language=CHS"},
      {Database::ConnectionString("Driver=FreeTDS;Server=db1;UID=pay;PWD=s3cret", "EN"),
       "Driver=FreeTDS;Server=db1;UID=pay;PWD=***",
       "ConnectString={Driver=FreeTDS;Server=db1;UID=pay;PWD=s3cret};Language=EN"},
      {Database::PropertyString("ConnectString={Driver=SQLite;Database=/p.db};Language=CHT"),
       "Driver=SQLite;Database=/p.db", "ConnectString={Driver=SQLite;Database=/p.db};Language=CHT"},
      {Database::Named("/data/pay.db", "EN"), "/data/pay.db",
       "ConnectString={Driver=SQLite;Database=/data/pay.db};Language=EN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.db.Display(), c.display);
    EXPECT_EQ(c.db.Properties(), c.properties_start);
    EXPECT_EQ(c.db.Display().find("s3cret"), std::string::npos);
  }
}

// A service the program registered itself stays; the ones it did not get the defaults.
TEST_F(FacadeTest, KeepsTheProgramsOwnServices) {
  bool own_called = false;
  com::ScopedRegistration own(suite::kSecurityInfoProgId, [&] {
    own_called = true;
    return com::ObjectPtr();
  });
  com::ScopedRegistration no_check(suite::kSystemCheckProgId, {});
  Census(Db("source.db"));
  auto& registry = com::ComponentRegistry::Global();
  EXPECT_TRUE(registry.IsRegistered(suite::kSystemCheckProgId));
  EXPECT_TRUE(registry.IsRegistered(suite::kResourceLoaderProgId));
  EXPECT_THROW(registry.Create(suite::kSecurityInfoProgId), com::Error);
  EXPECT_TRUE(own_called);
}

}  // namespace
}  // namespace impexp
