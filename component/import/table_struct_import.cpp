// SaveImpTableStruct: one user-defined property description. A description of the
// same item class with the same name in the caller's language is reused; otherwise a
// new one is numbered after the highest user-defined number (skipping numbers whose
// column name is taken, among the descriptions or the detail table's columns) and its
// column is added to the item class's detail table. Returns the mapping triple for
// extension lists.
#include <set>

#include "component/frame/payroll_names.h"
#include "component/import/import_frame.h"
#include "component/import/named_value.h"
#include "component/import/null_values.h"
#include "component/import/sql_text.h"
#include "component/import/tree_node.h"
#include "impexp/error.h"
#include "platform/text/strings.h"

namespace impexp::importing {

namespace {

// The detail table that receives an item class's property columns; empty for any other
// class (the column statement then fails).
std::string_view DetailTable(int32_t item_class) {
  switch (item_class) {
    case frame::kItemClassDepartment:
      return "t_pa_department";
    case frame::kItemClassEmployee:
      return "t_pa_personal";
    case frame::kItemClassBank:
      return "t_pa_bankname";
    default:
      return "";
  }
}

std::string ColumnType(int16_t type_code, const com::Variant& precision) {
  bool text = type_code != 7 && type_code != 135 && type_code != 11 && type_code != 3 &&
              type_code != 5 && type_code != 6;
  // A text column cannot be made without its length.
  if (text && precision.IsNull())
    throw com::Error(kErrInvalidUseOfNull, PaImpExpUpdate::kProgId,
                     "FPrecision is NULL: the column of a text property needs a length");
  switch (type_code) {
    case 7:
    case 135:
      return " datetime  ";
    case 11:
      return " bit  ";
    case 3:
      return " int  ";
    case 5:
      return " float  ";
    case 6:
      return " money ";
    default:
      return " nvarchar( " + Bare(precision, "FPrecision") + ")  ";
  }
}

// How a description's name is compared in the caller's language: the column of the
// description table and the row key that hold the name, and whether case counts.
struct NameMatch {
  const char* column;
  bool ignore_case;
};

NameMatch MatchFor(std::string_view language) {
  std::string upper = text::AsciiUpper(language);
  if (upper == "EN") return {"FName_En", true};
  if (upper == "CHT") return {"FName_Cht", false};
  return {"FName", false};
}

bool SameName(const com::Variant& a, const com::Variant& b, bool ignore_case) {
  // A Null name on either side never matches.
  if (a.IsNull() || b.IsNull()) return false;
  std::string x(text::TrimSpaces(a.ToText()));
  std::string y(text::TrimSpaces(b.ToText()));
  return ignore_case ? text::EqualsIgnoringAsciiCase(x, y) : x == y;
}

std::string Trimmed(const com::Variant& value) {
  return std::string(text::TrimSpaces(value.TextForm()));
}

// The values of `field` in every row of `rs`, trimmed and in lower case.
std::set<std::string> ColumnsOf(ado::Recordset& rs, const char* field) {
  std::set<std::string> values;
  if (!rs.IsOpen() || rs.RecordCount() == 0) return values;
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
    if (!rs.Field(field).IsNull()) values.insert(text::AsciiLower(Trimmed(rs.Field(field))));
  return values;
}

// The names of the columns of `rs`, in lower case.
std::set<std::string> ColumnNamesOf(const ado::Recordset& rs) {
  std::set<std::string> names;
  for (const auto& field : rs.Fields()) names.insert(text::AsciiLower(field.name));
  return names;
}

}  // namespace

std::string PaImpExpUpdate::SaveImpTableStruct(std::string_view sDsn,
                                               const tovan::Dictionary& Dict) {
  ImportCall call(*this);
  return call.Run<std::string>(sDsn, std::string(), [&](ImportWork<std::string>& w) {
    int32_t item_class = RowWhole(Dict, "FItemClassID", com::Variant(0));
    auto described =
        w.Execute("select * from t_pa_itemPropDesc where FItemClassID=" + Whole(item_class) +
                  " and FSQLColumnName like N'F[_]%' order by fpropid");
    std::string source_column = Trimmed(Dict.GetValue("FSQLColumnName", com::Variant("")));

    int32_t prop_id = frame::kFirstUserPropId;
    if (described->IsOpen() && described->RecordCount() > 0) {
      NameMatch match = MatchFor(language());
      com::Variant wanted = Dict.GetValue(match.column, com::Variant(""));
      int32_t last_prop_id = 0;
      for (described->MoveFirst(); !described->Eof(); described->MoveNext()) {
        if (described->Position() == described->RecordCount() - 1)
          last_prop_id = WholeValue("FPropID", described->Field("FPropID"));
        if (SameName(described->Field(match.column), wanted, match.ignore_case)) {
          w.result() = source_column + "\t" + Trimmed(described->Field("FSQLColumnName")) + "\t" +
                       Trimmed(described->Field("FActualType"));
          return w.Complete(OutcomeKind::kAlreadyPresent);
        }
      }
      // Gaps in the numbering are not reused: the next number follows the highest.
      prop_id = last_prop_id + 1;
    }

    // The number's column may be taken already: named by a description out of step with
    // its number, or left in the detail table by hand or by another tool with no
    // description at all. Adding it again would fail, and every later property with it.
    std::set<std::string> taken = ColumnsOf(*described, "FSQLColumnName");
    if (std::string_view table = DetailTable(item_class); !table.empty())
      taken.merge(ColumnNamesOf(*w.Execute("select * from " + std::string(table) + " where 1=0")));
    while (taken.count(text::AsciiLower("F_" + Whole(prop_id)))) ++prop_id;
    std::string column = "F_" + Whole(prop_id);
    auto bare = [&](std::string_view key, const com::Variant& fallback) {
      return BareOrNull(Dict.GetValue(key, fallback), key);
    };
    auto quoted = [&](std::string_view key) { return TextLiteral(Dict.GetValue(key)); };
    const com::Variant absent;
    w.Execute(
        std::string("insert into t_PA_ItemPropDesc(FItemClassID, FPropID, FName, FSQLColumnName, "
                    "FDataType, FPrecision, ") +
        "FScale, FActualType, FActualSize, FBehavior, FBrNo, FSearch, FAction, FSaveRule," +
        "FDefaultValue, FSrcTable, FSrcField, FDisplayField, FViewMask, FFilterField," +
        "FPageName , FComCall, FName_Cht, FName_En) " + " values(" + Whole(item_class) + "," +
        Whole(prop_id) + "," + TextLiteral(Dict.GetValue("FName", com::Variant(" "))) + ",N'" +
        column + "'," + bare("FDataType", com::Variant(200)) + "," +
        bare("FPrecision", com::Variant(80)) + "," + bare("FScale", com::Variant(0)) + "," +
        bare("FActualType", absent) + "," + bare("FActualSize", absent) + "," +
        quoted("FBehavior") + "," + quoted("FBrNo") + "," + bare("FSearch", com::Variant(0)) + "," +
        quoted("FAction") + "," + quoted("FSaveRule") + "," + quoted("FDefaultValue") + "," +
        quoted("FSrcTable") + "," + quoted("FSrcField") + "," + quoted("FDisplayField") + "," +
        bare("FViewMask", absent) + "," + bare("FFilterField", absent) + "," + quoted("FPageName") +
        "," + quoted("FComCall") + "," + quoted("FName_Cht") + "," + quoted("FName_En") + ")");

    // A NULL type makes a text column, as an absent one does, and says so in the triple.
    com::Variant type_code =
        tovan::Nz(Dict.GetValue("FActualType", com::Variant(200)), com::Variant(200));
    w.Execute("alter table " + std::string(DetailTable(item_class)) + " add " + column +
              ColumnType(SmallWholeValue("FActualType", type_code),
                         Dict.GetValue("FPrecision", com::Variant(80))));
    w.result() = source_column + "\t" + column + "\t" + type_code.TextForm();
    return w.Complete(OutcomeKind::kWritten);
  });
}

}  // namespace impexp::importing
