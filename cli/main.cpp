// impexp: carries one payroll class's base data from one company database into another.
// The only unit that compiles the command-line parser: the verbs describe themselves
// (cli/verb_spec.h) and this file turns the descriptions into subcommands.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "cli/cli_support.h"
#include "cli/name_guess.h"
#include "cli/verbs.h"
#include "impexp/error.h"
#include "impexp/transfer_file.h"
#include "platform/ado/connection_string.h"
#include "transfer/default_services.h"
#include "transfer/messages.h"

namespace {

using impexp::cli::OptionSpec;

// The user's language by the locale (LC_ALL, LC_MESSAGES, LANG, the first one set):
// zh_CN gives Simplified Chinese, zh_TW and zh_HK Traditional, any other English.
std::string UserLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name); value && *value)
      return impexp::transfer::LanguageOfLocale(value);
  return "EN";
}

// A message for the terminal: without secrets, in the user's language when the message
// catalog holds it.
std::string UserText(std::string_view english) {
  return impexp::transfer::Localised(impexp::ado::RedactMessage(english), UserLanguage());
}

// A message whose one word the user typed, which may hold a secret, was masked already: a
// mask runs to the end of the text it is given.
std::string UserTextMasked(std::string_view english) {
  return impexp::transfer::Localised(english, UserLanguage());
}
using impexp::cli::VerbSpec;

// A value a number option cannot take; main reports it in one line of its own words.
struct BadNumber : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Checks the text of number option `spec` before the parser converts it: a whole number
// of the option's type within its bounds, or a line saying what the option wants.
template <typename Number>
CLI::Validator NumberCheck(const OptionSpec& spec) {
  std::string name = spec.names.substr(spec.names.rfind(',') + 1);
  std::string wants = spec.wants.empty() ? "a whole number" : spec.wants;
  return CLI::Validator(
      [name, wants, least = spec.least, most = spec.most](std::string& text) -> std::string {
        Number value{};
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        bool fits = error == std::errc{} && end == text.data() + text.size();
        if (fits && least) fits = static_cast<Number>(*least) <= value;
        if (fits && most) fits = value <= static_cast<Number>(*most);
        if (!fits) throw BadNumber(name + " wants " + wants + ", not '" + text + "'");
        return {};
      },
      "");
}

// An option of a verb as the parser takes it; `given` pairs are filled after parsing.
CLI::Option* AddOption(CLI::App& sub, OptionSpec& spec,
                       std::vector<std::pair<CLI::Option*, bool*>>& given) {
  CLI::Option* option = std::visit(
      [&](auto* target) -> CLI::Option* {
        using Target = std::remove_pointer_t<decltype(target)>;
        if constexpr (std::is_same_v<Target, bool>)
          return sub.add_flag(spec.names, *target, spec.help);
        else if constexpr (std::is_integral_v<Target>)
          return sub.add_option(spec.names, *target, spec.help)->check(NumberCheck<Target>(spec));
        else if constexpr (std::is_same_v<Target, std::vector<std::string>>)
          // One value per --to, so that a positional argument after it stays one.
          return sub.add_option(spec.names, *target, spec.help)
              ->expected(1)
              ->allow_extra_args(false)
              ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        else
          return sub.add_option(spec.names, *target, spec.help);
      },
      spec.target);
  if (!spec.value_name.empty()) option->type_name(spec.value_name);
  if (spec.required) option->required();
  if (spec.show_default) option->capture_default_str();
  if (spec.existing_file) option->check(CLI::ExistingFile);
  if (!spec.choices.empty()) option->check(CLI::IsMember(spec.choices));
  if (spec.given) given.emplace_back(option, spec.given);
  return option;
}

// `text` broken into lines of at most `width` columns at blanks; its own line breaks stay.
std::string Wrapped(const std::string& text, size_t width = 88) {
  std::string out, line, word;
  auto flush_word = [&] {
    if (word.empty()) return;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    word.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '\n') {
      flush_word();
      if (c == '\n') {
        out += line + "\n";
        line.clear();
      }
    } else {
      word += c;
    }
  }
  flush_word();
  return out + line;
}

void AddVerb(CLI::App& app, VerbSpec& verb, const VerbSpec*& chosen,
             std::vector<std::pair<CLI::Option*, bool*>>& given) {
  CLI::App* sub = app.add_subcommand(verb.name, verb.purpose);
  std::string footer = "\nExample:\n  " + verb.example + "\n";
  if (!verb.notes.empty()) footer += "\n" + Wrapped(verb.notes) + "\n";
  sub->footer(footer);
  for (OptionSpec& spec : verb.options) AddOption(*sub, spec, given);
  for (const OptionSpec& spec : verb.options) {
    CLI::Option* option = sub->get_option(spec.names.substr(0, spec.names.find(',')));
    for (const std::string& other : spec.needs) option->needs(sub->get_option(other));
    for (const std::string& other : spec.excludes) option->excludes(sub->get_option(other));
  }
  sub->callback([&verb, &chosen] { chosen = &verb; });
}

