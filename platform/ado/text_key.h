#pragma once
// Texts as the databases' text collation matches them, for callers that match many
// texts at once (a hash map instead of a comparison per pair).
#include <string>
#include <string_view>

namespace impexp::ado {

// A key of `text` under the collation that text columns compare with (letter case,
// width and kana type do not count, accents do, nor do trailing blanks): two texts
// compare equal in a column exactly when their keys are equal. ICU's sort key of the
// collator the embedded database opens. (sqlite/tsql_collation.cpp)
std::string TextMatchKey(std::string_view text);

}  // namespace impexp::ado
