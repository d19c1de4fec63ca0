/*
 * Decides which columns of an export's recordsets the import knows. A recordset's key names the
 * table it is read from, and that table's schema columns are known. Every property column named in
 * ItemPropDesc is known for any recordset. The constructor gathers those property names once, and
 * Warnings compares each field of a recordset against both sets, all folded to upper case.
 */
#include "transfer/known_columns.h"

#include <utility>

#include "platform/text/strings.h"
#include "schema/schema.h"

namespace impexp::transfer {

namespace {

// The payroll table each recordset of an export is read from (its statement selects all
// of the table's columns).
std::string_view TableOf(std::string_view key) {
  // Several keys share one table (DepItem, EmpItem and BankItem all read t_PA_Item); keys match
  // case-sensitively, unlike column names.
  static constexpr std::pair<std::string_view, std::string_view> kTables[] = {
      {"ItemPropDesc", "t_PA_ItemPropDesc"}, {"DepItem", "t_PA_Item"},
      {"EmpItem", "t_PA_Item"},              {"BankItem", "t_PA_Item"},
      {"Dep", "t_pa_Department"},            {"Emp", "t_pa_Personal"},
      {"Bank", "t_pa_BankName"},             {"PaItem", "t_PAItem"},
      {"Formula", "t_PAFormula"},            {"Zero", "t_PAZeroset"},
      {"TaxInit", "t_pa_Taxinit"},           {"TaxPama", "t_pa_TaxPama"},
      {"TaxPamaRef", "t_pa_TaxPamaRef"},     {"TaxPaItem", "t_pa_TaxPaItem"},
      {"TaxPaItemRef", "t_Pa_TaxPaItemRef"}, {"ItemRef", "t_PA_ItemRef"},
      {"ItemRefType", "t_Pa_ItemRefType"},
  };
  for (const auto& [list_key, table] : kTables)
    if (list_key == key) return table;
  return {};
}

}  // namespace

KnownColumns::KnownColumns(const tovan::Dictionary& list) {
  if (!list.Exists("ItemPropDesc")) return;
  auto descriptions = list.GetValue("ItemPropDesc").AsObjectOf<ado::Recordset>();
  auto column = descriptions ? descriptions->FindField("FSQLColumnName") : std::nullopt;
  if (!column) return;
  for (int64_t r = 0; r < descriptions->RecordCount(); ++r) {
    com::Variant name = descriptions->Value(r, *column);
    // Names are trimmed of blanks and folded, so " fcode " and "FCODE" count as one; null and
    // empty values add nothing.
    if (!name.IsNull() && !name.IsEmpty())
      properties_.insert(text::AsciiUpper(text::TrimBlanks(name.TextForm())));
  }
}

std::vector<std::string> KnownColumns::Warnings(std::string_view key,
                                                const ado::Recordset& rs) const {
  std::vector<std::string> warnings;
  std::string_view table = TableOf(key);
  // A key of no listed table gives no warnings, however many columns its recordset has.
  if (table.empty()) return warnings;
  std::unordered_set<std::string> known;
  for (const std::string& name : schema::PayrollTableColumns(table))
    known.insert(text::AsciiUpper(name));
  for (const ado::FieldInfo& field : rs.Fields()) {
    std::string folded = text::AsciiUpper(field.name);
    // A column passes if either set holds it, so a property column named in ItemPropDesc passes in
    // any recordset.
    if (known.count(folded) || properties_.count(folded)) continue;
    warnings.push_back("the file's column \"" + field.name + "\" of \"" + std::string(key) +
                       "\" is not one this program knows: its value was not written");
  }
  return warnings;
}

}  // namespace impexp::transfer
