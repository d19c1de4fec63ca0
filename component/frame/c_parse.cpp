#include "component/frame/c_parse.h"

#include "impexp/error.h"
#include "impexp/tovan_dictionary.h"
#include "platform/text/strings.h"

namespace impexp::frame {

namespace {

constexpr const char* kSource = "Quor_ZelPAImpExp.CParse";

// Splits `remaining` at the first `delimiter`: returns the piece before it and
// leaves the rest in `remaining`; without a delimiter the whole text is the token.
std::string_view TakeToken(std::string_view& remaining, char delimiter) {
  size_t at = remaining.find(delimiter);
  std::string_view token = remaining.substr(0, at);
  remaining = at == std::string_view::npos ? std::string_view() : remaining.substr(at + 1);
  return token;
}

std::string_view ReadKey(std::string_view& remaining) {
  return text::TrimSpaces(TakeToken(remaining, '='));
}

std::string_view ReadValue(std::string_view& remaining) {
  remaining = text::TrimSpaces(remaining);
  std::string_view value;
  if (!remaining.empty() && remaining.front() == '{') {
    remaining.remove_prefix(1);
    value = TakeToken(remaining, '}');
    TakeToken(remaining, ';');  // whatever stands between "}" and the next ";" is dropped
  } else {
    value = TakeToken(remaining, ';');
  }
  return text::TrimSpaces(value);
}

}  // namespace

void CParse::ParseString(std::string_view text) {
  props_string_ = std::string(text);
  values_.clear();
  std::string_view remaining = props_string_;
  for (;;) {
    std::string_view key = ReadKey(remaining);
    std::string_view value = ReadValue(remaining);
    if (key.empty()) break;
    auto [it, inserted] = values_.try_emplace(tovan::FoldCase(key), value);
    if (!inserted)
      throw com::Error(com::kErrDuplicateKey, kSource,
                       "This key is already associated with an element of this collection");
  }
}

const std::string& CParse::GetProperty(std::string_view name) const {
  auto it = values_.find(tovan::FoldCase(name));
  if (it == values_.end())
    throw com::Error(com::kErrInvalidArgument, kSource,
                     "Invalid procedure call or argument: no property " + std::string(name));
  return it->second;
}

}  // namespace impexp::frame
