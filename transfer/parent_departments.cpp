/*
 * Works out which departments must come along with a class's own departments and reads their rows
 * from the source. ReadParentDepartments collects the numbers above each class department, plus
 * every department an employee links to together with those above it. It drops the numbers the
 * class already holds. It then queries the item rows and the department rows for what is left, in
 * batches, through RowsByNumber. AddParentDepartments takes the class numbers from the list's
 * "DepItem" recordset and stores both results in the list only when some number was needed.
 */
#include "transfer/parent_departments.h"

#include <set>
#include <string>
#include <vector>

#include "component/import/sql_text.h"
#include "component/import/tree_node.h"
#include "impexp/recordset.h"

namespace impexp::transfer {

namespace {

// Numbers per statement: keeps every IN list well inside what both databases take.
constexpr size_t kNumbersPerStatement = 400;

// A number and every parent path above it ("01.02.03": "01.02", "01"), into `into`.
void AddWithAncestors(const std::string& number, bool include_self, std::set<std::string>& into) {
  // The loop climbs one parent path at a time and stops once SplitNumberPath yields a blank
  // parent, that is, after the top-level number. Class numbers pass include_self as false because
  // the class already holds them.
  if (include_self && !importing::IsBlank(number)) into.insert(number);
  for (std::string path = importing::SplitNumberPath(number).parent_path; !importing::IsBlank(path);
       path = importing::SplitNumberPath(path).parent_path)
    into.insert(path);
}

// The rows of `sql_head` + "(N'a',N'b',...)" for every number, as one recordset.
std::shared_ptr<ado::Recordset> RowsByNumber(ado::Connection& source, const std::string& sql_head,
                                             const std::vector<std::string>& numbers) {
  std::vector<ado::FieldInfo> fields;
  std::vector<com::Variant> values, row;
  // The numbers are split into batches of kNumbersPerStatement, so 900 numbers run as three
  // statements of 400, 400 and 100.
  for (size_t from = 0; from < numbers.size(); from += kNumbersPerStatement) {
    std::string in;
    for (size_t i = from; i < numbers.size() && i < from + kNumbersPerStatement; ++i)
      in += (in.empty() ? "N'" : ",N'") + importing::Quoted(numbers[i]) + "'";
    auto rs = source.Execute(sql_head + "(" + in + ")");
    // Every batch uses the same sql_head, so the field list of the first batch describes all of
    // them.
    if (fields.empty()) fields = rs->Fields();
    for (int64_t r = 0; r < rs->RecordCount(); ++r) {
      rs->ReadRow(r, row);
      // Values are kept flat, row after row, which is the layout the Recordset constructor below
      // is given.
      values.insert(values.end(), row.begin(), row.end());
    }
  }
  // A number the source lacks matches no row, so it simply does not appear in the result.
  return std::make_shared<ado::Recordset>(std::move(fields), std::move(values));
}

}  // namespace

ParentDepartmentRows ReadParentDepartments(ado::Connection& source,
                                           const std::vector<std::string>& class_numbers,
                                           const References& references) {
  // held is case-folded so that a class number differing only in case still counts as held.
  std::set<std::string> held, wanted;
  for (const std::string& number : class_numbers) {
    held.insert(tovan::FoldCase(number));
    AddWithAncestors(number, false, wanted);
  }
  // A department an employee links to that the class does not hold comes with those above
  // it, so that the employee keeps its link instead of being linked as none.
  for (const auto& [id, number] : references.department_numbers)
    AddWithAncestors(number, true, wanted);
  std::vector<std::string> numbers;
  for (const std::string& number : wanted)
    if (!held.count(tovan::FoldCase(number))) numbers.push_back(number);
  // Nothing to fetch means both pointers stay null, which AddParentDepartments checks to leave the
  // list untouched.
  if (numbers.empty()) return {};
  return {
      RowsByNumber(source, "Select a.* from t_pa_item a Where a.FItemClassId = 2 And a.FNumber in ",
                   numbers),
      RowsByNumber(source,
                   "Select d.* from t_pa_Department d Inner Join t_pa_item a On "
                   "d.FitemID=a.FitemID Where a.FItemClassId = 2 And a.FNumber in ",
                   numbers)};
}

void AddParentDepartments(ado::Connection& source, const References& references,
                          tovan::Dictionary& list) {
  std::vector<std::string> class_numbers;
  // If "DepItem" is absent, is not a recordset or has no FNumber column, class_numbers stays
  // empty, and only the departments employees link to (with their ancestors) are wanted.
  if (auto items = list.GetValue("DepItem").AsObjectOf<ado::Recordset>())
    if (auto column = items->FindField("FNumber"))
      for (int64_t r = 0; r < items->RecordCount(); ++r) {
        const com::Variant& v = items->Value(r, *column);
        // Null and empty cells name no department and are skipped.
        if (!v.IsNull() && !v.IsEmpty()) class_numbers.push_back(v.ToText());
      }
  ParentDepartmentRows rows = ReadParentDepartments(source, class_numbers, references);
  if (!rows.items) return;
  list.SetValue(kParentDepartmentItems, com::Variant(com::ObjectPtr(rows.items)));
  list.SetValue(kParentDepartments, com::Variant(com::ObjectPtr(rows.details)));
}

}  // namespace impexp::transfer
