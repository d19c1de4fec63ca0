/*
 * Fills a new SQLite payroll database, through SQL statements, with awkward data: quotes,
 * brackets, LIKE wildcards, CJK and supplementary characters, case and width twins, NULLs, deleted
 * rows and the ends of the numeric ranges. Generator draws every value from r_, seeded by the
 * options, and runs its steps in a fixed order, each step reading what the earlier ones stored. In
 * the target form it writes only the rows pick_ chooses, under ids 5000 higher and with property
 * columns numbered differently, while r_ makes the same draws. So a source and a target built from
 * one seed share rows that can be matched.
 */
#include "sample/messy_database.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "impexp/error.h"
#include "platform/ado/session.h"
#include "platform/text/strings.h"
#include "platform/text/utf8.h"
#include "schema/schema.h"

namespace impexp::sample {

namespace {

// Unquoted, so it reaches the column as SQL NULL rather than as text.
constexpr std::string_view kNull = "NULL";

// Pieces of text that real data holds and statements must carry unchanged.
constexpr std::array kFragments{
    "O'Brien", "[总部]",  "100%",   "a_b",    " 前导空格", "尾随空格 ", "张三",
    "𠀋𠀌𠀍",  "Café",    "CAFÉ",   "Ａｂｃ", "abc",       "naïve",     "Ｏ'Ｎｅｉｌ",
    "''",      "x]y[z",   "%_%",    "Émile",  "émile",     "欧阳 娜娜", "🙂",
    "\tTab",   "semi;co", "--dash", "漢字",   "ｶﾀｶﾅ",      "Straße",    "ΑΒΓ"};

// Names that are one name to a case- and width-insensitive comparison.
constexpr std::array kCaseTwins{std::array{"Bonus", "BONUS"}, std::array{"Ａllowance", "Allowance"},
                                std::array{"Überstunden", "überstunden"}};

// Pick needs n > 0 and gives 0 to n-1. Chance(p) is true for p draws in 100, never for 0 and
// always for 100. Each call makes exactly one draw, whatever its answer.
struct Rng {
  explicit Rng(uint64_t seed) : engine(seed) {}
  int Pick(int n) { return static_cast<int>(engine() % static_cast<uint64_t>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }
  std::mt19937_64 engine;
};

// An SQL text literal.
std::string Q(std::string_view s) { return text::QuoteDoubled(s, '\''); }

// Lengths are in UTF-16 units, as an nvarchar column counts them.
std::string Prefix(std::string_view text, size_t units) {
  return std::string(text::Utf16Prefix(text, units));
}

// A text of `length` UTF-16 units (one less when a supplementary character would not
// fit), made of fragments (CJK counts one each).
std::string FullLength(Rng& r, size_t length) {
  // Appends whole fragments until the text reaches `length` units, then cuts it back; a cut that
  // would fall inside a surrogate pair drops the pair. Length 0 gives an empty text.
  std::string text;
  while (text::Utf16Length(text) < length) text += kFragments[r.Pick(kFragments.size())];
  return Prefix(text, length);
}

// A messy text value for a column of `length` characters, as a SQL literal: NULL,
// empty, full length or a few fragments.
std::string MessyText(Rng& r, size_t length, int null_percent = 20) {
  // With the default 20, rolls 0–19 give NULL, 20–27 an empty text, 28–39 full length, and 40–99
  // one to three fragments cut to `length`.
  int roll = r.Pick(100);
  if (roll < null_percent) return std::string(kNull);
  if (roll < null_percent + 8) return Q("");
  if (roll < null_percent + 20) return Q(FullLength(r, length));
  std::string text;
  for (int i = 0, n = 1 + r.Pick(3); i < n; ++i) text += kFragments[r.Pick(kFragments.size())];
  return Q(Prefix(text, length));
}

std::string MaybeNull(Rng& r, const std::string& value, int null_percent = 20) {
  return r.Chance(null_percent) ? std::string(kNull) : value;
}

std::string MessyDate(Rng& r) {
  // One roll in six each gives NULL and the two fixed boundary dates. The rest lie in 1950–2029
  // with days 1 to 28, so every month holds them.
  switch (r.Pick(6)) {
    case 0:
      return std::string(kNull);
    case 1:
      return Q("1900-01-01");
    case 2:
      return Q("9999-12-31 23:59:59.997");
    default:
      return Q(fmt::format("{:04}-{:02}-{:02}", 1950 + r.Pick(80), 1 + r.Pick(12), 1 + r.Pick(28)));
  }
}

// Money at both ends of its range, with 4 decimals, and ordinary amounts.
std::string MessyMoney(Rng& r, bool extremes) {
  switch (r.Pick(8)) {
    case 0:
      return std::string(kNull);
    case 1:
      // 922337203685477.5807 and -922337203685477.5808 are the 64-bit integer limits scaled by
      // 10^4, the ends of a money column.
      return extremes ? "922337203685477.5807" : "99999999.9999";
    case 2:
      return extremes ? "-922337203685477.5808" : "-99999999.9999";
    case 3:
      return extremes ? "1234567890123.4567" : "12345.6789";
    case 4:
      return "0.0001";
    default:
      // Up to 99999.9999. The padding keeps four decimals, so 7 becomes .0007.
      return fmt::format("{}.{:04}", r.Pick(100000), r.Pick(10000));
  }
}

std::string MessyInt(Rng& r) {
  switch (r.Pick(6)) {
    case 0:
      return std::string(kNull);
    case 1:
      // The ends of a 32-bit int.
      return "-2147483648";
    case 2:
      return "2147483647";
    default:
      return std::to_string(r.Pick(1000));
  }
}

struct Property {
  int item_class;
  std::string name;
  int type;  // 200 text, 3 int, 6 money, 11 bit, 135 date, 5 float
  int precision;
  bool in_target;
};

// parent indexes an earlier node, so a node's parent is built, and numbered, before it.
struct Node {
  std::string number;
  int parent = -1;  // index in the same list
  int level = 1;
  bool deleted = false;
  bool in_target = false;
};

class Generator {
 public:
  // pick_ gets its own seed derived from o.seed. The target form's choices therefore repeat for a
  // seed without shifting r_'s draws.
  Generator(ado::Session& session, const MessyOptions& o)
      : session_(session), o_(o), r_(o.seed), pick_(o.seed * 7919 + 17) {}

