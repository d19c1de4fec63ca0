/*
 * Runs one import plan into several target databases and keeps one outcome per target.
 * ResolveTargets gathers the names, and RequireDistinctTargets refuses a database named twice.
 * RunRollout hands each index to ForEachConcurrently, which runs RunTarget on a small pool of
 * threads. Each outcome lands in its own slot of a vector sized up front. RunTarget turns
 * exceptions into refusals, so one target failing leaves the others running. TargetReportPaths
 * derives one report file per target from a single given path.
 */
#include "transfer/rollout.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "platform/ado/connection_string.h"
#include "platform/text/strings.h"
#include "transfer/refusals.h"
#include "transfer/target_access.h"

namespace impexp::transfer {

namespace {

namespace fs = std::filesystem;

// One target's turn: the checks before writing, then the rows.
TargetOutcome RunTarget(const ImportPlan& plan, const Database& target, size_t index,
                        const RolloutOptions& options) {
  TargetOutcome outcome;
  auto started = std::chrono::steady_clock::now();
  try {
    // The checks run in order before any row is written: distinct from the source, a payroll
    // database, then writable. Waiting for a lock reports this target's index through
    // options.waiting.
    if (options.source) RequireDistinctDatabases(*options.source, target);
    RequirePayrollTarget(target);
    const int wait = options.transfer.lock_wait_seconds;
    RequireWritableTarget(target, wait, [&] {
      if (options.waiting) options.waiting(index);
    });
    TransferOptions transfer = options.transfer;
    transfer.target_name = target.display;
    // The progress callback is wrapped so that the caller learns which target each update belongs
    // to.
    if (options.progress)
      transfer.progress = [&](const TransferProgress& p) { options.progress(index, p); };
    outcome.report = RunImport(plan, target.dsn, transfer);
    // The shared run description is copied, and then its target is replaced with this target's
    // display name.
    outcome.report.run = options.run;
    outcome.report.run.target = target.display;
    outcome.state = TargetOutcome::State::kRan;
  } catch (const com::Error& e) {
    outcome.state = TargetOutcome::State::kRefused;
    outcome.refusal = e.description();
    // Only a com::Error carries a database code, and other exceptions leave it at its default.
    outcome.code = e.database_code();
  } catch (const std::exception& e) {
    outcome.state = TargetOutcome::State::kRefused;
    outcome.refusal = e.what();
  }
  // Elapsed seconds are recorded for refused targets too, timed from before the first check.
  outcome.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return outcome;
}

// A name for files: what a file system takes in any folder, never empty.
std::string FileNamePart(std::string name) {
  // Each path separator, wildcard, quote, pipe, space or control character becomes '_', so
  // "north/2 db" becomes "north_2_db".
  for (char& c : name)
    if (std::string_view("/\\:*?\"<>| ").find(c) != std::string_view::npos ||
        static_cast<unsigned char>(c) < 0x20)
      c = '_';
  return name.empty() ? "target" : name;
}

// The name a target's report is named after: its file's name without the extension, or
// the database a connection string names.
std::string TargetName(const Database& target) {
  // Database is tried first, then Initial Catalog, then Data Source for an embedded file. Failing
  // all three, the display name is used.
  auto pairs = ado::ParseConnectionString(target.connect_string);
  std::optional<std::string> name = ado::FindConnectionValue(pairs, "Database");
  if (!name) name = ado::FindConnectionValue(pairs, "Initial Catalog");
  if (!name && ado::IsEmbeddedConnectionString(target.connect_string))
    name = ado::FindConnectionValue(pairs, "Data Source");
  if (!name) return FileNamePart(target.display);
  if (ado::IsEmbeddedConnectionString(target.connect_string))
    return FileNamePart(fs::path(*name).stem().string());
  return FileNamePart(*name);
}

}  // namespace

int RolloutThreads(int jobs, size_t targets) {
  // jobs of zero or less means one thread per hardware thread, and at least one when the count is
  // unknown.
  if (jobs <= 0) jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Never more threads than targets: jobs 8 with 3 targets gives 3 threads, and zero targets still
  // gives 1.
  return static_cast<int>(std::clamp<size_t>(static_cast<size_t>(jobs), 1, std::max<size_t>(1, targets)));
}

void ForEachConcurrently(size_t count, int threads, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  auto take_turns = [&] {
    // next++ is an atomic fetch-add, so each index is taken exactly once. With 5 items and 2
    // threads, the indexes 0 to 4 are shared out as each thread frees up.
    for (size_t i; (i = next++) < count;) work(i);
  };
  std::vector<std::thread> pool;
  // Only threads - 1 extra threads are started, because the calling thread works too.
  for (int t = 1; t < threads; ++t) pool.emplace_back(take_turns);
  take_turns();  // this thread takes turns as well
  for (std::thread& thread : pool) thread.join();
}

std::vector<TargetOutcome> RunRollout(const ImportPlan& plan, const std::vector<Database>& targets,
                                      const RolloutOptions& options) {
  std::vector<TargetOutcome> outcomes(targets.size());
  const auto& stop = options.transfer.stop_requested;
  ForEachConcurrently(targets.size(), RolloutThreads(options.jobs, targets.size()), [&](size_t i) {
    if (stop && stop()) return;  // stays waiting: a re-run does it
    // Each task writes only outcomes[i], so the workers need no lock on the vector.
    auto work = [&] { outcomes[i] = RunTarget(plan, targets[i], i, options); };
    try {
      if (options.around)
        options.around(i, work);
      else
        work();
    } catch (const std::exception& e) {
      outcomes[i].state = TargetOutcome::State::kRefused;
      outcomes[i].refusal = e.what();
    }
    // finished runs on the worker thread, so calls for different targets may overlap.
    if (options.finished) options.finished(i, outcomes[i]);
  });
  return outcomes;
}

std::vector<std::string> ReadTargetList(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw UsageError("cannot read the list of targets " + path);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) {
    // Spaces, tabs and carriage returns are trimmed, and blank lines and lines starting with '#'
    // are skipped.
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    const size_t last = line.find_last_not_of(" \t\r");
    names.push_back(line.substr(first, last - first + 1));
  }
  // A file holding only comments or blank lines is refused as well.
  if (names.empty()) throw UsageError(path + " lists no target database");
  return names;
}

