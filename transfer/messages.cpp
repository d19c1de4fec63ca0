#include "transfer/messages.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace impexp::transfer {

extern const char* const kMessageCatalogJson;

namespace {

// A text cut at its arguments: fixed pieces and argument names, in turn.
struct Piece {
  bool is_argument = false;
  std::string text;  // the fixed text, or the argument's name
};

bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }

// "{name}" with a name of lower-case letters and '_' is an argument; any other brace is
// text ("must not contain '{', '}' or ';'").
std::vector<Piece> PiecesOf(const std::string& text) {
  std::vector<Piece> pieces;
  auto add_text = [&](std::string_view s) {
    if (s.empty()) return;
    if (!pieces.empty() && !pieces.back().is_argument)
      pieces.back().text += s;
    else
      pieces.push_back({false, std::string(s)});
  };
  size_t at = 0;
  while (at < text.size()) {
    size_t open = text.find('{', at);
    if (open == std::string::npos) break;
    size_t close = open + 1;
    while (close < text.size() && IsNameChar(text[close])) ++close;
    if (close < text.size() && text[close] == '}' && close > open + 1) {
      add_text(std::string_view(text).substr(at, open - at));
      pieces.push_back({true, text.substr(open + 1, close - open - 1)});
    } else {
      add_text(std::string_view(text).substr(at, close - at));
    }
    at = close + (close < text.size() && text[close] == '}' && close > open + 1 ? 1 : 0);
  }
  add_text(std::string_view(text).substr(std::min(at, text.size())));
  return pieces;
}

struct Entry {
  std::string key;
  std::map<std::string, std::string> texts;  // by language
  std::vector<Piece> english;
  size_t fixed_length = 0;  // of the English text, without its arguments
  bool recognised = false;  // a message the server or engine writes, not a label
};

const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = [] {
    std::vector<Entry> all;
    auto catalog = nlohmann::ordered_json::parse(kMessageCatalogJson);
    for (const auto& [key, texts] : catalog.items()) {
      Entry e;
      e.key = key;
      for (const auto& [language, text] : texts.items())
        e.texts[language] = text.get<std::string>();
      e.english = PiecesOf(e.texts["EN"]);
      for (const Piece& p : e.english)
        if (!p.is_argument) e.fixed_length += p.text.size();
      // Labels (kinds, columns, outcomes) and the page's own texts are never written
      // in English by the server.
      e.recognised = true;
      for (std::string_view prefix : {"kind.", "kinds.", "list.", "column.", "outcome.", "page."})
        if (key.starts_with(prefix)) e.recognised = false;
      all.push_back(std::move(e));
    }
    return all;
  }();
  return entries;
}

const Entry* Find(std::string_view key) {
  for (const Entry& e : Entries())
    if (e.key == key) return &e;
  return nullptr;
}

bool Fits(std::string_view text, size_t at, const std::vector<Piece>& pieces, size_t i,
          std::map<std::string, std::string>& args);

// The entry among those whose key starts with `prefix` (among the recognised ones for an
// empty prefix) that fits `english`, the one with the most fixed text.
std::optional<Message> RecogniseAmong(std::string_view english, std::string_view prefix) {
  std::optional<Message> best;
  size_t best_length = 0;
  for (const Entry& e : Entries()) {
    if (prefix.empty() ? !e.recognised : !e.key.starts_with(prefix)) continue;
    if (best && e.fixed_length <= best_length) continue;
    std::map<std::string, std::string> args;
    if (!Fits(english, 0, e.english, 0, args)) continue;
    best = Message{e.key, std::move(args)};
    best_length = e.fixed_length;
  }
  return best;
}

// What an argument holds, by its name: a kind of row ("kind", "link_kind"), kinds of
// rows ("kinds", "link_kinds"), a list of names ("list") or a message ("message").
struct ArgumentType {
  std::string_view prefix;  // of the entries its value is one of
  bool required;            // whether a value must be one of them
};