  // The order matters. Properties add the detail tables' columns before any row names them.
  // References fill group_ids_, and the trees fill departments_ and banks_, before employees link
  // to them. Payroll items are numbered before formulas and tax rows point at them.
  MessySummary Run() {
    MakeProperties();
    MakeReferences();
    MakeTree(2, departments_, 48);
    MakeTree(81, banks_, 10);
    MakeEmployees();
    MakePayroll();
    return summary_;
  }

 private:
  // A row goes into the target form when `pick_` says so; the model's own random
  // numbers are drawn the same way in both forms.
  bool InTarget(int percent) { return o_.target && pick_.Chance(percent); }
  // Target ids are 5000 higher, so they do not take the source's ids: department 3 is 2003 in the
  // source and 7003 in the target.
  int64_t Id(int64_t n) const { return o_.target ? 5000 + n : n; }
  void Run(const std::string& sql) { session_.Execute(sql); }

  const char* DetailTable(int item_class) {
    return item_class == 2   ? "t_pa_Department"
           : item_class == 3 ? "t_pa_Personal"
                             : "t_pa_BankName";
  }

  void MakeProperties() {
    const int kTypes[] = {200, 3, 6, 11, 135, 5};
    const char* kNames[] = {"负责人", "编制[人数]", "津贴%", "是否_党员", "Date d'entrée",
                            "系数",   "𠀋备注",     "Ｃode", "工龄 ",     " 等级"};
    for (int item_class : {2, 3, 81}) {
      // Six to nine properties per class. Their types cycle through kTypes, and a text property
      // gets a precision of 10 to 39.
      for (int i = 0, n = 6 + r_.Pick(4); i < n; ++i) {
        int type = kTypes[i % 6];
        Property p{item_class, kNames[i], type, type == 200 ? 10 + r_.Pick(30) : 0, false};
        p.in_target = InTarget(60);
        properties_.push_back(p);
      }
    }
    // The source numbers its properties in order; the target holds one of its own first
    // and its part of the shared ones in reverse, so the same column name means another
    // property there.
    std::vector<int> order;
    // Only properties written to this database get a column. column_ has no entry for the rest,
    // and PropertyValues skips them.
    for (size_t i = 0; i < properties_.size(); ++i)
      if (!o_.target || properties_[i].in_target) order.push_back(static_cast<int>(i));
    if (o_.target) std::reverse(order.begin(), order.end());
    std::map<int, int> next_id = {{2, 101}, {3, 101}, {81, 101}};
    // In the target each class's own property takes F_101, so the shared ones start at F_102, the
    // last source property first.
    if (o_.target)
      for (int item_class : {2, 3, 81})
        WriteProperty(Property{item_class, "仅目标属性", 200, 20, true}, next_id[item_class]++);
    for (int i : order) {
      Property& p = properties_[i];
      column_[i] = "F_" + std::to_string(next_id[p.item_class]);
      WriteProperty(p, next_id[p.item_class]++);
    }
    // A fixed column is described too, and is not user-defined.
    Run("insert into t_PA_ItemPropDesc (FItemClassID,FPropID,FName,FSQLColumnName,FActualType,"
        "FPrecision) values (3,1,'姓名','FName',200,80)");
  }

