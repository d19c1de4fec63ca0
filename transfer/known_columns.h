#pragma once
// The columns a transfer file's recordsets may hold: those of the payroll table each
// recordset is read from, and the user-defined property columns its ItemPropDesc
// describes. Any other column (a misspelt or renamed one) is not written by the import,
// so each row that carries it is warned about. Internal to transfer/.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "impexp/recordset.h"
#include "impexp/tovan_dictionary.h"

namespace impexp::transfer {

class KnownColumns {
 public:
  // The property columns are read from `list`'s ItemPropDesc, when it has one.
  explicit KnownColumns(const tovan::Dictionary& list);

  // One warning per column of recordset `key` that is not known ("" keys and recordsets
  // of no payroll table give none).
  std::vector<std::string> Warnings(std::string_view key, const ado::Recordset& rs) const;

 private:
  std::unordered_set<std::string> properties_;  // folded to upper case
};

}  // namespace impexp::transfer
