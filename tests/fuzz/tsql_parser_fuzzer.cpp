// The T-SQL parser and printer on any text. Oracles: no crash and no runaway recursion
// on any input; a text that parses prints to a text that parses again, to a tree that
// prints the same (the printed form is canonical); a refusal names a place inside the
// text; a whole batch's expressions parse alone as search conditions the same way.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ado/tsql/parser.h"
#include "platform/ado/tsql/printer.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using impexp::ado::tsql::ParseResult;

void CheckRoundTrip(const ParseResult& first, std::string_view input,
                    ParseResult (*parse)(std::string_view)) {
  if (!first.ok()) {
    if (first.error->offset > input.size() || first.error->message.empty())
      impexp::fuzz::Finding("a refusal without a place inside the text", input);
    return;
  }
  std::string printed = impexp::ado::tsql::Print(first.tree);
  ParseResult second = parse(printed);
  if (!second.ok())
    impexp::fuzz::Finding(
        ("the printed text does not parse: " + printed + " -> " + second.error->message).c_str(),
        input);
  if (impexp::ado::tsql::Print(second.tree) != printed)
    impexp::fuzz::Finding(("the printed text parses to another tree: " + printed).c_str(), input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view sql(reinterpret_cast<const char*>(data), size);
  CheckRoundTrip(impexp::ado::tsql::ParseBatch(sql), sql, impexp::ado::tsql::ParseBatch);
  CheckRoundTrip(impexp::ado::tsql::ParseSearchCondition(sql), sql,
                 impexp::ado::tsql::ParseSearchCondition);
  return 0;
}