  void WriteProperty(const Property& p, int prop_id) {
    std::string column = "F_" + std::to_string(prop_id);
    // Only name, column, type and precision follow the model. The other descriptive columns are
    // drawn from pick_, so they may differ between the forms without moving r_.
    Run(fmt::format(
        "insert into t_PA_ItemPropDesc(FItemClassID, FPropID, FName, FSQLColumnName, FDataType, "
        "FPrecision, FScale, FActualType, FActualSize, FBehavior, FBrNo, FSearch, FAction, "
        "FSaveRule, FDefaultValue, FSrcTable, FSrcField, FDisplayField, FViewMask, FFilterField, "
        "FPageName, FComCall, FName_Cht, FName_En) values({},{},{},{},{},{},{},{},{},{},{},{},{},"
        "{},{},{},{},{},{},{},{},{},{},{})",
        p.item_class, prop_id, Q(p.name), Q(column), p.type, p.precision, MaybeNull(pick_, "0"),
        p.type, MaybeNull(pick_, std::to_string(p.precision)), MessyText(pick_, 40),
        MessyText(pick_, 40), MaybeNull(pick_, "1"), MessyText(pick_, 40), MessyText(pick_, 40),
        MessyText(pick_, 40), MessyText(pick_, 40), MessyText(pick_, 40), MessyText(pick_, 40),
        MaybeNull(pick_, "0"), MaybeNull(pick_, "0"), MessyText(pick_, 40), MessyText(pick_, 40),
        MessyText(pick_, 40), MessyText(pick_, 40)));
    const char* type = p.type == 3     ? "int"
                       : p.type == 6   ? "money"
                       : p.type == 11  ? "bit"
                       : p.type == 135 ? "datetime"
                       : p.type == 5   ? "float"
                                       : nullptr;
    // The column joins the item class's detail table; a text property becomes nvarchar of its
    // precision.
    Run(fmt::format("alter table {} add {} {}", DetailTable(p.item_class), column,
                    type ? std::string(type) : fmt::format("nvarchar( {})", p.precision)));
    ++summary_.properties;
  }