// A verb's long option names, as written on the command line.
std::vector<std::string> LongOptionNames(const VerbSpec& verb) {
  std::vector<std::string> names{"--help"};
  for (const OptionSpec& spec : verb.options)
    for (size_t start = 0; start < spec.names.size();) {
      size_t end = std::min(spec.names.find(',', start), spec.names.size());
      std::string name = spec.names.substr(start, end - start);
      if (name.starts_with("--")) names.push_back(name);
      start = end + 1;
    }
  return names;
}

// The first `--option` of `args` (a verb's arguments) that `verb` does not take, with
// the option it most likely meant; nullopt when every one is known.
std::optional<std::pair<std::string, std::string>> UnknownOption(
    const VerbSpec& verb, const std::vector<std::string>& args) {
  std::vector<std::string> known = LongOptionNames(verb);
  for (const std::string& arg : args) {
    if (arg == "--") break;  // what follows is values only
    if (!arg.starts_with("--")) continue;
    std::string name = arg.substr(0, arg.find('='));
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    std::vector<std::string> bare;
    for (const std::string& k : known) bare.push_back(k.substr(2));
    std::string guess = impexp::cli::ClosestName(name.substr(2), bare);
    return std::pair{name, guess.empty() ? guess : "--" + guess};
  }
  return std::nullopt;
}

std::vector<std::string> VerbNames(const std::vector<VerbSpec>& verbs) {
  std::vector<std::string> names;
  for (const VerbSpec& verb : verbs) names.push_back(verb.name);
  return names;
}

const VerbSpec* FindVerb(const std::vector<VerbSpec>& verbs, const std::string& name) {
  for (const VerbSpec& verb : verbs)
    if (verb.name == name) return &verb;
  return nullptr;
}

int RefuseUnknownVerb(const std::string& word, const std::vector<VerbSpec>& verbs) {
  std::string guess = impexp::cli::ClosestName(word, VerbNames(verbs));
  std::cerr << "impexp: "
            << UserTextMasked("unknown verb '" + impexp::ado::RedactMessage(word) + "'" +
                              (guess.empty() ? "" : "; did you mean '" + guess + "'?") +
                              " (see impexp --help)")
            << '\n';
  return impexp::cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace impexp::cli;
  std::vector<VerbSpec> verbs = AllVerbs();
  CLI::App app{"impexp: export, import and transfer the base data of a payroll class", "impexp"};
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Show the help of every verb");
  app.set_version_flag("--version", "impexp " + impexp::transfer::ImpexpVersion());
  app.footer(
      "\nExample:\n  impexp transfer --from source.db --to target.db --class 1\n\n"
      "Every verb takes --help; impexp help VERB says the same.");
  const VerbSpec* chosen = nullptr;
  std::vector<std::pair<CLI::Option*, bool*>> given;
  for (VerbSpec& verb : verbs) AddVerb(app, verb, chosen, given);

  // `impexp help VERB` is `impexp VERB --help`; `impexp help` alone is `impexp --help`.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "help") {
    args.erase(args.begin());
    if (!args.empty() && args[0] == "help") args.clear();
    if (args.size() > 1) args.resize(1);
    args.push_back("--help");
  }
  const VerbSpec* named = nullptr;
  if (!args.empty() && args[0][0] != '-') {
    named = FindVerb(verbs, args[0]);
    if (!named) return RefuseUnknownVerb(args[0], verbs);
  }
  try {
    // The parser takes its arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // A misspelt option is the cause of whatever else the parser found wrong (a
    // required option missing, an argument left over), so it is named first.
    const std::string see =
        named ? " (see impexp " + named->name + " --help)\n" : " (see impexp --help)\n";
    if (auto unknown =
            named ? UnknownOption(*named, {args.begin() + 1, args.end()}) : std::nullopt) {
      std::cerr << "impexp: "
                << UserTextMasked(
                       named->name + " has no option " +
                       impexp::ado::RedactMessage(unknown->first) +
                       (unknown->second.empty() ? "" : "; did you mean " + unknown->second + "?") +
                       " (see impexp " + named->name + " --help)")
                << '\n';
      return kExitUsage;
    }
    // The parser quotes what it could not place, which may be a connection string.
    std::cerr << "impexp: " << impexp::ado::RedactMessage(e.what()) << see;
    return kExitUsage;
  } catch (const BadNumber& e) {
    std::cerr << "impexp: " << UserText(e.what()) << '\n';
    return kExitUsage;
  }
  for (auto& [option, flag] : given) *flag = option->count() > 0;
  try {
    // The suite's services, as every verb that reaches the component needs them; no
    // rights are configured unless a verb says otherwise.
    impexp::transfer::RegisterDefaultServices();
    return chosen && chosen->run ? chosen->run() : kExitUsage;
  } catch (const UsageError& e) {
    std::cerr << "impexp: " << UserText(e.what()) << '\n';
    return kExitUsage;
  } catch (const impexp::com::Error& e) {
    std::cerr << "impexp: error: " << UserText(e.description())
              << impexp::cli::CodeSuffix(e.database_code()) << '\n';
    return kExitFailed;
  } catch (const std::exception& e) {
    std::cerr << "impexp: error: " << UserText(e.what()) << '\n';
    return kExitFailed;
  }
}
