#pragma once
// The message catalog: every message the command, the page and the Python module show
// a user, by key, in Simplified Chinese ("CHS"), Traditional Chinese ("CHT") and
// English ("EN"), from resources/messages.json (compiled in). A text names its
// arguments in braces: "parent {parent} is not in the target".
//
// The engine and the server write their messages in English, the form the command's
// reports and older clients keep; Recognise turns such a text back into its key and
// arguments, so that a face can show it in its user's language.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace impexp::transfer {

struct Message {
  std::string key;
  std::map<std::string, std::string> args;
};

// The languages every entry has, "CHS" first.
const std::vector<std::string>& MessageLanguages();

// Every key with its text in `language` (English for a language the catalog lacks).
std::map<std::string, std::string> MessageTexts(std::string_view language);

// Whether the catalog holds `key`.
bool HasMessage(std::string_view key);

// The English text's key and arguments; nullopt for a text the catalog does not hold.
// An argument named "kind" only takes a kind of row's name ("department", ...), one named
// "kinds" only their plural. When several entries fit, the one with the most fixed text
// wins.
std::optional<Message> Recognise(std::string_view english);

// The same among the entries whose key begins with `key_prefix` ("summary."), for a text
// known to be one of them.
std::optional<Message> Recognise(std::string_view english, std::string_view key_prefix);

// The message an argument's value is, by the argument's name: "kind" or "..._kind" a kind
// of row's name (an entry "kind.*"), "kinds" or "..._kinds" their plural ("kinds.*"),
// "list" a list of names as "01, 02 and 3 more" ("list.*"), "message" or "..._message"
// any message the catalog holds; nullopt for other arguments and values.
std::optional<Message> ArgumentMessage(std::string_view name, std::string_view value);

// The message in `language`, its arguments filled in; an argument that is itself a
// message (see ArgumentMessage) is shown in `language` too.
// An unknown key gives the key back.
std::string MessageText(const Message& message, std::string_view language);

// `english` in `language` when the catalog holds it, else unchanged.
std::string Localised(std::string_view english, std::string_view language);

// The language of a locale name as LANG gives it: "zh_CN.UTF-8" -> "CHS", "zh_TW",
// "zh_HK" and "zh_Hant" -> "CHT", anything else (and "") -> "EN".
std::string LanguageOfLocale(std::string_view locale);

}  // namespace impexp::transfer
