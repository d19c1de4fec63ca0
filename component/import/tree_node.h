#pragma once
// The coded item tree steps shared by the department, bank and employee imports:
// the number path split, the extension-column assignments and the node statements
// T1 to T7 on t_PA_Item, t_PA_ItemClsV and the detail tables.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "component/import/import_frame.h"
#include "impexp/recordset.h"
#include "impexp/tovan_dictionary.h"
#include "platform/ado/connection.h"

namespace impexp::importing {

// An item number split at its last ".": the parent path is everything before it (empty
// when there is none), the last segment everything after it.
struct NumberPath {
  std::string last_segment;
  std::string parent_path;
};
NumberPath SplitNumberPath(std::string_view number);

// The comma-separated "column=value" assignments of an UPDATE for the Tab-separated
// triples (row key, column, type code) of `extend_field`; empty text for an empty list.
// Codes 3, 5, 6 and 11 write the row value bare (absent gives 0), every other code
// between apostrophes; a value that is NULL in the row is written NULL whatever its code.
// Throws com::Error for a missing element, a type code that is not
// a number, a column name that is not a plain identifier or a bare value that is not a
// number.
std::string BuildExtendSetList(std::string_view extend_field, const tovan::Dictionary& dict);

// One triple of an extension list: the row key, the column (a plain name) and the type
// code. ParseExtendList throws com::Error for a list that is not UTF-8, a missing
// element, a column that is not a plain name or a type code that is not a whole number.
struct ExtendTriple {
  std::string key;
  std::string column;
  int32_t type_code = 0;
};
std::vector<ExtendTriple> ParseExtendList(std::string_view extend_field);

// The first row's `field` converted to a whole number; nullopt when the recordset is
// closed or holds no row. Throws com::Error when the value does not convert.
std::optional<int32_t> FirstRowWhole(const std::shared_ptr<ado::Recordset>& recordset,
                                     std::string_view field);

// What differs between the three tree imports.
struct TreeVariant {
  std::string_view select_parent;  // the parent lookup's head (T2)
  std::string_view
      sep_with_parent;             // between DETAIL and NAME's opening quote in T3, under a parent
  std::string_view sep_top_level;  // the same at the top level
  std::string_view update_detail;  // the extension update's head (T7)
};

inline constexpr TreeVariant kDepartmentTree{"Select * From t_PA_Item Where FitemClassId =", ",'",
                                             ",'", "update t_pa_department set "};
inline constexpr TreeVariant kBankTree{"Select * from t_PA_Item Where FitemClassId =", ",'", " ,'",
                                       "update t_pa_bankname set "};
inline constexpr TreeVariant kEmployeeTree{"Select * FROM t_PA_Item Where FitemClassId =", " ,'",
                                           " ,'", "update t_pa_personal set "};

// The tree steps of one row (item class CLASS, number NUMBER) on the call's connection.
// Every step sends its statement at once; database and conversion errors pass on.
// The keys every tree row is read by, in this order: "FClsID" (the payroll class of the
// membership), "FItemClassID" and "FNumber" (untrimmed). A value that does not convert
// throws, failing the call.
struct TreeRowKeys {
  int32_t pay_class = 0;
  int32_t item_class = 0;
  std::string number;
};
TreeRowKeys ReadTreeRowKeys(const tovan::Dictionary& dict);

class TreeNode {
 public:
  TreeNode(ado::Connection& connection, const TreeVariant& variant, int32_t item_class,
           std::string number)
      : connection_(connection),
        variant_(variant),
        item_class_(item_class),
        number_(std::move(number)) {}

  // T1: the FItemID of the node with this number, or nullopt when it is new.
  std::optional<int32_t> FindExisting();
  // T2 then T3: looks up the parent (when the number has a non-blank parent path) and
  // inserts the node under it with the row's FDetail (a whole number), Flevel, FName,
  // FIsDelete and FIsEdit; a NULL among them is written NULL. Returns false, having
  // inserted nothing, when the parent is missing.
  bool InsertUnderParent(const tovan::Dictionary& dict);
  // T4: the FItemID of the node just inserted, 0 when it cannot be found.
  int32_t ReadBackId();
  // T5: the node's membership in payroll class `pay_class`.
  void InsertMembership(int32_t pay_class, int32_t id);
  // T6: the same membership, only when it is missing.
  void EnsureMembership(int32_t pay_class, int32_t id);
  // T7: the extension columns of the detail row (only call it for a non-empty list).
  // Before it, refuses (com::Error, invalid argument) a list that names no column, the
  // key column FItemID, or a column that t_PA_ItemPropDesc does not describe for the
  // node's item class.
  void UpdateExtension(std::string_view extend_field, const tovan::Dictionary& dict, int32_t id);

 private:
  void CheckExtendColumns(const std::vector<ExtendTriple>& triples);
  std::string MembershipInsert(int32_t pay_class, int32_t id) const;

  ado::Connection& connection_;
  const TreeVariant& variant_;
  int32_t item_class_;
  std::string number_;
};

// The end of a call whose node exists already (T1 found it as `id`): the node is left
// as it is; with `pay_class` it gains the membership it lacks (T6). Votes SetComplete.
Exit KeepExistingNode(ImportWork<bool>& w, TreeNode& node, int32_t id,
                      std::optional<int32_t> pay_class);

}  // namespace impexp::importing