  // Values of the item class's properties, in the form "column list" and "value list".
  std::pair<std::string, std::string> PropertyValues(int item_class) {
    // Both strings start with a comma, to follow a statement's fixed columns, as ",F_101,F_102"
    // with ",NULL,'abc'".
    std::string columns, values;
    for (size_t i = 0; i < properties_.size(); ++i) {
      const Property& p = properties_[i];
      if (p.item_class != item_class) continue;
      // Drawn before the column is looked up, so r_ advances alike in both forms, even for a
      // property this database lacks.
      std::string value;
      switch (p.type) {
        case 200:
          value = MessyText(r_, p.precision, 30);
          break;
        case 3:
          value = MessyInt(r_);
          break;
        case 6:
          value = MessyMoney(r_, o_.money_extremes);
          break;
        case 11:
          value = MaybeNull(r_, r_.Chance(50) ? "1" : "0", 30);
          break;
        case 135:
          value = MessyDate(r_);
          break;
        default:
          value = MaybeNull(r_, fmt::format("{}.{}", r_.Pick(1000), r_.Pick(1000)), 30);
          break;
      }
      auto it = column_.find(static_cast<int>(i));
      if (it == column_.end()) continue;  // not in this database
      columns += "," + it->second;
      values += "," + value;
    }
    return {columns, values};
  }

  void MakeReferences() {
    Run("insert into t_Pa_ItemRefType (FTypeID,FName,FUnFisplay) values (90,'员工类别',0)");
    Run("insert into t_Pa_ItemRefType (FTypeID,FName,FUnFisplay) values (101,'职务',0)");
    Run("insert into t_Pa_ItemRefType (FTypeID,FName,FUnFisplay) values (102,'学历',0)");
    // A null chance of 0 never gives NULL, but it still draws from r_.
    Run("insert into t_Pa_ItemRefType (FTypeID,FName,FUnFisplay) values (203,'O''Brien [类型]'," +
        MaybeNull(r_, "0", 0) + ")");
    Run("insert into t_Pa_ItemRefType (FTypeID,FName,FUnFisplay) values (204,'隐藏',1)");
    const char* kGroups[] = {"正式员工", "Temp", "TEMP", "实习_生", "100%外包"};
    for (int i = 0; i < 5; ++i) {
      bool target = InTarget(50);
      // Group numbers 01 to 05, a fifth of them NULL, drawn from r_ even for a group the target
      // form skips.
      std::string number = MaybeNull(r_, Q(fmt::format("0{}", i + 1)), 20);
      bool write = !o_.target || target;
      if (write) {
        Run(fmt::format(
            "insert into t_PA_ItemRef (FItemRefID,FType,FNumber,FName) values ({},90,{},{})",
            Id(i + 1), number, Q(kGroups[i])));
        ++summary_.reference_codes;
      }
      // 0 marks a group this database lacks; an employee that picks it gets 0.
      group_ids_.push_back(write ? Id(i + 1) : 0);
    }
    // The other reference codes take ids from 21 upward, past the groups' 1 to 5.
    int64_t next = 20;
    for (int type : {101, 102, 203, 204})
      for (int i = 0, n = 2 + r_.Pick(3); i < n; ++i) {
        // Drawn before the target form decides, to keep r_ in step. For example, "Café1011" names
        // the second code of type 101.
        std::string name =
            Q(fmt::format("{}{}", kFragments[r_.Pick(kFragments.size())], type * 10 + i));
        if (o_.target && !InTarget(50)) continue;
        Run(fmt::format(
            "insert into t_PA_ItemRef (FItemRefID,FType,FNumber,FName) values ({},{},{},{})",
            Id(++next), type, Q(fmt::format("{}-{}", type, i)), name));
        ++summary_.reference_codes;
      }
  }

