/*
 * Groups a transfer report's skipped, failed and warned rows into lines a user reads, each with a
 * count, a cause and often a next step. GroupOutcomes reads each row's reason or warning back into
 * a Cause by matching the exact phrasings that ParentMissingReason, ParentNotWrittenReason and
 * LinkedAsNoneWarning build, so builders and readers must change together. Rows that share an
 * outcome, kind, cause and detail fall into one group, which gathers the numbers or names
 * involved. Describe then words each group from the run's settings, and the result lists failed
 * groups first, then skipped, then warnings.
 */
#include "transfer/outcome_groups.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

namespace impexp::transfer {

namespace {

constexpr std::string_view kParentPrefix = "parent ";
constexpr std::string_view kNotInTarget = " is not in the target";
// Begins with the words of kNotInTarget; warnings are matched on this longer tail, reasons on the
// shorter one.
constexpr std::string_view kLinkedAsNone = " is not in the target; linked as none";
constexpr std::string_view kStatementStart = " (statement: ";
constexpr size_t kFactsNamed = 3;  // facts named in a line before "and N more"

// What caused a row's outcome or a warning, as far as it groups rows.
enum class Cause {
  kParentMissing,     // fact: the parent's number
  kParentNotWritten,  // fact: the parent's number
  kLinkMissing,       // fact: the number or name linked to; `detail` the kind linked to
  kOther,             // `detail` the reason or warning itself
};

struct Reading {
  Cause cause = Cause::kOther;
  std::string detail, fact;
};

// The row kind whose name starts `text` followed by a blank, longest name first (so that
// "tax item member" wins over "tax item").
std::optional<RowKind> KindAtStart(std::string_view text) {
  std::optional<RowKind> found;
  size_t longest = 0;
  // Every kind is tried and the longest match kept; the blank after the name is required, so text
  // that is only a kind's name, or runs the name into a longer word, gives nullopt.
  for (int k = 0; k < kRowKindCount; ++k) {
    std::string_view name = RowKindName(static_cast<RowKind>(k));
    if (name.size() > longest && text.size() > name.size() && text.starts_with(name) &&
        text[name.size()] == ' ') {
      found = static_cast<RowKind>(k);
      longest = name.size();
    }
  }
  return found;
}

Reading ReadReason(const std::string& reason) {
  std::string_view text = reason;
  // Example: "parent 0102 is not in the target" gives kParentMissing with fact "0102"; "parent
  // 0102 was skipped" gives kParentNotWritten with the same fact.
  if (text.starts_with(kParentPrefix)) {
    std::string_view rest = text.substr(kParentPrefix.size());
    if (rest.ends_with(kNotInTarget))
      return {Cause::kParentMissing,
              {},
              std::string(rest.substr(0, rest.size() - kNotInTarget.size()))};
    // Only these two tails are read; a parent reason ending in any other word falls through to
    // kOther.
    for (std::string_view tail : {" was skipped", " was failed"})
      if (rest.ends_with(tail))
        return {
            Cause::kParentNotWritten, {}, std::string(rest.substr(0, rest.size() - tail.size()))};
  }
  // Other reasons group by their words with any statement text cut off, so failures differing only
  // in the statement shown fall together.
  return {Cause::kOther, WithoutStatement(reason), {}};
}

Reading ReadWarning(const std::string& warning) {
  std::string_view text = warning;
  if (text.ends_with(kLinkedAsNone))
    if (std::optional<RowKind> kind = KindAtStart(text)) {
      std::string_view name = RowKindName(*kind);
      // Example: for a kind named "bank", "bank 007 is not in the target; linked as none" gives
      // fact "007": the cut starts past the name and its blank and stops before the tail.
      std::string_view fact =
          text.substr(name.size() + 1, text.size() - name.size() - 1 - kLinkedAsNone.size());
      return {Cause::kLinkMissing, std::string(name), std::string(fact)};
    }
  return {Cause::kOther, warning, {}};
}

std::string Plural(std::string_view noun) {
  // "category" becomes "categories" and "bank" becomes "banks"; no other irregular plural is
  // handled.
  if (noun.ends_with("y")) return std::string(noun.substr(0, noun.size() - 1)) + "ies";
  return std::string(noun) + "s";
}

std::string Counted(int64_t count, std::string_view noun) {
  return fmt::format("{} {}", count, count == 1 ? std::string(noun) : Plural(noun));
}

// "01", "01 and 02", "01, 02, 05 and 4 more".
std::string Listed(const std::vector<std::string>& facts) {
  // Example: five facts give "01, 02, 05 and 2 more"; two give "01 and 02"; one is returned alone.
  size_t named = std::min(facts.size(), kFactsNamed);
  std::vector<std::string> shown(facts.begin(), facts.begin() + static_cast<long>(named));
  if (facts.size() > named) {
    return fmt::format("{} and {} more", fmt::join(shown, ", "), facts.size() - named);
  }
  if (shown.size() == 1) return shown.front();
  std::string last = shown.back();
  shown.pop_back();
  return fmt::format("{} and {}", fmt::join(shown, ", "), last);
}

bool HasSection(const RunDescription& run, std::string_view key) {
  return std::find(run.sections.begin(), run.sections.end(), key) != run.sections.end();
}

// How a missing department can be brought, after `is`/`are`: where it is not, and what
// to do.
std::pair<std::string, std::string> MissingDepartment(const RunDescription& run, bool one) {
  std::string it = one ? "it" : "them";
  // With parents carried, a department was sought in both databases; for an import only the file
  // was read; otherwise it lay outside the source class.
  if (run.with_parents)
    return {"in neither the source nor the target", "add " + it + " to the target first"};
  if (run.verb == "import")
    return {"not in the transfer file",
            "export the class again with --with-parents to bring " + it};
  return {fmt::format("not part of class {} in the source", run.source_class),
          "add --with-parents to bring " + it};
}

// A skipped row's next step, for the reasons that have an obvious one.
std::string OtherNextStep(const std::string& reason) {
  if (reason == "blank number") return "give them a number in the source";
  if (reason == "blank name") return "give them a name in the source";
  return {};
}

void Describe(OutcomeGroup& group, Cause cause, const std::string& detail,
              const RunDescription& run) {
  // `one` counts distinct facts (parents) while group.count counts rows: three rows under parent
  // 01 read "3 ... skipped: the ... above them, 01, is ...".
  const bool one = group.facts.size() == 1;
  const std::string is = one ? "is" : "are";
  const std::string kind = RowKindName(group.kind);
  const std::string head =
      fmt::format("{} {}", Counted(group.count, kind), GroupOutcomeName(group.outcome));
  switch (cause) {
    case Cause::kParentMissing: {
      // The rows counted here include those below a row skipped for the same reason.
      std::string above = fmt::format("{} above {}, {},", one ? kind : Plural(kind),
                                      group.count == 1 ? "it" : "them", Listed(group.facts));
      // Departments get advice from the run's settings; every other kind is told to add the parent
      // to the target first.
      if (group.kind == RowKind::kDepartment) {
        auto [where, next] = MissingDepartment(run, one);
        group.what = fmt::format("{}: the {} {} {}", head, above, is, where);
        group.next_step = next;
      } else {
        group.what = fmt::format("{}: the {} {} not in the target", head, above, is);
        group.next_step = fmt::format("add {} to the target first", one ? "it" : "them");
      }
      return;
    }
    case Cause::kParentNotWritten:
      group.what = fmt::format("{}: the {} above {}, {}, {} not written either", head,
                               one ? kind : Plural(kind), group.count == 1 ? "it" : "them",
                               Listed(group.facts), one ? "was" : "were");
      group.next_step = fmt::format("the line about {} says why", one ? "it" : "them");
      return;
    case Cause::kLinkMissing: {
      // With kind K, detail D and one fact F over two rows this reads "2 Ks linked to no D: D F
      // is", and the branches below finish the sentence.
      group.what = fmt::format("{} linked to no {}: {} {} {}", Counted(group.count, kind), detail,
                               one ? detail : Plural(detail), Listed(group.facts), is);
      std::string it = one ? "it" : "them";
      if (detail == RowKindName(RowKind::kDepartment)) {
        auto [where, next] = MissingDepartment(run, one);
        group.what += " " + where;
        group.next_step = next;
      } else if (detail == RowKindName(RowKind::kBank) && !HasSection(run, "Bank")) {
        group.what += " not in the target";
        group.next_step = "carry the banks too (--bank) to bring " + it;
      } else {
        group.what += " not in the target";
        group.next_step = "add " + it + " to the target first";
      }
      return;
    }
    case Cause::kOther:
      // Warnings count each warning but each row once: one row carrying the same warning twice
      // reads "2 warnings on 1 ...".
      if (group.outcome == GroupOutcome::kWarning) {
        group.what = fmt::format("{} on {}: {}", Counted(group.count, "warning"),
                                 Counted(static_cast<int64_t>(group.rows.size()), kind), detail);
      } else {
        group.what = fmt::format("{}: {}", head, detail);
        // Failed groups point to the report; skipped ones get advice only for a blank number or
        // name, and none otherwise.
        group.next_step = group.outcome == GroupOutcome::kFailed ? "the report lists every row"
                                                                 : OtherNextStep(detail);
      }
      return;
  }
}

}  // namespace

std::string ParentMissingReason(const std::string& parent) {
  return std::string(kParentPrefix) + parent + std::string(kNotInTarget);
}

std::string ParentNotWrittenReason(const std::string& parent, RowResult parent_result) {
  // The text must end in one of the tails ReadReason looks for, or these rows group as kOther.
  return std::string(kParentPrefix) + parent + " was " + RowResultName(parent_result);
}

std::string LinkedAsNoneWarning(RowKind points_at, const std::string& number_or_name) {
  return std::string(RowKindName(points_at)) + " " + number_or_name + std::string(kLinkedAsNone);
}

std::string WithoutStatement(const std::string& message) {
  size_t at = message.find(kStatementStart);
  return at == std::string::npos ? message : message.substr(0, at);
}

const char* GroupOutcomeName(GroupOutcome outcome) {
  switch (outcome) {
    case GroupOutcome::kSkipped:
      return "skipped";
    case GroupOutcome::kFailed:
      return "failed";
    case GroupOutcome::kWarning:
      return "warning";
  }
  return "?";
}

std::string OutcomeGroup::Line() const {
  // A group with no next step shows only its `what`; otherwise the two are joined by an em dash.
  return next_step.empty() ? what : what + " \u2014 " + next_step;
}

std::vector<OutcomeGroup> GroupOutcomes(const TransferReport& report) {
  // A group is one outcome, one kind of row and one cause; the facts it names are
  // gathered inside it.
  using Key = std::tuple<GroupOutcome, RowKind, Cause, std::string>;
  // `causes` runs parallel to `groups`: causes[g] is what Describe words group g from.
  std::map<Key, size_t> index;
  std::vector<OutcomeGroup> groups;
  std::vector<std::pair<Cause, std::string>> causes;
  // Tree rows not written -> their group, so that a row skipped because the row above it
  // was skipped counts with the cause of that one.
  std::map<std::pair<RowKind, std::string>, size_t> unwritten;
  auto add = [&](GroupOutcome outcome, RowKind kind, const Reading& reading, size_t row) -> size_t {
    // A row skipped under an unwritten parent joins that parent's group when outcomes match,
    // adding a row but no fact; this needs the parent earlier in the report, since `unwritten`
    // fills as rows are read.
    if (reading.cause == Cause::kParentNotWritten) {
      auto above = unwritten.find({kind, reading.fact});
      if (above != unwritten.end() && groups[above->second].outcome == outcome) {
        OutcomeGroup& group = groups[above->second];
        ++group.count;
        group.rows.push_back(row);
        return above->second;
      }
    }
    auto [it, fresh] =
        index.try_emplace(Key{outcome, kind, reading.cause, reading.detail}, groups.size());
    if (fresh) {
      OutcomeGroup group;
      group.outcome = outcome;
      group.kind = kind;
      groups.push_back(std::move(group));
      causes.emplace_back(reading.cause, reading.detail);
    }
    OutcomeGroup& group = groups[it->second];
    ++group.count;
    // A row already last in the list is not added again, so repeated warnings of one row in a row
    // list it once.
    if (group.rows.empty() || group.rows.back() != row) group.rows.push_back(row);
    if (!reading.fact.empty() &&
        std::find(group.facts.begin(), group.facts.end(), reading.fact) == group.facts.end())
      group.facts.push_back(reading.fact);
    return it->second;
  };
  for (size_t i = 0; i < report.rows.size(); ++i) {
    const RowOutcome& row = report.rows[i];
    if (row.result == RowResult::kSkipped || row.result == RowResult::kFailed) {
      Reading reading = ReadReason(row.reason);
      // A database failure groups by its code as well as its words.
      if (row.result == RowResult::kFailed && !row.database_code.Text().empty())
        reading.detail += " [" + row.database_code.Text() + "]";
      size_t group =
          add(row.result == RowResult::kFailed ? GroupOutcome::kFailed : GroupOutcome::kSkipped,
              row.kind, reading, i);
      // Registered whether or not the row joined a parent's group, so a chain of rows below one
      // missing parent all count with that first cause; emplace keeps the first group for a
      // repeated key.
      unwritten.emplace(std::pair{row.kind, row.key}, group);
    }
    for (const std::string& warning : row.warnings)
      add(GroupOutcome::kWarning, row.kind, ReadWarning(warning), i);
  }
  // Describe runs only after every row is in, since its wording depends on the final count and
  // facts.
  for (size_t g = 0; g < groups.size(); ++g)
    Describe(groups[g], causes[g].first, causes[g].second, report.run);
  std::vector<size_t> order(groups.size());
  for (size_t g = 0; g < order.size(); ++g) order[g] = g;
  auto rank = [](GroupOutcome o) {
    return o == GroupOutcome::kFailed ? 0 : o == GroupOutcome::kSkipped ? 1 : 2;
  };
  // stable_sort keeps groups of one rank in the order their first row appeared.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return rank(groups[a].outcome) < rank(groups[b].outcome);
  });
  std::vector<OutcomeGroup> sorted;
  sorted.reserve(groups.size());
  for (size_t g : order) sorted.push_back(std::move(groups[g]));
  return sorted;
}

}  // namespace impexp::transfer
