// Randomized end to end: for several seeds, a messy source's class 1 goes into the messy
// target of the same seed (part of the data already there, under other ids and another
// property numbering), and a reader written for this test, plain SQL on the two files,
// checks the outcome:
// - every exported source row is in the target with equal values (NULL as NULL, money
//   digit for digit, links by the number or name they point at), or the report gives
//   the row a reason (skipped, failed, different for a row that was there, a warning
//   naming each value that could not be written);
// - nothing that was in the target changed; no node, membership, code or property is
//   there twice; a second run changes nothing.
// IMPEXP_SOAK_SEEDS sets the number of seeds (3 by default; `make soak` runs 100) and
// IMPEXP_SOAK_FIRST_SEED the first one; with IMPEXP_SOAK_KEEP set, each seed's databases stay.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>

#include "impexp/class_export.h"
#include "impexp/host_runtime.h"
#include "impexp/import_plan.h"
#include "impexp/transfer_engine.h"
#include "impexp/verify.h"
#include "platform/ado/connection.h"
#include "platform/text/strings.h"
#include "platform/text/utf8.h"
#include "sample/messy_database.h"
#include "schema/schema.h"
#include "tests/support/database_dump.h"
#include "tests/support/raw_database.h"
#include "tests/support/temp_folder.h"

namespace impexp::transfer {
namespace {

namespace fs = std::filesystem;
using testing::Cell;
using testing::RawDatabase;
using testing::RawRow;

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

// Text equality as the target database decides it: trailing blanks never count, letter
// case does not, and (where the database's collation says so) neither does letter case
// beyond ASCII nor full width. Only the letters the messy corpus uses are folded.
struct KeyFold {
  bool unicode_case = false;
  bool width = false;

  std::string operator()(const Cell& c) const {
    return c.text ? Fold(*c.text) : std::string("\x01NULL");
  }

