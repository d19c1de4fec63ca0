#include "impexp/transfer_engine.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "component/import/null_values.h"
#include "component/import/sql_text.h"
#include "impexp/error.h"
#include "impexp/host_runtime.h"
#include "impexp/object_context.h"
#include "impexp/pa_imp_exp_update.h"
#include "impexp/service_object.h"
#include "platform/ado/connection.h"
#include "platform/ado/connection_string.h"
#include "transfer/outcome_groups.h"
#include "transfer/row_columns.h"
#include "transfer/row_kinds.h"
#include "transfer/target_access.h"
#include "transfer/target_probe.h"

namespace impexp::transfer {

namespace {

using com::Variant;
using importing::OutcomeKind;
using importing::Quoted;

constexpr host::TransactionAttribute kRequired = host::TransactionAttribute::kRequired;

std::string Text(const tovan::Dictionary& d, std::string_view key) {
  const Variant& v = d.GetValue(key);
  return v.IsNull() || v.IsEmpty() ? std::string() : v.ToText();
}

// A value as a report shows it: NULL for none, texts between apostrophes.
std::string Shown(const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return "NULL";
  if (v.type() == com::VarType::kDate) return v.AsDate().ToDisplayText();
  if (v.type() == com::VarType::kText) return "'" + v.AsText() + "'";
  return v.TextForm();
}

class Engine {
 public:
  Engine(const std::string& dsn, const TransferOptions& options)
      : dsn_(dsn),
        connect_string_(ConnectStringOf(dsn)),
        options_(options),
        probe_(runtime_, connect_string_) {}

  TransferReport Run(const ImportPlan& plan) {
    auto started = std::chrono::steady_clock::now();
    TransferReport report;
    report.started = std::chrono::system_clock::now();
    Preflight();
    const bool one_transaction = !options_.per_call || options_.dry_run;
    TakeTarget(one_transaction);
    report.dry_run = options_.dry_run;
    report.per_call = options_.per_call;
    if (one_transaction) runtime_.BeginTransaction();
    report.rows.reserve(plan.size());
    int64_t done = 0, since_commit = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
      if (options_.stop_requested && options_.stop_requested()) {
        report.interrupted = true;
        break;
      }
      const ImportRow row = plan.Row(i);
      report.rows.push_back(Send(row));
      ++done;
      if (runtime_.InTransaction() && !options_.dry_run &&
          ++since_commit >= options_.commit_every) {
        runtime_.Commit(/*keep_open=*/true);
        since_commit = 0;
      }
      if (options_.progress) options_.progress({row.kind, done, static_cast<int64_t>(plan.size())});
    }
    if (options_.dry_run)
      runtime_.Rollback();
    else if (runtime_.InTransaction())
      runtime_.Commit();
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    report.finished = std::chrono::system_clock::now();
    return report;
  }

 private:
  static std::string ConnectStringOf(const std::string& dsn) {
    frame::CParse parse;
    parse.ParseString(dsn);
    return parse.ConStr();
  }

  // Fails at once, with one clear error, when the target is no payroll database.
  void Preflight() {
    try {
      probe_.Exists("select FItemID from t_PA_Item where 1=0");
      probe_.Forget();
    } catch (const com::Error& e) {
      throw e.Rephrased("target database: " + e.description());
    }
  }

  // The first write: another writer's lock is waited for once, as long as the caller
  // allows, and a target that cannot be written is refused before any row is sent. With
  // `keep` the transaction stays open as the run's own, so that no writer comes between.
  void TakeTarget(bool keep) {
    runtime_.Call(host::TransactionAttribute::kNone, [&] {
      ado::Session& session = ado::Connection::Open(connect_string_)->session();
      BeginWriting(session, TargetName(), options_.lock_wait_seconds);
      if (!keep) session.Rollback();
    });
  }

  std::string TargetName() const {
    if (!options_.target_name.empty()) return options_.target_name;
    auto pairs = ado::ParseConnectionString(connect_string_);
    return ado::FindConnectionValue(pairs, "Database").value_or("the target database");
  }

