#pragma once
// A message for the page: the catalog's key and arguments of an English text the server
// or the engine wrote, so that the page shows it in its user's language.
#include <nlohmann/json.hpp>
#include <string_view>

namespace impexp::web {

// {"key": ..., "args": {...}} for a text the catalog holds, null for any other. A key
// with a variant for the page ("<key>.in_page", for a text that tells to run a command)
// is given as that variant.
nlohmann::json PageMessage(std::string_view english);

// `body` with "message" set beside its "error" (when the catalog holds it).
nlohmann::json WithMessage(nlohmann::json body);

}  // namespace impexp::web