std::optional<ArgumentType> TypeOf(std::string_view name) {
  auto is = [&](std::string_view type) {
    return name == type || (name.size() > type.size() && name.ends_with(type) &&
                            name[name.size() - type.size() - 1] == '_');
  };
  if (is("kind")) return ArgumentType{"kind.", true};
  if (is("kinds")) return ArgumentType{"kinds.", true};
  if (name == "list") return ArgumentType{"list.", false};
  if (is("message")) return ArgumentType{"", false};
  return std::nullopt;
}

// Whether text[at..] fits pieces[i..]; fills `args`. An argument takes the shortest
// text that lets the rest fit, trying longer ones in turn (a kind the longest first).
bool Fits(std::string_view text, size_t at, const std::vector<Piece>& pieces, size_t i,
          std::map<std::string, std::string>& args) {
  if (i == pieces.size()) return at == text.size();
  const Piece& p = pieces[i];
  if (!p.is_argument) {
    if (text.substr(at, p.text.size()) != p.text) return false;
    return Fits(text, at + p.text.size(), pieces, i + 1, args);
  }
  auto take = [&](size_t end) {
    std::string_view value = text.substr(at, end - at);
    if (auto type = TypeOf(p.text); type && type->required && !RecogniseAmong(value, type->prefix))
      return false;
    args[p.text] = std::string(value);
    return true;
  };
  if (i + 1 == pieces.size()) return take(text.size());
  const std::string& next = pieces[i + 1].text;  // pieces alternate: this is fixed text
  std::vector<size_t> ends;
  for (size_t end = text.find(next, at); end != std::string_view::npos;
       end = text.find(next, end + 1))
    ends.push_back(end);
  // A kind takes the longest name that fits: "tax item member 7" is not "tax item".
  if (auto type = TypeOf(p.text); type && type->required) std::reverse(ends.begin(), ends.end());
  for (size_t end : ends)
    if (take(end) && Fits(text, end, pieces, i + 1, args)) return true;
  return false;
}

}  // namespace

const std::vector<std::string>& MessageLanguages() {
  static const std::vector<std::string> languages = {"CHS", "CHT", "EN"};
  return languages;
}

std::map<std::string, std::string> MessageTexts(std::string_view language) {
  std::map<std::string, std::string> texts;
  for (const Entry& e : Entries()) {
    auto found = e.texts.find(std::string(language));
    texts[e.key] = found != e.texts.end() ? found->second : e.texts.at("EN");
  }
  return texts;
}

bool HasMessage(std::string_view key) { return Find(key) != nullptr; }

std::optional<Message> Recognise(std::string_view english) { return RecogniseAmong(english, ""); }

std::optional<Message> Recognise(std::string_view english, std::string_view key_prefix) {
  return RecogniseAmong(english, key_prefix);
}

std::optional<Message> ArgumentMessage(std::string_view name, std::string_view value) {
  std::optional<ArgumentType> type = TypeOf(name);
  return type ? RecogniseAmong(value, type->prefix) : std::nullopt;
}

std::string MessageText(const Message& message, std::string_view language) {
  const Entry* entry = Find(message.key);
  if (!entry) return message.key;
  auto text = entry->texts.find(std::string(language));
  if (text == entry->texts.end()) text = entry->texts.find("EN");
  std::string out;
  for (const Piece& p : PiecesOf(text->second)) {
    if (!p.is_argument) {
      out += p.text;
      continue;
    }
    auto arg = message.args.find(p.text);
    std::string value = arg == message.args.end() ? std::string() : arg->second;
    // A kind of row, a list or a message inside a message ("target database x: ...").
    if (std::optional<Message> inner = ArgumentMessage(p.text, value))
      value = MessageText(*inner, language);
    out += value;
  }
  return out;
}

std::string Localised(std::string_view english, std::string_view language) {
  if (language == "EN") return std::string(english);
  std::optional<Message> message = Recognise(english);
  return message ? MessageText(*message, language) : std::string(english);
}

std::string LanguageOfLocale(std::string_view locale) {
  if (!locale.starts_with("zh")) return "EN";
  for (std::string_view traditional : {"_TW", "_HK", "_MO", "Hant"})
    if (locale.find(traditional) != std::string_view::npos) return "CHT";
  return "CHS";
}

}  // namespace impexp::transfer
