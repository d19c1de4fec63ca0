#pragma once
// The verbs of the impexp command. Each Add*Verb adds its subcommand and, when the
// subcommand is chosen, sets `run` to the action that main runs after parsing.
#include <functional>

#include <CLI/CLI.hpp>

namespace impexp::cli {

using VerbRun = std::function<int()>;

void AddSqlVerb(CLI::App& app, VerbRun& run);
void AddCallVerb(CLI::App& app, VerbRun& run);
void AddExportVerb(CLI::App& app, VerbRun& run);

}  // namespace impexp::cli