  // A tree whose first branch is more than 8 levels deep; a few deleted leaves.
  void MakeTree(int item_class, std::vector<Node>& nodes, int count) {
    for (int i = 0; i < count; ++i) {
      Node n;
      if (i == 0) {
        // Node 0 is the root "01", and nodes 1 to 9 each hang below the one before, so node 9 sits
        // at level 10. With a count of 10, as the banks have, the whole tree is that chain.
        n.number = "01";
      } else if (i < 10) {  // the deep branch
        n.parent = i - 1;
      } else {
        // Later nodes are roots one time in five; otherwise they are children of any earlier node.
        n.parent = r_.Chance(20) ? -1 : r_.Pick(i);
      }
      if (n.parent >= 0) {
        // Node 10 under node 4 is numbered with node 4's number plus ".10".
        n.number = nodes[n.parent].number + "." + fmt::format("{:02}", i);
        n.level = nodes[n.parent].level + 1;
      } else if (i > 0) {
        // A root's number is its index, with quote, brackets and wildcards added when i % 7 == 3,
        // so node 10 becomes "10'[%_]".
        n.number = i % 7 == 3 ? fmt::format("{:02}'[%_]", i) : fmt::format("{:02}", i);
      }
      nodes.push_back(n);
    }
    // Only leaves are deleted, so that every live node's parent is exported with it.
    std::vector<bool> has_child(nodes.size());
    for (const Node& n : nodes)
      if (n.parent >= 0) has_child[n.parent] = true;
    for (size_t i = 0; i < nodes.size(); ++i) {
      Node& n = nodes[i];
      n.deleted = !has_child[i] && r_.Chance(10);
      // A node enters the target form only with its parent, so no node there lacks its parent.
      n.in_target = InTarget(40) && (n.parent < 0 || nodes[n.parent].in_target);
      bool write = !o_.target || n.in_target;
      int64_t id = Id(static_cast<int64_t>(item_class) * 1000 + static_cast<int64_t>(i));
      int64_t parent = n.parent < 0 ? 0 : Id(item_class * 1000 + n.parent);
      // The target form may name a node otherwise: an existing node keeps its own values.
      std::string name = MessyText(r_, 255, 15);
      if (o_.target && pick_.Chance(30)) name = Q("改名 " + n.number);
      // A leaf whose delete flag is NULL is neither live nor deleted: it is not exported.
      std::string is_delete = n.deleted ? "1" : MaybeNull(r_, "0", has_child[i] ? 0 : 4);
      // FLevel and FDetail (0 for a branch, 1 for a leaf) are each NULL one time in ten.
      std::string node_sql = fmt::format(
          "insert into t_PA_Item (FItemID,FItemClassID,FNumber,FParentID,FLevel,FDetail,FName,"
          "FIsDelete,FIsEdit) values ({},{},{},{},{},{},{},{},{})",
          id, item_class, Q(n.number), parent, MaybeNull(r_, std::to_string(n.level), 10),
          MaybeNull(r_, has_child[i] ? "0" : "1", 10), name, is_delete, MaybeNull(r_, "0", 15));
      auto [columns, values] = PropertyValues(item_class);
      std::string detail_sql =
          item_class == 2
              ? fmt::format("insert into t_pa_Department (FItemID,FNote{}) values ({},{}{})",
                            columns, id, MessyText(r_, 255), values)
              : fmt::format("insert into t_pa_BankName (FItemID,FLong{}) values ({},{}{})", columns,
                            id, MaybeNull(r_, std::to_string(16 + r_.Pick(3))), values);
      // Departments are shared by both classes; some only by one.
      int which = r_.Pick(10);
      // Everything above is drawn before this skip, so r_ moves the same whether or not the node
      // is written.
      if (!write) continue;
      Run(node_sql);
      Run(detail_sql);
      if (item_class == 2) {
        // which 0–5 gives class 1 only, 6–8 both classes, and 9 class 2 only. The class-1 flag
        // comes from pick_ and is NULL 5 times in 100.
        if (which != 9) Membership(1, 2, id, MaybeNull(pick_, "0", 5));
        if (which >= 6) Membership(2, 2, id, "0");
        ++summary_.departments;
      } else {
        ++summary_.banks;
      }
    }
  }

