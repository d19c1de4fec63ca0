#pragma once
// The verbs of the impexp command. Each Add*Verb adds its subcommand and, when the
// subcommand is chosen, sets `run` to the action that main runs after parsing.
#include <CLI/CLI.hpp>
#include <functional>

#include "cli/cli_support.h"
#include "transfer/import_plan.h"

namespace impexp::cli {

using VerbRun = std::function<int()>;

void AddSqlVerb(CLI::App& app, VerbRun& run);
void AddCallVerb(CLI::App& app, VerbRun& run);
void AddCheckVerb(CLI::App& app, VerbRun& run);
void AddRightsVerb(CLI::App& app, VerbRun& run);
void AddExportVerb(CLI::App& app, VerbRun& run);
void AddImportVerb(CLI::App& app, VerbRun& run);
void AddInitVerb(CLI::App& app, VerbRun& run);
void AddSampleVerb(CLI::App& app, VerbRun& run);
void AddTransferVerb(CLI::App& app, VerbRun& run);
void AddVerifyVerb(CLI::App& app, VerbRun& run);

// Sends an import plan to `to` and prints the summary; shared by transfer and import.
int RunPlan(const transfer::ImportPlan& plan, const Database& to, bool dry_run, bool per_call,
            bool quiet, const std::string& report_path);
// The options every importing verb takes.
void AddImportOptions(CLI::App* sub, std::string& to, int32_t& target_class, bool& dry_run,
                      bool& per_call, std::string& report, bool& quiet);

}  // namespace impexp::cli
