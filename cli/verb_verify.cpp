// impexp verify: compares every row of a class's export with its counterpart in the
// target, by natural keys, and lists the differences.
#include <fmt/format.h>

#include <iostream>
#include <memory>

#include "cli/cli_support.h"
#include "cli/section_options.h"
#include "cli/verbs.h"
#include "impexp/verify.h"
#include "transfer/refusals.h"

namespace impexp::cli {

namespace {

struct VerifyCommand {
  std::string from, to;
  int32_t source_class = 0;
  int32_t target_class = 0;
  bool target_class_given = false;
  SectionOptions sections;
};

int RunVerify(const VerifyCommand& o) {
  transfer::RequireClassNumber(o.source_class, "--class");
  if (o.target_class_given) transfer::RequireClassNumber(o.target_class, "--to-class");
  Database from = ResolveDatabase(o.from), to = ResolveDatabase(o.to);
  int32_t target_class = o.target_class_given ? o.target_class : o.source_class;
  transfer::RequireSourceClass(from, o.source_class);
  transfer::RequirePayrollTarget(to);
  transfer::VerifyResult result =
      transfer::Verify(from.dsn, o.source_class, to.dsn, target_class, o.sections.Chosen());
  // Apart: what differs, what the target lacks, and what can have no counterpart.
  for (const auto& d : result.differences)
    fmt::print("{} {}: {}\n", transfer::RowKindName(d.kind), d.key, d.what);
  for (const auto& d : result.missing)
    fmt::print("{} {}: missing in the target\n", transfer::RowKindName(d.kind), d.key);
  for (const auto& d : result.unmatched)
    fmt::print("{} {}: no counterpart: {}\n", transfer::RowKindName(d.kind), d.key, d.what);
  auto count = [](size_t n, const char* one, const char* many) {
    return fmt::format("{} {}", n, n == 1 ? one : many);
  };
  fmt::print("verify: {} rows compared, {}, {} missing, {} without a counterpart\n",
             result.rows_compared, count(result.differences.size(), "difference", "differences"),
             result.missing.size(), count(result.unmatched.size(), "row", "rows"));
  return result.Agrees() ? kExitOk : kExitFailed;
}

}  // namespace

VerbSpec VerifyVerb() {
  auto o = std::make_shared<VerifyCommand>();
  VerbSpec verb{"verify",
                "Compare a class's rows in the source with their counterparts in the target",
                "impexp verify --from source.db --to target.db --class 1 --dep",
                std::string(kDatabaseNote) + "\n" + kClassNote +
                    "\nName the same sections as the transfer did; exit 0 only when no row differs "
                    "and none is missing (rows that can have no counterpart, such as one "
                    "skipped for a blank key, are listed apart and do not count)."};
  verb.Add("--from", &o->from, "Source database file, or a property/connection string")
      .Value("DB")
      .Required();
  verb.Add("--to", &o->to, "Target database file, or a property/connection string")
      .Value("DB")
      .Required();
  verb.Add("--class", &o->source_class, "Payroll class in the source")
      .Required()
      .Value("N")
      .ClassNumber();
  verb.Add("--to-class", &o->target_class, "Payroll class in the target (default: the same)")
      .Given(&o->target_class_given)
      .Value("N")
      .ClassNumber();
  AddSectionOptions(verb, o->sections);
  verb.run = [o] { return RunVerify(*o); };
  return verb;
}

}  // namespace impexp::cli
