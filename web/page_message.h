#pragma once
// A message for the page: the catalog's key and arguments of an English text the server
// or the engine wrote, so that the page shows it in its user's language.
#include <nlohmann/json.hpp>
#include <string_view>

namespace impexp::web {

// {"key": ..., "args": {...}} for a text the catalog holds (among the keys that begin
// with `key_prefix`, when one is given), null for any other. A key
// with a variant for the page ("<key>.in_page", for a text that tells to run a command)
// is given as that variant. An argument that is itself a message (a list, kinds of rows,
// a message) is given as such an object too.
nlohmann::json PageMessage(std::string_view english, std::string_view key_prefix = "");

// The summary's groups of causes, each with "what_message" and "next_step_message" beside
// its English "what" and "next_step".
nlohmann::json WithGroupMessages(nlohmann::json groups);

// `body` with "message" set beside its "error" (when the catalog holds it).
nlohmann::json WithMessage(nlohmann::json body);

}  // namespace impexp::web