  std::string Fold(std::string s) const {
    s.resize(text::TrimTrailingSpaces(s).size());
    std::u32string wide;
    for (size_t i = 0; i < s.size();) {
      char32_t cp = text::NextCodePoint(s, i);
      if (width && cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFEE0;
      if (cp >= 'A' && cp <= 'Z') cp += 32;
      if (unicode_case &&
          ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || (cp >= 0x391 && cp <= 0x3A9)))
        cp += 32;
      wide += cp;
    }
    std::string out;
    for (char32_t cp : wide) {
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else {
        out += "\\u" + std::to_string(static_cast<uint32_t>(cp)) + ";";
      }
    }
    return out;
  }
};

KeyFold ProbeFold(const std::string& path) {
  RawDatabase db(path, IMPEXP_SQLITE_EXTENSION);
  auto equal = [&](const char* a, const char* b) {
    auto rows = db.Rows(std::string("select case when '") + a + "' = '" + b +
                        "' collate TSQL then 1 else 0 end as e");
    return *rows.at(0).at("e").text == "1";
  };
  return {equal("CAFÉ", "café"), equal("Ａbc", "abc")};
}

const Cell kNullCell;
const Cell& At(const RawRow& r, const std::string& column) {
  auto it = r.find(column);
  return it == r.end() ? kNullCell : it->second;
}
std::string Text(const RawRow& r, const std::string& column) {
  const Cell& c = At(r, column);
  return c.text.value_or("");
}

// Columns that each kind carries unchanged, in lower case.
const std::vector<std::string> kNodeColumns = {"fname", "flevel", "fdetail", "fisdelete",
                                               "fisedit"};
const std::vector<std::string> kPersonalColumns = {
    "fgender",      "fbirthday", "fhiredate",     "fleavedate",    "femail",
    "faddress",     "fphone",    "fid",           "fduty",         "fdegree",
    "fbankaccount", "fnote",     "fpositionname", "fpositionindex"};

// Whether money keeps its whole range and 4 decimals through the embedded driver. Until
// it does, the corpus leaves the ends of the range out and the test says so.
bool MoneyIsExact(const fs::path& dir) {
  std::string path = (dir / "probe.db").string();
  schema::CreatePayrollDatabase(path, true);
  auto connection = ado::Connection::Open("Driver=SQLite;Database=" + path);
  connection->Execute(
      "insert into t_pa_TaxPamaRef (FTaxID,FDegree,Fmaxdeg,Faddition) values "
      "(1,1,922337203685477.5807,1234567890123.4567)");
  auto rs = connection->Execute("select Fmaxdeg, Faddition from t_pa_TaxPamaRef");
  rs->MoveFirst();
  return rs->Value(0, 0).TextForm() == "922337203685477.5807" &&
         rs->Value(0, 1).TextForm() == "1234567890123.4567";
}

class MessyTransfer {
 public:
  MessyTransfer(const fs::path& dir, uint64_t seed, bool money_extremes) : dir_(dir) {
    sample::MessyOptions o;
    o.seed = seed;
    o.money_extremes = money_extremes;
    o.employees = 40;
    sample::CreateMessyDatabase(Path("source.db"), o);
    o.target = true;
    sample::CreateMessyDatabase(Path("target.db"), o);
    fold_ = ProbeFold(Path("target.db"));
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::string Dsn(const char* name) const {
    return "ConnectString={Driver=SQLite;Database=" + Path(name) + "};Language=CHS";
  }

  TransferReport Transfer(const char* target = "target.db") {
    host::Runtime runtime;
    ClassExport exported = ExportClass(runtime, Dsn("source.db"), 1, Sections::All());
    ImportPlan plan = BuildImportPlan(*exported.list, exported.references, 1);
    return RunImport(plan, Dsn(target), {});
  }

  VerifyResult Verified(const char* target = "target.db") const {
    return Verify(Dsn("source.db"), 1, Dsn(target), 1);
  }

  // Every complaint, one per line; empty when the transfer was faithful.
  std::vector<std::string> Check(const TransferReport& report,
                                 const std::map<std::string, std::map<int64_t, RawRow>>& before) {
    problems_.clear();
    report_.clear();
    for (const RowOutcome& r : report.rows) report_[{r.kind, r.key}] = &r;
    RawDatabase source(Path("source.db"));
    RawDatabase target(Path("target.db"));
    before_ = &before;
    CheckUnchanged(target);
    CheckProperties(source, target);
    CheckTree(source, target, 2);
    CheckTree(source, target, 81);
    CheckTree(source, target, 3);
    CheckNamed(source, target);
    CheckDuplicates(target);
    return problems_;
  }

 private:
  void Problem(const std::string& what) { problems_.push_back(what); }

  const RowOutcome* Reported(RowKind kind, const std::string& key) const {
    auto it = report_.find({kind, key});
    return it == report_.end() ? nullptr : it->second;
  }

  // A source row that is not in the target must be reported with a reason.
  void Missing(RowKind kind, const std::string& key) {
    const RowOutcome* r = Reported(kind, key);
    if (!r || (r->result != RowResult::kSkipped && r->result != RowResult::kFailed) ||
        r->reason.empty())
      Problem(std::string(RowKindName(kind)) + " " + key + " is not in the target, and not " +
              "reported as skipped or failed with a reason");
  }

  bool WasThere(const std::string& table, const RawRow& row) const {
    auto t = before_->find(table);
    if (t == before_->end()) return false;
    auto rowid = row.find("rowid__");
    return rowid != row.end() && t->second.count(std::stoll(*rowid->second.text));
  }

  // Differences of a found row: the report must call the row "different" (it was there,
  // or another source row of the same name came first), or a warning of the row must
  // name each value that could not be written.
  void Judge(RowKind kind, const std::string& key,
             const std::vector<std::pair<std::string, std::string>>& differences) {
    if (differences.empty()) return;
    const RowOutcome* r = Reported(kind, key);
    std::string head = std::string(RowKindName(kind)) + " " + key + ": ";
    if (!r) return Problem(head + "differs and is not in the report");
    if (r->result == RowResult::kDifferent || r->result == RowResult::kFailed) return;
    for (const auto& [column, detail] : differences) {
      bool named = std::any_of(r->warnings.begin(), r->warnings.end(), [&](const std::string& w) {
        return w.find(column) != std::string::npos;
      });
      if (!named)
        Problem(head + "reported " + RowResultName(r->result) + " but differs in " + column + ": " +
                detail);
    }
  }

  static std::string Show(const Cell& a, const Cell& b) {
    return testing::ShowCell(a) + " in the source, " + testing::ShowCell(b) + " in the target";
  }

  void CheckUnchanged(const RawDatabase& target) {
    auto after = target.Snapshot();
    for (const auto& [table, rows] : *before_)
      for (const auto& [rowid, row] : rows) {
        auto t = after.find(table);
        const RawRow* now = nullptr;
        if (t != after.end()) {
          auto r = t->second.find(rowid);
          if (r != t->second.end()) now = &r->second;
        }
        if (!now) {
          Problem(table + " row " + std::to_string(rowid) + " is gone");
          continue;
        }
        for (const auto& [column, cell] : row)
          if (!testing::SameCell(cell, At(*now, column)))
            Problem(table + " row " + std::to_string(rowid) + " changed in " + column + ": " +
                    Show(cell, At(*now, column)));
      }
  }

  // Item class -> folded property name -> (name, column) of the user-defined properties.
  std::map<int, std::map<std::string, std::pair<std::string, std::string>>> Properties(
      const RawDatabase& db) const {
    std::map<int, std::map<std::string, std::pair<std::string, std::string>>> props;
    for (const RawRow& r :
         db.Rows("select * from t_PA_ItemPropDesc where substr(FSQLColumnName,1,2)"
                 " = 'F_' and FItemClassID in (2,3,81)")) {
      std::string name = Text(r, "fname");
      std::string trimmed(text::TrimSpaces(name));
      props[std::stoi(Text(r, "fitemclassid"))][fold_.Fold(trimmed)] = {name,
                                                                        Text(r, "fsqlcolumnname")};
    }
    return props;
  }

  void CheckProperties(const RawDatabase& source, const RawDatabase& target) {
    source_props_ = Properties(source);
    target_props_ = Properties(target);
    for (const auto& [cls, names] : source_props_)
      for (const auto& [folded, prop] : names)
        if (!target_props_[cls].count(folded))
          Missing(RowKind::kProperty, std::to_string(cls) + " / " + prop.first);
  }

  // A node's number by id in `db`, for links.
  static std::map<std::string, std::string> Names(const RawDatabase& db, const std::string& sql) {
    std::map<std::string, std::string> names;
    for (const RawRow& r : db.Rows(sql)) names[Text(r, "id")] = Text(r, "name");
    return names;
  }

  // A link as the number or name it points at: NULL, "" for 0, else the name ("#id" when
  // the id points at nothing).
  Cell Link(const Cell& id, const std::map<std::string, std::string>& names) const {
    if (id.IsNull()) return {};
    if (*id.text == "0") return {std::string(), false};
    auto it = names.find(*id.text);
    return {it == names.end() ? "#" + *id.text : it->second, false};
  }

  void CheckTree(const RawDatabase& source, const RawDatabase& target, int item_class) {
    RowKind kind = item_class == 2   ? RowKind::kDepartment
                   : item_class == 3 ? RowKind::kEmployee
                                     : RowKind::kBank;
    const char* detail = item_class == 2   ? "t_pa_Department"
                         : item_class == 3 ? "t_pa_Personal"
                                           : "t_pa_BankName";
    std::string cls = std::to_string(item_class);
    std::string select = "select a.rowid as rowid__, a.*, d.* from t_PA_Item a left join " +
                         std::string(detail) +
                         " d on d.FItemID = a.FItemID where a.FItemClassID=" + cls;
    std::string exported =
        item_class == 81 ? " and a.FIsDelete = 0"
        : item_class == 2
            ? " and a.FIsDelete = 0 and a.FItemID in (select FItemID from t_PA_ItemClsV where "
              "FClsID=1 and FItemClassID=2)"
            : " and a.FItemID in (select FItemID from t_PA_ItemClsV where FClsID=1 and "
              "FItemClassID=3 and FIsDelete=0)";
    std::map<std::string, RawRow> targets;
    for (RawRow& r : target.Rows(select)) targets[fold_.Fold(Text(r, "fnumber"))] = std::move(r);
    std::set<std::string> members;
    for (const RawRow& r : target.Rows("select FItemID from t_PA_ItemClsV where FClsID=1 and "
                                       "FItemClassID=" +
                                       cls))
      members.insert(Text(r, "fitemid"));
    const char* kNodes = "select FItemID as id, FNumber as name from t_PA_Item";
    const char* kGroups = "select FItemRefID as id, FName as name from t_PA_ItemRef";
    auto source_nodes = Names(source, kNodes), target_nodes = Names(target, kNodes);
    auto source_groups = Names(source, kGroups), target_groups = Names(target, kGroups);

    for (const RawRow& s : source.Rows(select + exported)) {
      std::string key = Text(s, "fnumber");
      auto found = targets.find(fold_.Fold(key));
      if (found == targets.end()) {
        Missing(kind, key);
        continue;
      }
      const RawRow& t = found->second;
      if (item_class != 81 && !members.count(Text(t, "fitemid")))
        Problem(RowKindName(kind) + std::string(" ") + key + " is not a member of class 1");
      std::vector<std::pair<std::string, std::string>> differences;
      auto compare = [&](const std::string& column, const Cell& a, const Cell& b) {
        if (!testing::SameCell(a, b)) differences.emplace_back(column, Show(a, b));
      };
      std::vector<std::string> columns = kNodeColumns;
      if (item_class == 2) columns.push_back("fnote");
      if (item_class == 81) columns.push_back("flong");
      if (item_class == 3)
        columns.insert(columns.end(), kPersonalColumns.begin(), kPersonalColumns.end());
      for (const std::string& c : columns) {
        Cell a = At(s, c), b = At(t, c);
        // The employee's own dates: 1 January 1900 means no date, which the import stores
        // as NULL; a target row written otherwise may hold either.
        if (c == "fbirthday" || c == "fhiredate" || c == "fleavedate")
          for (Cell* cell : {&a, &b})
            if (cell->text && cell->text->starts_with("1900-01-01")) *cell = Cell{};
        compare(c, a, b);
      }
      if (item_class == 3) {
        auto link = [&](const char* column, const auto& source_names, const auto& target_names) {
          Cell a = Link(At(s, column), source_names), b = Link(At(t, column), target_names);
          if (a.IsNull() != b.IsNull() || (a.text && fold_.Fold(*a.text) != fold_.Fold(*b.text)))
            differences.emplace_back(a.text && !a.text->empty() ? *a.text : column, Show(a, b));
        };
        link("fitemdepid", source_nodes, target_nodes);
        link("fbankid", source_nodes, target_nodes);
        link("fempgroupid", source_groups, target_groups);
      }
      for (const auto& [folded, prop] : source_props_[item_class]) {
        const Cell& a = At(s, text::AsciiLower(prop.second));
        auto tp = target_props_[item_class].find(folded);
        if (tp == target_props_[item_class].end()) {
          if (!a.IsNull()) differences.emplace_back(prop.second, "no column in the target");
          continue;
        }
        compare(prop.first, a, At(t, text::AsciiLower(tp->second.second)));
      }
      Judge(kind, key, differences);
    }
  }

  // Rows identified by a name (and class): payroll items, formulas, tax tables, brackets,
  // tax items, tax initialisations.
  struct Named {
    RowKind kind;
    std::string source_sql, target_sql;  // each row: key columns k1 (k2), compared columns
    std::string table;                   // where the rows are
    std::vector<std::string> columns;
    std::function<std::string(const RawRow&)> key;  // the report's key
  };

  void CheckNamed(const RawDatabase& source, const RawDatabase& target) {
    auto name_key = [](const RawRow& r) { return Text(r, "k1"); };
    auto bracket_key = [](const RawRow& r) { return Text(r, "k1") + " / " + Text(r, "k2"); };
    const std::vector<Named> kinds = {
        {RowKind::kPayrollItem,
         "select FItemName as k1, * from t_PAItem where FFieldType=1",
         "select FItemName as k1, rowid as rowid__, * from t_PAItem",
         "t_PAItem",
         {"fattrib", "fsno", "fcurrencyid", "fispayrolldata", "fweisu", "fdatatype", "ffieldtype",
          "ffieldsize", "fisedit"},
         name_key},
        {RowKind::kFormula,
         "select FForName as k1, * from t_PAFormula where FClsID=1",
         "select FForName as k1, rowid as rowid__, * from t_PAFormula where FClsID=1",
         "t_PAFormula",
         {"fformula", "fisedit"},
         name_key},
        {RowKind::kTaxTable,
         "select FName as k1, * from t_pa_TaxPama where FClsID=1",
         "select FName as k1, rowid as rowid__, * from t_pa_TaxPama where FClsID=1",
         "t_pa_TaxPama",
         {},
         name_key},
        {RowKind::kTaxBracket,
         "select t.FName as k1, b.FDegree as k2, b.* from t_pa_TaxPamaRef b join t_pa_TaxPama t "
         "on t.FTaxID=b.FTaxID where t.FClsID=1",
         "select t.FName as k1, b.FDegree as k2, b.rowid as rowid__, b.* from t_pa_TaxPamaRef b "
         "join t_pa_TaxPama t on t.FTaxID=b.FTaxID where t.FClsID=1",
         "t_pa_TaxPamaRef",
         {"fmindeg", "fmaxdeg", "ftaxrate", "faddition"},
         bracket_key},
        {RowKind::kTaxItem,
         "select FName as k1, * from t_pa_TaxPaItem where FClsID=1",
         "select FName as k1, rowid as rowid__, * from t_pa_TaxPaItem where FClsID=1",
         "t_pa_TaxPaItem",
         {},
         name_key},
        {RowKind::kTaxInit,
         "select i.FName as k1, i.*, t.FName as ltax, a.FName as lincome, b.FName as litem from "
         "t_pa_Taxinit i left join t_pa_TaxPama t on t.FTaxID=i.FTaxID left join t_pa_TaxPaItem a "
         "on a.FID=i.FIncomItemID left join t_pa_TaxPaItem b on b.FID=i.FItemID where i.FClsID=1",
         "select i.FName as k1, i.rowid as rowid__, i.*, t.FName as ltax, a.FName as lincome, "
         "b.FName as litem from t_pa_Taxinit i left join t_pa_TaxPama t on t.FTaxID=i.FTaxID left "
         "join t_pa_TaxPaItem a on a.FID=i.FIncomItemID left join t_pa_TaxPaItem b on "
         "b.FID=i.FItemID where i.FClsID=1",
         "t_pa_Taxinit",
         {"ftaxperiod", "fcurrencyid", "fexchanger", "fbasic", "fotherexp", "ltax", "lincome",
          "litem"},
         name_key},
    };
    for (const Named& n : kinds) {
      std::map<std::string, RawRow> targets;
      for (RawRow& r : target.Rows(n.target_sql)) {
        std::string k = fold_(At(r, "k1")) + "\t" + fold_(At(r, "k2"));
        targets.emplace(k, std::move(r));  // the first of a name counts, as in the lookups
      }
      for (const RawRow& s : source.Rows(n.source_sql)) {
        std::string key = n.key(s);
        auto found = targets.find(fold_(At(s, "k1")) + "\t" + fold_(At(s, "k2")));
        if (found == targets.end()) {
          Missing(n.kind, key);
          continue;
        }
        std::vector<std::pair<std::string, std::string>> differences;
        for (const std::string& c : n.columns) {
          Cell a = At(s, c), b = At(found->second, c);
          bool link = c[0] == 'l';
          bool same = link ? fold_(a) == fold_(b) || (a.IsNull() && b.text && b.text->empty())
                           : testing::SameCell(a, b);
          if (!same) differences.emplace_back(link && a.text ? *a.text : c, Show(a, b));
        }
        Judge(n.kind, key, differences);
      }
    }
  }

  void CheckDuplicates(const RawDatabase& target) {
    auto once = [&](const std::string& what, const std::string& sql, const std::string& table) {
      std::map<std::string, int> seen;
      std::map<std::string, bool> any_new;
      for (const RawRow& r : target.Rows(sql)) {
        std::string k = fold_(At(r, "k1")) + "\t" + fold_(At(r, "k2")) + "\t" + Text(r, "k3");
        ++seen[k];
        any_new[k] = any_new[k] || !WasThere(table, r);
      }
      for (const auto& [k, count] : seen)
        if (count > 1 && any_new[k]) Problem(what + " twice: " + k);
    };
    once("node", "select FNumber as k1, FItemClassID as k3, rowid as rowid__ from t_PA_Item",
         "t_PA_Item");
    once("membership",
         "select FClsID as k1, FItemClassID || '/' || FItemID as k3, rowid as rowid__ from "
         "t_PA_ItemClsV",
         "t_PA_ItemClsV");
    // A code is its (number, name) pair, whatever its type.
    once("reference code", "select FName as k1, FNumber as k2, rowid as rowid__ from t_PA_ItemRef",
         "t_PA_ItemRef");
    once("property",
         "select trim(FName, ' ') as k1, FItemClassID as k3, rowid as rowid__ from "
         "t_PA_ItemPropDesc where substr(FSQLColumnName,1,2) = 'F_'",
         "t_PA_ItemPropDesc");
    once("payroll item", "select FItemName as k1, rowid as rowid__ from t_PAItem", "t_PAItem");
    once("formula", "select FForName as k1, FClsID as k3, rowid as rowid__ from t_PAFormula",
         "t_PAFormula");
  }

  fs::path dir_;
  KeyFold fold_;
  const std::map<std::string, std::map<int64_t, RawRow>>* before_ = nullptr;
  std::map<std::pair<RowKind, std::string>, const RowOutcome*> report_;
  std::map<int, std::map<std::string, std::pair<std::string, std::string>>> source_props_,
      target_props_;
  std::vector<std::string> problems_;
};

std::string Named(const VerifyDifference& d) {
  return std::string(RowKindName(d.kind)) + " " + d.key + ": " + d.what;
}

// Verify and the report of the transfer before it tell the same of every row: a row
// that differs was reported different (or failed, or created with a warning about what
// could not be written); a missing row was skipped or failed; a row reported present
// does not differ, and one reported different differs or can have no counterpart. Rows
// are paired by their place (the report's rows are in the order verify reads them), so
// that source rows of one key are told apart.
std::vector<std::string> Disagreements(const TransferReport& report, const VerifyResult& verified) {
  std::vector<std::string> problems;
  auto reported = [&](const VerifyDifference& d) -> const RowOutcome* {
    if (d.row < report.rows.size() && report.rows[d.row].kind == d.kind &&
        report.rows[d.row].key == d.key)
      return &report.rows[d.row];
    problems.push_back("verify names a row the report does not hold at its place: " + Named(d));
    return nullptr;
  };
  std::map<size_t, std::string> differing;
  std::set<size_t> unmatched;
  for (const VerifyDifference& d : verified.differences) {
    differing.emplace(d.row, d.what);
    const RowOutcome* r = reported(d);
    bool told = r && (r->result == RowResult::kDifferent || r->result == RowResult::kFailed ||
                      (r->result == RowResult::kCreated && !r->warnings.empty()));
    if (!told)
      problems.push_back("verify finds a difference the report does not tell: " + Named(d));
  }
  for (const VerifyDifference& d : verified.missing) {
    const RowOutcome* r = reported(d);
    if (!r || (r->result != RowResult::kSkipped && r->result != RowResult::kFailed))
      problems.push_back("verify finds a row missing that the report does not skip: " + Named(d));
  }
  for (const VerifyDifference& d : verified.unmatched)
    if (reported(d)) unmatched.insert(d.row);
  for (size_t i = 0; i < report.rows.size(); ++i) {
    const RowOutcome& r = report.rows[i];
    if (r.result == RowResult::kPresent && differing.count(i))
      problems.push_back(std::string("reported present, but verify finds a difference: ") +
                         RowKindName(r.kind) + " " + r.key + ": " + differing[i]);
    if (r.result == RowResult::kDifferent && !differing.count(i) && !unmatched.count(i))
      problems.push_back(std::string("reported different, but verify finds none: ") +
                         RowKindName(r.kind) + " " + r.key);
  }
  return problems;
}

// The same seed makes the same database; the target form holds less, under other ids.
TEST(MessyDatabaseTest, SeedDecidesTheContents) {
  impexp::testing::TempFolder folder;
  const fs::path& dir = folder.path();
  auto make = [&](const char* name, uint64_t seed, bool target) {
    sample::MessyOptions o;
    o.seed = seed;
    o.target = target;
    sample::MessySummary s = sample::CreateMessyDatabase((dir / name).string(), o);
    return std::pair{s, testing::DumpPayrollDatabase((dir / name).string())};
  };
  auto [a, dump_a] = make("a.db", 4, false);
  auto [b, dump_b] = make("b.db", 4, false);
  auto [c, dump_c] = make("c.db", 5, false);
  auto [t, dump_t] = make("t.db", 4, true);
  EXPECT_EQ(dump_a, dump_b);
  EXPECT_NE(dump_a, dump_c);
  EXPECT_LT(t.employees, a.employees);
  EXPECT_LT(t.departments, a.departments);
  EXPECT_EQ(a.employees, 60);
  EXPECT_GE(a.departments, 40);
  // Depth 8 and more, NULLs and the odd texts are there.
  RawDatabase db((dir / "a.db").string());
  EXPECT_GE(std::stoi(*db.Rows("select max(FLevel) as m from t_PA_Item where FItemClassID=2")
                           .at(0)
                           .at("m")
                           .text),
            8);
  for (const char* sql : {"select count(*) as n from t_pa_Personal where FGender is null",
                          "select count(*) as n from t_pa_Department where FNote is null",
                          "select count(*) as n from t_PAItem where Fattrib is null",
                          "select count(*) as n from t_pa_TaxPamaRef where Faddition is null",
                          "select count(*) as n from t_PA_Item where FName like '%''%'",
                          "select count(*) as n from t_PA_Item where FName like '%𠀋%'"})
    EXPECT_NE(*db.Rows(sql).at(0).at("n").text, "0") << sql;
}

TEST(MessyTransferTest, EverySeedArrivesFaithfullyAndOnlyOnce) {
  const int seeds = EnvInt("IMPEXP_SOAK_SEEDS", 3);
  const int first = EnvInt("IMPEXP_SOAK_FIRST_SEED", 1);
  int passed = 0;
  const bool money_exact = MoneyIsExact(impexp::testing::TempFolder().path());
  // Money is exact at both ends of its range; should that ever break, the corpus leaves
  // those values out so that the rest is still checked, and the test fails for it.
  if (!money_exact)
    ADD_FAILURE() << "money is not exact at the ends of its range; those values are left out "
                     "of the corpus";
  for (int seed = first; seed < first + seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    impexp::testing::TempFolder folder;
    const fs::path& dir = folder.path();
    MessyTransfer t(dir, static_cast<uint64_t>(seed), money_exact);
    auto before = RawDatabase(t.Path("target.db")).Snapshot();
    TransferReport report = t.Transfer();
    std::vector<std::string> problems = t.Check(report, before);
    for (const RowOutcome& r : report.rows)
      if (r.result == RowResult::kFailed)
        problems.push_back(std::string(RowKindName(r.kind)) + " " + r.key + " failed: " + r.reason);
    for (const std::string& p : Disagreements(report, t.Verified())) problems.push_back(p);
    // Into an empty target, every row that can have a counterpart arrives as it was.
    schema::CreatePayrollDatabase(t.Path("empty.db"), false);
    t.Transfer("empty.db");
    VerifyResult clean = t.Verified("empty.db");
    for (const VerifyDifference& d : clean.differences)
      problems.push_back("after a transfer into an empty target: " + Named(d));
    for (const VerifyDifference& d : clean.missing)
      problems.push_back("after a transfer into an empty target, missing: " + Named(d));
    for (size_t i = 0; i < problems.size() && i < 25; ++i) ADD_FAILURE() << problems[i];

    // A second run finds everything in place and writes nothing.
    auto settled = RawDatabase(t.Path("target.db")).Snapshot();
    TransferReport again = t.Transfer();
    for (const RowOutcome& r : again.rows)
      EXPECT_NE(r.result, RowResult::kCreated) << RowKindName(r.kind) << " " << r.key;
    auto after = RawDatabase(t.Path("target.db")).Snapshot();
    bool unchanged = settled == after;
    EXPECT_TRUE(unchanged) << "the second run changed the target";
    if (problems.empty() && unchanged) ++passed;
    if (std::getenv("IMPEXP_SOAK_KEEP")) {  // kept: to look into a failure
      folder.Keep();
      std::cout << "seed " << seed << " kept in " << dir << "\n";
    }
  }
  RecordProperty("seeds_passed", passed);
  std::cout << "messy transfer: " << passed << " of " << seeds << " seeds passed\n";
}

}  // namespace
}  // namespace impexp::transfer