  void Membership(int cls, int item_class, int64_t id, const std::string& is_delete) {
    Run(fmt::format(
        "insert into t_PA_ItemClsV (FClsID,FItemClassID,FItemID,FIsDelete) values ({},{},{},{})",
        cls, item_class, id, is_delete));
  }

  // The id a link column holds: a node of the list (live or deleted), 0 or NULL.
  std::string LinkTo(const std::vector<Node>& nodes, int item_class) {
    // Rolls 0 and 1 give NULL and 0. The rest name any node, deleted ones included, or 0 in the
    // target form when that node is not there.
    int roll = r_.Pick(10);
    if (roll == 0) return std::string(kNull);
    if (roll == 1) return "0";
    int i = r_.Pick(static_cast<int>(nodes.size()));
    if (o_.target && !nodes[i].in_target) return "0";
    return std::to_string(Id(item_class * 1000 + i));
  }

  void MakeEmployees() {
    const char* kGenders[] = {"男", "女", "", "F"};
    for (int e = 0; e < o_.employees; ++e) {
      bool write = !o_.target || InTarget(40);
      // Employees take ids from 100000 (105000 in the target), past the trees' class * 1000 +
      // index.
      int64_t id = Id(100000 + e);
      // Every eleventh number from E0005 carries a quote and a wildcard: E0005'%, E0016'%.
      std::string number = e % 11 == 5 ? fmt::format("E{:04}'%", e) : fmt::format("E{:04}", e);
      // One name in ten is Émile or émile by parity, two names that differ only in case.
      std::string name = r_.Chance(10) ? Q(e % 2 ? "Émile" : "émile") : MessyText(r_, 255, 10);
      if (o_.target && pick_.Chance(30)) name = Q("改名 " + number);
      std::string node_sql = fmt::format(
          "insert into t_PA_Item (FItemID,FItemClassID,FNumber,FParentID,FLevel,FDetail,FName,"
          "FIsDelete,FIsEdit) values ({},3,{},0,{},{},{},{},{})",
          id, Q(number), MaybeNull(r_, "1", 10), MaybeNull(r_, "1", 10), name,
          r_.Chance(5) ? "1" : "0", MaybeNull(r_, "0", 10));
      std::string group = "0";
      // g 0–4 picks a group, 5 gives NULL and 6 gives 0.
      int g = r_.Pick(7);
      if (g == 5) group = std::string(kNull);
      if (g < 5) group = group_ids_[g] ? std::to_string(group_ids_[g]) : "0";
      auto [columns, values] = PropertyValues(3);
      std::string detail_sql = fmt::format(
          "insert into t_pa_Personal (FItemID,FGender,FBirthday,FEmail,FAddress,FPhone,FID,FDuty,"
          "FDegree,FHireDate,FLeaveDate,FEmpGroupID,FItemDepID,FBankID,FBankAccount,FNote,"
          "FPositionName,FPositionIndex{}) values ({},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},"
          "{},{}{})",
          columns, id, MaybeNull(r_, Q(kGenders[r_.Pick(4)])), MessyDate(r_), MessyText(r_, 255),
          MessyText(r_, 255), MessyText(r_, 80), MessyText(r_, 80), MessyText(r_, 255),
          MessyText(r_, 255), MessyDate(r_), MessyDate(r_), group, LinkTo(departments_, 2),
          LinkTo(banks_, 81), MessyText(r_, 80), MessyText(r_, 255), MessyText(r_, 255),
          MessyInt(r_), values);
      // Class 1 mostly, with deleted and NULL-flagged memberships; class 2 now and then.
      int roll = r_.Pick(20);
      if (!write) continue;
      Run(node_sql);
      Run(detail_sql);
      // Rolls 0–15 give a class-1 membership, deleted for 0 and NULL-flagged for 1. Rolls 12–19
      // give a class-2 one, so 12–15 give both.
      if (roll < 16) Membership(1, 3, id, roll == 0 ? "1" : roll == 1 ? "NULL" : "0");
      if (roll >= 12) Membership(2, 3, id, "0");
      ++summary_.employees;
    }
  }