  RowOutcome Send(const ImportRow& row) {
    RowOutcome out;
    out.kind = row.kind;
    out.source_id = row.source_id;
    out.key = row.key;
    out.name = row.Name();
    out.parent_brought_along = row.parent_brought_along;
    out.warnings = row.warnings;
    if (!row.skip_reason.empty()) {
      out.result = RowResult::kSkipped;
      out.reason = row.skip_reason;
      return out;
    }
    const RowKindInfo& kind = KindOf(row.kind);
    if (kind.tree() && !row.parent_key.empty()) {
      auto it = unwritten_.find({row.kind, row.parent_key});
      if (it != unwritten_.end()) {
        out.result = RowResult::kSkipped;
        out.reason = ParentNotWrittenReason(row.parent_key, it->second);
        unwritten_.emplace(std::pair{row.kind, row.key}, RowResult::kSkipped);
        return out;
      }
    }
    std::shared_ptr<tovan::Dictionary> values = row.Values();
    const tovan::Dictionary& d = *values;
    if (row.parent_brought_along)
      if (auto present = probe_.FirstRow(kind.lookup.id_by_name + Quoted(row.key) + "'")) {
        // A node that is there already is left as it is: the import would make it a
        // member of the class.
        out.target_id = present->GetValue("FItemID").ToInt32();
        out.differences = Differences(kind, row, d, out.target_id);
        out.result = out.differences.empty() ? RowResult::kPresent : RowResult::kDifferent;
        return out;
      }
    Call(kind, row, d);
    const importing::ImportOutcome& outcome = updater_.last_outcome();
    out.target_id = outcome.target_id;
    switch (outcome.kind) {
      case OutcomeKind::kWritten:
        out.result = RowResult::kCreated;
        if (row.parent_brought_along) LeaveClass(kind, d, outcome.target_id);
        if (kind.import.adds_column) probe_.Forget();
        try {
          AddTargetWarnings(kind, d, out);
        } catch (const std::exception& e) {
          out.warnings.push_back(std::string("its references could not be checked: ") + e.what());
        }
        break;
      case OutcomeKind::kAlreadyPresent:
        out.differences = Differences(kind, row, d, outcome.target_id);
        out.result = out.differences.empty() ? RowResult::kPresent : RowResult::kDifferent;
        break;
      case OutcomeKind::kGuardStopped:
        out.result = RowResult::kSkipped;
        out.reason = GuardReason(kind, d);
        break;
      case OutcomeKind::kMissingParent:
        out.result = RowResult::kSkipped;
        out.reason = ParentMissingReason(row.parent_key);
        break;
      case OutcomeKind::kFailed:
      case OutcomeKind::kNone:
        out.result = RowResult::kFailed;
        out.reason = outcome.message.empty() ? "the import reported no outcome" : outcome.message;
        out.database_code = outcome.database_code;
        break;
    }
    if (kind.import.adds_column &&
        (out.result == RowResult::kSkipped || out.result == RowResult::kFailed))
      lost_properties_[row.item_class].push_back({Text(d, "FSQLColumnName"), Text(d, "FName")});
    if (out.result == RowResult::kCreated && kind.tree()) AddLostValueWarnings(row, d, out);
    if (kind.tree() && (out.result == RowResult::kSkipped || out.result == RowResult::kFailed))
      unwritten_.emplace(std::pair{row.kind, row.key}, out.result);
    return out;
  }

  // The kind's import method: a property description's answers the mapping of the
  // column it made, which joins its item class's list for the tree rows that follow.
  void Call(const RowKindInfo& kind, const ImportRow& row, const tovan::Dictionary& d) {
    auto& u = updater_;
    const ImportMethod& method = kind.import;
    if (method.adds_column) {
      std::string triple =
          runtime_.Call(kRequired, [&] { return (u.*method.adds_column)(dsn_, d); });
      if (!triple.empty()) AddExtension(row.item_class, triple);
    } else if (method.with_columns) {
      const std::string& columns = extend_[kind.item_class];
      runtime_.Call(kRequired, [&] { return (u.*method.with_columns)(dsn_, d, columns); });
    } else {
      runtime_.Call(kRequired, [&] { return (u.*method.plain)(dsn_, d); });
    }
  }

  // A triple "source key, target column, type code" joins its item class's list.
  void AddExtension(int32_t item_class, const std::string& triple) {
    extend_[item_class] += triple + "\t";
    size_t first = triple.find('\t'), second = triple.find('\t', first + 1);
    if (first != std::string::npos && second != std::string::npos)
      property_columns_[item_class].emplace_back(triple.substr(0, first),
                                                 triple.substr(first + 1, second - first - 1));
  }

  bool TargetHas(const std::string& sql) { return probe_.Exists(sql); }

  // The department import makes every node it writes a member of the class; a node
  // brought only to hold the tree gives that membership up again, in the same
  // transaction, so that the target's class holds what the source's holds.
  void LeaveClass(const RowKindInfo& kind, const tovan::Dictionary& d, int64_t target_id) {
    const std::string sql =
        "delete from t_PA_ItemClsV where FClsID=" + std::to_string(d.GetValue("FClsID").ToInt32()) +
        " and FItemClassID=" + std::to_string(kind.item_class) +
        " and FItemID=" + std::to_string(target_id);
    runtime_.Call(kRequired, [&] {
      ado::Connection::Open(ConnectStringOf(dsn_))->Execute(sql);
      com::GetObjectContext().SetComplete();
    });
    probe_.Forget();
  }

  // A created row keeps no value of a property whose description could not be imported:
  // each such value that was not NULL is named.
  void AddLostValueWarnings(const ImportRow& row, const tovan::Dictionary& d, RowOutcome& out) {
    auto it = lost_properties_.find(row.item_class);
    if (it == lost_properties_.end()) return;
    for (const auto& [column, name] : it->second) {
      const Variant& value = d.GetValue(column);
      if (value.IsNull() || value.IsEmpty()) continue;
      out.warnings.push_back("property " + name + " (" + column + ") = " + Shown(value) +
                             " was not written: its description was not imported");
    }
  }

