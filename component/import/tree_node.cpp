#include "component/import/tree_node.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "component/import/named_value.h"
#include "component/import/null_values.h"
#include "component/import/sql_text.h"
#include "impexp/error.h"
#include "impexp/pa_imp_exp_update.h"
#include "impexp/service_object.h"
#include "impexp/tovan_dictionary.h"
#include "platform/text/strings.h"
#include "platform/text/utf8.h"

namespace impexp::importing {

namespace {

// What the platform raises for an index past the end of an array.
constexpr int32_t kErrSubscriptOutOfRange = 9;

const char* const kSelectNode = "Select * From t_PA_Item Where FitemClassId =";

std::vector<std::string_view> SplitAtTabs(std::string_view text) {
  std::vector<std::string_view> elements;
  if (text.empty()) return elements;
  size_t start = 0;
  for (;;) {
    size_t tab = text.find('\t', start);
    elements.push_back(text.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return elements;
}

bool IsNumericTypeCode(int32_t code) { return code == 3 || code == 5 || code == 6 || code == 11; }

// Codes 7 and 135 make datetime columns; every code but these and the numeric ones
// makes a text column.
bool IsDateTypeCode(int32_t code) { return code == 7 || code == 135; }

}  // namespace

NumberPath SplitNumberPath(std::string_view number) {
  size_t dot = number.rfind('.');
  if (dot == std::string_view::npos) return {std::string(number), ""};
  return {std::string(number.substr(dot + 1)), std::string(number.substr(0, dot))};
}

std::vector<ExtendTriple> ParseExtendList(std::string_view extend_field) {
  if (!text::IsValidUtf8(extend_field))
    throw com::Error(com::kErrInvalidArgument, PaImpExpUpdate::kProgId,
                     "extension list is not valid UTF-8");
  std::vector<ExtendTriple> triples;
  if (extend_field.empty()) return triples;
  if (extend_field.back() == '\t') extend_field.remove_suffix(1);
  std::vector<std::string_view> e = SplitAtTabs(extend_field);
  for (size_t i = 0; i < e.size(); i += 3) {
    if (i + 2 >= e.size())
      throw com::Error(kErrSubscriptOutOfRange, PaImpExpUpdate::kProgId,
                       "extension list ends inside a triple: '" + std::string(e[i]) + "'");
    // The column name goes into the statement as it stands: only a plain name may.
    ExtendTriple t{std::string(e[i]), Identifier(e[i + 1]), 0};
    std::string_view code = text::TrimSpaces(e[i + 2]);
    auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), t.type_code);
    if (code.empty() || ec != std::errc() || end != code.data() + code.size())
      throw com::Error(com::kErrTypeMismatch, PaImpExpUpdate::kProgId,
                       "type code of column " + t.column +
                           " in the extension list is not a whole number: '" + std::string(code) +
                           "'");
    triples.push_back(std::move(t));
  }
  return triples;
}

std::string BuildExtendSetList(std::string_view extend_field, const tovan::Dictionary& dict) {
  std::string result;
  for (const ExtendTriple& t : ParseExtendList(extend_field)) {
    if (IsNumericTypeCode(t.type_code))
      result += t.column + "=" + BareOrNull(dict.GetValue(t.key, com::Variant(0)), t.key) + ",";
    else if (IsDateTypeCode(t.type_code))
      result += t.column + "=" + Literal(dict.GetValue(t.key)) + ",";
    else
      result += t.column + "=" + TextLiteral(dict.GetValue(t.key)) + ",";
  }
  if (!result.empty() && result.back() == ',') result.pop_back();
  return result;
}

std::optional<int32_t> FirstRowWhole(const std::shared_ptr<ado::Recordset>& recordset,
                                     std::string_view field) {
  if (!recordset || !recordset->IsOpen() || recordset->RecordCount() == 0) return std::nullopt;
  recordset->MoveFirst();
  return WholeValue(field, recordset->Field(field));
}

std::optional<int32_t> TreeNode::FindExisting() {
  return FirstRowWhole(connection_.Execute(kSelectNode + Whole(item_class_) + " AND Fnumber=N'" +
                                           Quoted(number_) + "'"),
                       "FITEMID");
}

bool TreeNode::InsertUnderParent(const tovan::Dictionary& dict) {
  // DETAIL converts before anything is sent, so a bad value writes nothing.
  const std::string detail = WholeOrNull(dict.GetValue("FDetail", com::Variant(0)), "FDetail");
  NumberPath path = SplitNumberPath(number_);
  std::string parent_id = "0";
  std::string_view sep = variant_.sep_top_level;  // the separator before NAME's quote
  if (!IsBlank(path.parent_path)) {
    std::optional<int32_t> parent =
        FirstRowWhole(connection_.Execute(std::string(variant_.select_parent) + Whole(item_class_) +
                                          " AND Fnumber=N'" + Quoted(path.parent_path) + "'"),
                      "FITEMID");
    if (!parent) return false;
    parent_id = Whole(*parent);
    sep = variant_.sep_with_parent;
  }
  connection_.Execute(
      std::string("Insert Into t_pa_item "
                  "(FItemclassID,FNumber,FParentID,Flevel,FDetail,FName,FIsDelete,FIsEdit) ") +
      " Values (" + Whole(item_class_) + ",N'" + Quoted(number_) + "'," + parent_id + "," +
      BareOrNull(dict.GetValue("Flevel", com::Variant(0)), "Flevel") + "," + detail +
      std::string(sep.substr(0, sep.size() - 1)) +
      TextLiteral(dict.GetValue("FName", com::Variant(""))) + "," +
      BareOrNull(dict.GetValue("FIsDelete", com::Variant(0)), "FIsDelete") + "," +
      BareOrNull(dict.GetValue("FIsEdit", com::Variant(0)), "FIsEdit") + " )");
  return true;
}

int32_t TreeNode::ReadBackId() {
  return FirstRowWhole(
             connection_.Execute("Select FitemID From t_PA_Item Where FItemClassID=" +
                                 Whole(item_class_) + " AND Fnumber=N'" + Quoted(number_) + "'"),
             "FITEMID")
      .value_or(0);
}

std::string TreeNode::MembershipInsert(int32_t pay_class, int32_t id) const {
  return std::string(" INSERT INTO t_PA_ItemClsV (FClsID,FItemClassID,FitemID) ") + " VALUES (" +
         Whole(pay_class) + ", " + Whole(item_class_) + " ," + Whole(id) + ")";
}

void TreeNode::InsertMembership(int32_t pay_class, int32_t id) {
  connection_.Execute(MembershipInsert(pay_class, id));
}

void TreeNode::EnsureMembership(int32_t pay_class, int32_t id) {
  connection_.Execute("IF Not Exists ( Select * From t_PA_ItemClsV Where FclsID =" +
                      Whole(pay_class) + " AND FItemClassID=" + Whole(item_class_) +
                      " AND FitemID=" + Whole(id) + ")" + MembershipInsert(pay_class, id));
}

void TreeNode::UpdateExtension(std::string_view extend_field, const tovan::Dictionary& dict,
                               int32_t id) {
  std::string set_list = BuildExtendSetList(extend_field, dict);
  if (set_list.empty())
    throw com::Error(com::kErrInvalidArgument, PaImpExpUpdate::kProgId,
                     "extension list names no column");
  CheckExtendColumns(ParseExtendList(extend_field));
  connection_.Execute(std::string(variant_.update_detail) + set_list +
                      " where FItemID=" + Whole(id));
}

// Only the property columns that the target describes for this item class may be set:
// not the row's key, not a fixed column of the detail table, not another class's column.
void TreeNode::CheckExtendColumns(const std::vector<ExtendTriple>& triples) {
  auto described = connection_.Execute(
      "Select FSQLColumnName From t_PA_ItemPropDesc Where FItemClassID=" + Whole(item_class_));
  std::vector<std::string> columns;
  if (described && described->IsOpen())
    for (int64_t row = 0; row < described->RecordCount(); ++row)
      columns.push_back(tovan::FoldCase(text::TrimSpaces(described->Value(row, 0).TextForm())));
  for (const ExtendTriple& t : triples) {
    std::string folded = tovan::FoldCase(t.column);
    if (folded == "FITEMID" || std::find(columns.begin(), columns.end(), folded) == columns.end())
      throw com::Error(com::kErrInvalidArgument, PaImpExpUpdate::kProgId,
                       "extension list names column " + t.column +
                           ", which is not a property column of item class " + Whole(item_class_) +
                           " (t_PA_ItemPropDesc)");
  }
}

TreeRowKeys ReadTreeRowKeys(const tovan::Dictionary& dict) {
  TreeRowKeys keys;
  keys.pay_class = RowWhole(dict, "FClsID", com::Variant(0));
  keys.item_class = RowWhole(dict, "FItemClassID", com::Variant(0));
  keys.number = RowText(dict, "FNumber", com::Variant(""));
  return keys;
}

Exit KeepExistingNode(ImportWork<bool>& w, TreeNode& node, int32_t id,
                      std::optional<int32_t> pay_class) {
  if (pay_class) node.EnsureMembership(*pay_class, id);
  w.set_target_id(id);
  return w.Complete(OutcomeKind::kAlreadyPresent);
}

}  // namespace impexp::importing