  void MakePayroll() {
    std::vector<std::string> names;
    // The six case twins, then eight fragment names: fourteen items, ids 1 to 14.
    for (const auto& twin : kCaseTwins)
      for (const char* n : twin) names.push_back(n);
    for (int i = 0; i < 8; ++i)
      names.push_back(fmt::format("{}{}", kFragments[r_.Pick(kFragments.size())], i));
    std::vector<int64_t> item_ids;
    for (size_t i = 0; i < names.size(); ++i) {
      int64_t id = Id(static_cast<int64_t>(i) + 1);
      // Money appears twice among the five choices, so it is drawn two times in five.
      int type = std::array{6, 5, 200, 3, 6}[r_.Pick(5)];
      std::string size = type == 200 ? std::to_string(10 + r_.Pick(60)) : "0";
      // FEmpField names FPA<id>, the column the same item adds to t_PANewData below.
      std::string sql = fmt::format(
          "insert into t_PAItem (FItemID,FItemName,Fattrib,FSno,FCurrencyID,FEmpField,"
          "FIsPayRollData,Fweisu,FDataType,FFieldType,FFieldSize,FIsEDit) values "
          "({},{},{},{},{},'FPA{}',{},{},{},{},{},{})",
          id, Q(names[i]), MessyInt(r_), MaybeNull(r_, std::to_string(i)), MaybeNull(r_, "1"), id,
          MaybeNull(r_, "1"), MaybeNull(r_, "2"), type, r_.Chance(85) ? "1" : "0",
          type == 200 ? size : MaybeNull(r_, size), MaybeNull(r_, "0"));
      bool write = !o_.target || InTarget(40);
      // 0 marks an item this database lacks. item() turns it into the 0 that formulas, the zero
      // set and tax members then hold.
      item_ids.push_back(write ? id : 0);
      if (!write) continue;
      Run(sql);
      Run(fmt::format("alter table t_PANewData add FPA{} {}", id,
                      type == 200 ? "nvarchar( " + size + ")"
                      : type == 5 ? std::string("float")
                      : type == 3 ? std::string("int")
                                  : std::string("money")));
      ++summary_.payroll_items;
    }
    auto item = [&](int i) { return item_ids[i] ? std::to_string(item_ids[i]) : "0"; };
    for (int cls : {1, 2})
      for (int i = 0; i < 4; ++i) {
        std::string sql = fmt::format(
            "insert into t_PAFormula (FForName,FClsID,FFormula,FIsEdit) values ({},{},{},{})",
            // A formula without a name is no formula: it is reported, not written.
            r_.Chance(5) ? std::string(kNull)
                         : Q(fmt::format("{} {}", kFragments[r_.Pick(kFragments.size())], i)),
            cls, MessyText(r_, 2000), MaybeNull(r_, "0"));
        if (!o_.target || InTarget(40)) Run(sql);
      }
    std::string zero = fmt::format(
        "insert into t_PAZeroset (FClsID,FZeroItemID,FZeroLevel,FLastItemID) values (1,{},{},{})",
        r_.Chance(20) ? std::string(kNull) : item(0), MaybeNull(r_, "1"), item(3));
    if (!o_.target || InTarget(50)) Run(zero);

    for (int cls : {1, 2}) {
      // Each class has one tax table, id 1 or 2, with seven brackets; bracket 7's upper bound is
      // the largest value of its scale.
      int64_t tax_id = Id(cls);
      bool table = !o_.target || InTarget(60);
      if (table)
        Run(fmt::format(
            "insert into t_pa_TaxPama (FTaxID,FClsID,FName) values ({},{},'个税表 [2024]')", tax_id,
            cls));
      for (int degree = 1; degree <= 7; ++degree) {
        std::string sql = fmt::format(
            "insert into t_pa_TaxPamaRef (FTaxID,FDegree,Fmindeg,Fmaxdeg,FtaxRate,Faddition) "
            "values ({},{},{},{},{},{})",
            tax_id, degree, MessyMoney(r_, o_.money_extremes),
            degree == 7 ? (o_.money_extremes ? "922337203685477.5807" : "99999999.99")
                        : MessyMoney(r_, o_.money_extremes),
            MaybeNull(r_, fmt::format("{}.5", degree * 5)), MessyMoney(r_, o_.money_extremes));
        // Brackets are written only with their table.
        if (table && (!o_.target || InTarget(50))) Run(sql);
      }
      for (int t = 0; t < 2; ++t) {
        // Tax items 10, 11, 20 and 21, shifted in the target form; each gets three member rows
        // naming random payroll items.
        int64_t fid = Id(cls * 10 + t);
        bool tax_item = !o_.target || InTarget(60);
        if (tax_item)
          Run(fmt::format("insert into t_pa_TaxPaItem (FID,FClsID,FName) values ({},{},{})", fid,
                          cls, Q(t ? "免税_项目" : "应税'项目")));
        for (int m = 0; m < 3; ++m) {
          std::string sql = fmt::format(
              "insert into t_Pa_TaxPaItemRef (FID,FItemID,Fattrib) values ({},{},{})", fid,
              item(r_.Pick(static_cast<int>(item_ids.size()))), MaybeNull(r_, "1"));
          // Members are written only with their item.
          if (tax_item && (!o_.target || InTarget(50))) Run(sql);
        }
      }
      // FTaxID is 0 when the target form lacks the table. FIncomItemID and FItemID name the
      // class's tax items, 10/20 and 11/21.
      std::string init = fmt::format(
          "insert into t_pa_Taxinit (FClsID,FName,FTaxID,FIncomItemID,FTaxPeriod,FCurrencyID,"
          "FExchangeR,FItemID,Fbasic,Fotherexp) values ({},'个人所得税 %',{},{},{},{},{},{},{},{})",
          cls, table ? std::to_string(tax_id) : "0", MaybeNull(r_, std::to_string(Id(cls * 10))),
          MaybeNull(r_, "1"), MaybeNull(r_, "1"), MaybeNull(r_, "6.8312"), Id(cls * 10 + 1),
          MessyMoney(r_, o_.money_extremes), MessyMoney(r_, o_.money_extremes));
      if (!o_.target || InTarget(50)) Run(init);
    }
  }

  ado::Session& session_;
  // Held by reference, so the options must outlive the generator.
  const MessyOptions& o_;
  Rng r_;     // the model: the same draws in both forms
  Rng pick_;  // what the target form holds
  MessySummary summary_;
  std::vector<Property> properties_;
  std::map<int, std::string> column_;  // property index -> its column in this database
  std::vector<int64_t> group_ids_;
  // Indexed as their nodes' ids are built: id = class * 1000 + index.
  std::vector<Node> departments_, banks_;
};

}  // namespace

// Refuses a negative count before the file is made. It then builds the empty schema, opens it by
// its absolute path and writes every row in one transaction, committed once the generator has
// finished.
MessySummary CreateMessyDatabase(const std::string& path, const MessyOptions& options) {
  if (options.employees < 0)
    throw com::Error(com::kErrInvalidArgument, "impexp.sample", "the employee count is negative");
  schema::CreatePayrollDatabase(path, options.overwrite);
  auto session = ado::OpenSession("Driver=SQLite;Database=" +
                                  std::filesystem::absolute(path).lexically_normal().string());
  session->BeginTransaction();
  MessySummary summary = Generator(*session, options).Run();
  session->Commit();
  return summary;
}

}  // namespace impexp::sample