  // Warnings for references that resolve to nothing in the target (written as 0).
  void AddTargetWarnings(const RowKindInfo& kind, const tovan::Dictionary& d, RowOutcome& out) {
    for (const RowLink& link : kind.links) {
      if (!link.warned) continue;
      std::string name = Text(d, link.name_column);
      if (importing::IsBlank(name)) continue;
      if (!TargetHas(KindOf(link.points_at).lookup.id_by_name + Quoted(name) + "'"))
        out.warnings.push_back(LinkedAsNoneWarning(link.points_at, name));
    }
  }

  std::vector<ColumnDifference> Differences(const RowKindInfo& kind, const ImportRow& row,
                                            const tovan::Dictionary& source, int64_t target_id) {
    std::vector<ColumnDifference> differences;
    const auto& columns = kind.copied_columns;
    bool has_links = std::any_of(kind.links.begin(), kind.links.end(),
                                 [](const RowLink& link) { return link.compared; });
    bool has_properties = kind.tree() && !property_columns_[row.item_class].empty();
    if (columns.empty() && !has_links && !has_properties) return differences;
    if (!kind.target_row) return differences;
    std::shared_ptr<tovan::Dictionary> target;
    try {
      target = kind.target_row(probe_, kind, source, target_id);
      if (!target) return differences;
      auto differ = [&](const std::string& column, const Variant& a, const Variant& b) {
        differences.push_back({column, Shown(a), Shown(b)});
      };
      for (const char* column : columns)
        if (source.Exists(column) &&
            !SameColumnValue(row.kind, column, source.GetValue(column), target->GetValue(column)))
          differ(column, source.GetValue(column), target->GetValue(column));
      // Links compare by the row they point at: the source's number or name against the
      // number or name of what the target's id points at, matched as the import matched.
      for (const RowLink& link : kind.links) {
        if (!link.compared || !source.Exists(link.name_column)) continue;
        Variant pointed =
            PointedName(target->GetValue(link.id_column), KindOf(link.points_at).lookup.name_by_id);
        const Variant& wanted = source.GetValue(link.name_column);
        if (!SameLink(wanted, pointed)) differ(link.id_column, wanted, pointed);
      }
      if (kind.membership_checked) AddDeletedMembership(kind, source, target_id, differ);
      if (has_properties)
        for (const auto& [source_key, target_column] : property_columns_[row.item_class])
          if (source.Exists(source_key) &&
              !SameValue(source.GetValue(source_key), target->GetValue(target_column)))
            differ(target_column, source.GetValue(source_key), target->GetValue(target_column));
    } catch (const std::exception&) {
      // A row that cannot be read back is reported with what was compared so far.
    }
    return differences;
  }

  // The import never revives a membership of the class that the target holds as
  // deleted: the row stays outside the class, and says so.
  template <class Differ>
  void AddDeletedMembership(const RowKindInfo& kind, const tovan::Dictionary& source,
                            int64_t target_id, Differ& differ) {
    auto member = probe_.FirstRow("select FIsDelete from t_PA_ItemClsV where FClsID=" +
                                  std::to_string(source.GetValue("FClsID").ToInt32()) +
                                  " and FItemClassID=" + std::to_string(kind.item_class) +
                                  " and FItemID=" + std::to_string(target_id));
    if (member && !SameValue(member->GetValue("FIsDelete"), Variant(0)))
      differ(kMembershipDeleted, Variant(0), member->GetValue("FIsDelete"));
  }

  // What a target id points at, as its number or name: NULL for NULL, empty text for 0
  // (linked as none), "#id" for an id that points at nothing.
  Variant PointedName(const Variant& id, const char* name_sql) {
    if (id.IsNull() || id.IsEmpty()) return Variant::Null();
    int32_t value = id.ToInt32();
    if (value == 0) return Variant("");
    auto row = probe_.FirstRow(name_sql + std::to_string(value));
    if (!row) return Variant("#" + std::to_string(value));
    return row->GetValue("N");
  }

  std::string dsn_;
  std::string connect_string_;
  TransferOptions options_;
  host::Runtime runtime_;
  importing::PaImpExpUpdate updater_;
  TargetProbe probe_;
  std::map<int32_t, std::string> extend_;
  std::map<int32_t, std::vector<std::pair<std::string, std::string>>> property_columns_;
  std::map<std::pair<RowKind, std::string>, RowResult> unwritten_;  // tree key -> why
  // Item class -> (source column, name) of the property descriptions that were not imported.
  std::map<int32_t, std::vector<std::pair<std::string, std::string>>> lost_properties_;
};

}  // namespace

TransferReport RunImport(const ImportPlan& plan, const std::string& target_dsn,
                         const TransferOptions& options) {
  Engine engine(target_dsn, options);
  return engine.Run(plan);
}

}  // namespace impexp::transfer
