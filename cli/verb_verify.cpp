// impexp verify: compares every row of a class's export with its counterpart in the
// target, by natural keys, and lists the differences.
#include <fmt/format.h>

#include <iostream>
#include <memory>

#include "cli/cli_support.h"
#include "cli/verbs.h"
#include "transfer/verify.h"

namespace impexp::cli {

namespace {

struct VerifyCommand {
  std::string from, to;
  int32_t source_class = 0;
  int32_t target_class = -1;
};

int RunVerify(const VerifyCommand& o) {
  Database from = ResolveDatabase(o.from), to = ResolveDatabase(o.to);
  int32_t target_class = o.target_class < 0 ? o.source_class : o.target_class;
  transfer::VerifyResult result = transfer::Verify(from.dsn, o.source_class, to.dsn, target_class);
  for (const auto& d : result.differences)
    std::cout << fmt::format("{} {}: {}\n", transfer::RowKindName(d.kind), d.key, d.what);
  std::cout << fmt::format("verify: {} rows compared, {} difference{}\n", result.rows_compared,
                           result.differences.size(), result.differences.size() == 1 ? "" : "s");
  return result.differences.empty() ? kExitOk : kExitFailed;
}

}  // namespace

void AddVerifyVerb(CLI::App& app, VerbRun& run) {
  auto o = std::make_shared<VerifyCommand>();
  CLI::App* sub = app.add_subcommand(
      "verify", "Compare a class's rows in the source with their counterparts in the target");
  sub->add_option("--from", o->from, "Source database file, or a property/connection string")
      ->required();
  sub->add_option("--to", o->to, "Target database file, or a property/connection string")
      ->required();
  sub->add_option("--class", o->source_class, "Payroll class in the source")->required();
  sub->add_option("--to-class", o->target_class, "Payroll class in the target (default: the same)");
  sub->callback([o, &run] { run = [o] { return RunVerify(*o); }; });
}

}  // namespace impexp::cli
