// The outcome of a conditional insert (IF NOT EXISTS ... INSERT) follows the rows the
// driver says it affected, while the method's result stays True: a driver that counts
// 0 means the row was there, 1 that it was written, -1 (cannot tell) counts as written.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "component/import/sql_text.h"
#include "impexp/host_runtime.h"
#include "impexp/pa_imp_exp_update.h"
#include "impexp/service_object.h"
#include "payroll_target.h"
#include "platform/ado/connection.h"
#include "platform/ado/session.h"
#include "platform/text/strings.h"

namespace impexp::importing::testing {
namespace {

// A driver that answers every query with `found_rows` rows of id 5 and reports
// `affected` for every statement.
class CountingSession : public ado::Session {
 public:
  CountingSession(bool found_rows, int64_t affected)
      : found_rows_(found_rows), affected_(affected) {}
  std::shared_ptr<ado::Recordset> Execute(std::string_view sql) override {
    std::string text = tovan::FoldCase(text::TrimSpaces(sql));
    if (!text.starts_with("SELECT")) return std::make_shared<ado::Recordset>();
    std::vector<ado::FieldInfo> fields = {{"FTaxID"}, {"FID"}, {"FItemID"}, {"FTypeID"}};
    std::vector<com::Variant> values;
    if (found_rows_) values.assign(fields.size(), com::Variant(5));
    return std::make_shared<ado::Recordset>(std::move(fields), std::move(values));
  }
  void BeginTransaction() override {}
  void Commit() override {}
  void Rollback() override {}
  void Savepoint(std::string_view) override {}
  void ReleaseSavepoint(std::string_view) override {}
  void RollbackToSavepoint(std::string_view) override {}
  bool InTransaction() const override { return false; }
  int64_t RecordsAffected() const override { return affected_; }
  std::string ServerName() const override { return "Counting"; }

 private:
  bool found_rows_;
  int64_t affected_;
};

TEST(ConditionalInsertOutcomeTest, KindFollowsTheRowsAffectedAndTheResultStaysTrue) {
  using U = PaImpExpUpdate;
  struct Case {
    const char* label;
    Method method;
    tovan::Dictionary row;
    bool found_rows;  // what the method's lookups find
  } cases[] = {
      {"tax rate table", &U::SaveImpTaxPamaData, Row({{"FClsID", 7}, {"FName", "T"}}), true},
      {"bracket", &U::SaveImpTaxPamaRefData, Row({{"FClsID", 7}, {"FTaxName", "T"}}), true},
      {"tax item", &U::SaveImpTaxPaItemData, Row({{"FClsID", 7}, {"FName", "I"}}), true},
      {"member", &U::SaveImpTaxPaItemRefData, Row({{"FName", "I"}, {"FItemName", "P"}}), true},
      // The type is new: the code's insert is the guarded one.
      {"code of a new type", &U::SaveImpItemRefData, Row({{"FTypeName", "R"}, {"FNumber", "1"}}),
       false},
  };
  struct Count {
    int64_t affected;
    OutcomeKind kind;
  } counts[] = {
      {0, OutcomeKind::kAlreadyPresent}, {1, OutcomeKind::kWritten}, {-1, OutcomeKind::kWritten}};
  for (const auto& c : cases) {
    for (const auto& n : counts) {
      SCOPED_TRACE(std::string(c.label) + " affecting " + std::to_string(n.affected));
      ado::ScopedDriver driver("Counting", [&](std::string_view) {
        return std::make_unique<CountingSession>(c.found_rows, n.affected);
      });
      PaImpExpUpdate object;
      host::Runtime runtime;
      EXPECT_TRUE(runtime.Call(host::TransactionAttribute::kRequired, [&] {
        return (object.*c.method)("ConnectString={Driver=Counting;Database=x};Language=CHS", c.row);
      }));
      EXPECT_EQ(object.last_outcome().kind, n.kind) << object.last_outcome().message;
      EXPECT_EQ(runtime.last_vote(), com::Vote::kComplete);
    }
  }
}

}  // namespace
}  // namespace impexp::importing::testing