std::vector<Database> ResolveTargets(const std::vector<std::string>& named,
                                     const std::string& list_file) {
  std::vector<std::string> names = named;
  // Names from the list file come after those given directly, keeping the order of both.
  if (!list_file.empty())
    for (std::string& name : ReadTargetList(list_file)) names.push_back(std::move(name));
  if (names.empty())
    throw UsageError(
        "name the target database: --to DB (several: --to A --to B, or --targets FILE)");
  std::vector<Database> targets;
  for (const std::string& name : names) targets.push_back(ResolveDatabase(name));
  return targets;
}

void RequireDistinctTargets(const std::vector<Database>& targets) {
  for (size_t i = 0; i < targets.size(); ++i)
    for (size_t j = i + 1; j < targets.size(); ++j) {
      // Two targets count as the same when their connect strings match exactly or when
      // RequireDistinctDatabases refuses the pair. The error names the later of the two.
      bool same = targets[i].connect_string == targets[j].connect_string;
      try {
        RequireDistinctDatabases(targets[i], targets[j]);
      } catch (const com::Error&) {
        same = true;
      }
      if (same)
        throw UsageError("the target " + targets[j].display + " is named twice (also as " +
                         targets[i].display + ")");
    }
}

std::vector<std::string> TargetReportPaths(const std::string& report,
                                           const std::vector<Database>& targets) {
  const fs::path path(report);
  std::map<std::string, int> seen;
  std::vector<std::string> paths;
  for (const Database& target : targets) {
    std::string name = TargetName(target);
    // Repeats are counted case-insensitively: with report "out/r.csv" and targets north and North,
    // the files are r-north.csv and r-North-2.csv.
    if (int n = ++seen[text::AsciiLower(name)]; n > 1) name += "-" + std::to_string(n);
    fs::path file = path;
    file.replace_filename(path.stem().string() + "-" + name + path.extension().string());
    paths.push_back(file.string());
  }
  return paths;
}

}  // namespace impexp::transfer
