// impexp: carries one payroll class's base data from one company database into another.
// The only unit that compiles the command-line parser: the verbs describe themselves
// (cli/verb_spec.h) and this file turns the descriptions into subcommands.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <type_traits>

#include "cli/cli_support.h"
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
using impexp::cli::VerbSpec;

// An option of a verb as the parser takes it; `given` pairs are filled after parsing.
CLI::Option* AddOption(CLI::App& sub, OptionSpec& spec,
                       std::vector<std::pair<CLI::Option*, bool*>>& given) {
  CLI::Option* option = std::visit(
      [&](auto* target) -> CLI::Option* {
        if constexpr (std::is_same_v<decltype(target), bool*>)
          return sub.add_flag(spec.names, *target, spec.help);
        else
          return sub.add_option(spec.names, *target, spec.help);
      },
      spec.target);
  if (!spec.value_name.empty()) option->type_name(spec.value_name);
  if (spec.required) option->required();
  if (spec.show_default) option->capture_default_str();
  if (spec.existing_file) option->check(CLI::ExistingFile);
  if (spec.non_negative) option->check(CLI::NonNegativeNumber);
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

// Edits (insertions, deletions, substitutions, swaps of neighbours) between two names.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The verb a misspelt one most likely meant, or "" when none is close.
std::string ClosestVerb(const std::string& word, const std::vector<VerbSpec>& verbs) {
  std::string best;
  size_t best_distance = word.size() <= 4 ? 1 : 2;
  for (const VerbSpec& verb : verbs) {
    if (verb.name.starts_with(word) && word.size() >= 2) return verb.name;  // a prefix
    size_t distance = EditDistance(word, verb.name);
    if (distance <= best_distance) {
      best = verb.name;
      best_distance = distance;
    }
  }
  return best;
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
      "Every verb takes --help.");
  const VerbSpec* chosen = nullptr;
  std::vector<std::pair<CLI::Option*, bool*>> given;
  for (VerbSpec& verb : verbs) AddVerb(app, verb, chosen, given);

  if (argc > 1 && argv[1][0] != '-') {
    try {
      app.get_subcommand(argv[1]);
    } catch (const CLI::OptionNotFound&) {
      std::string guess = ClosestVerb(argv[1], verbs);
      std::cerr << "impexp: unknown verb '" << impexp::ado::RedactMessage(argv[1]) << "'"
                << (guess.empty() ? "" : "; did you mean '" + guess + "'?")
                << " (see impexp --help)\n";
      return kExitUsage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // The parser quotes what it could not place, which may be a connection string.
    std::cerr << "impexp: " << impexp::ado::RedactMessage(e.what()) << " (see impexp --help)\n";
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
