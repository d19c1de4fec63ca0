/*
 * Runs each preview or run on a worker thread that the Job constructor starts. Work builds the
 * plan, records the rows' names and runs the engine, with a progress callback and a stop check
 * tied to cancel_. When the engine is done, Work writes the report to its file or keeps it in
 * memory. Status, Finished and Results read the fields Work writes under mutex_, so pages can poll
 * while the worker runs. JobBoard admits jobs (one unfinished job per target key, and a cap on
 * unfinished jobs), numbers them and forgets old finished ones as new ones start.
 */
#include "web/job.h"

#include <malloc.h>

#include <algorithm>

#include "impexp/error.h"
#include "impexp/tovan_dictionary.h"
#include "impexp/transfer_engine.h"
#include "platform/ado/connection_string.h"
#include "transfer/report_output.h"
#include "transfer/row_kinds.h"
#include "web/page_message.h"
#include "web/places.h"
#include "web/web_error.h"

namespace impexp::web {

namespace {

using Clock = std::chrono::steady_clock;

// A fractional count of seconds, so 1500 ms gives 1.5.
double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

nlohmann::json TotalsJson(const transfer::KindTotals& t) {
  return {{"created", t.created}, {"present", t.present}, {"different", t.different},
          {"skipped", t.skipped}, {"failed", t.failed},   {"warnings", t.warnings},
          {"rows", t.rows()}};
}

// A user-defined property's column ("F_110") of an item class, as RowNames keeps the
// property's name for it.
std::pair<int, std::string> PropertyColumnKey(int32_t item_class, const std::string& column) {
  // The row kind is fixed to kProperty and the text joins class and column, so item class 3 with
  // column "F_110" gives {kProperty, "column 3 F_110"}; RowJson builds the same key to find the
  // property's name.
  return {static_cast<int>(transfer::RowKind::kProperty),
          "column " + std::to_string(item_class) + " " + column};
}

// The names the rows of `plan` are known by, and the names of the properties whose
// columns they carry.
RowNames NamesIn(const transfer::ImportPlan& plan) {
  RowNames names;
  for (size_t i = 0; i < plan.size(); ++i) {
    const transfer::ImportRow row = plan.Row(i);
    // A property row counts only when both its SQL column name and its name are present and
    // non-empty; other rows count only with a non-empty Name(). A later row with the same key
    // overwrites an earlier one.
    if (row.kind == transfer::RowKind::kProperty) {
      com::Variant column = row.Value("FSQLColumnName"), name = row.Value("FName");
      if (!column.IsNull() && !column.IsEmpty() && !name.IsNull() && !name.IsEmpty())
        names[PropertyColumnKey(row.item_class, column.ToText())] = name.ToText();
    } else if (std::string name = row.Name(); !name.empty()) {
      names[{static_cast<int>(row.kind), row.key}] = std::move(name);
    }
  }
  return names;
}

}  // namespace

nlohmann::json SummaryJson(const transfer::TransferReport& report) {
  nlohmann::json kinds = nlohmann::json::array();
  transfer::KindTotals all;
  auto totals = report.Totals();
  for (int k = 0; k < transfer::kRowKindCount; ++k) {
    const transfer::KindTotals& t = totals[static_cast<size_t>(k)];
    // Kinds with no rows are left out of "kinds", and they add nothing to the total either.
    if (t.rows() == 0) continue;
    nlohmann::json line = TotalsJson(t);
    line["kind"] = transfer::RowKindName(static_cast<transfer::RowKind>(k));
    kinds.push_back(line);
    // The overall total sums the six counters one by one; "rows" in "total" comes from TotalsJson
    // on the sum.
    all.created += t.created;
    all.present += t.present;
    all.different += t.different;
    all.skipped += t.skipped;
    all.failed += t.failed;
    all.warnings += t.warnings;
  }
  return {{"kinds", kinds},
          {"total", TotalsJson(all)},
          {"seconds", report.seconds},
          {"dry_run", report.dry_run},
          {"interrupted", report.interrupted},
          {"groups", WithGroupMessages(transfer::GroupsJson(report))}};
}

nlohmann::json RowJson(const transfer::RowOutcome& row, const std::string& name,
                       const RowNames& names) {
  nlohmann::json differences = nlohmann::json::array();
  // The item class comes from the row's kind, so the lookup below uses the same key that NamesIn
  // stored for that class's property columns.
  const int32_t item_class = transfer::KindOf(row.kind).item_class;
  for (const auto& d : row.differences) {
    nlohmann::json difference = {{"column", d.column}, {"source", d.source}, {"target", d.target}};
    auto property = names.find(PropertyColumnKey(item_class, d.column));
    // "property" is present only for columns whose property name NamesIn found.
    if (property != names.end()) difference["property"] = property->second;
    differences.push_back(std::move(difference));
  }
  nlohmann::json warning_messages = nlohmann::json::array();
  for (const std::string& w : row.warnings) warning_messages.push_back(PageMessage(w));
  // A target_id of 0 is sent as null, and so is reason_message when there is no reason.
  return {{"kind", transfer::RowKindName(row.kind)},
          {"key", row.key},
          {"name", name},
          {"source_id", row.source_id},
          {"target_id", row.target_id == 0 ? nlohmann::json() : nlohmann::json(row.target_id)},
          {"outcome", transfer::RowResultName(row.result)},
          {"reason", row.reason},
          {"reason_message", row.reason.empty() ? nlohmann::json() : PageMessage(row.reason)},
          {"code", row.database_code.Text()},
          {"differences", differences},
          {"warnings", row.warnings},
          {"parent_brought_along", row.parent_brought_along},
          {"warning_messages", warning_messages}};
}

Job::Job(std::string id, JobRequest request, std::filesystem::path report_file)
    : id_(std::move(id)),
      request_(std::move(request)),
      started_(Clock::now()),
      report_file_(std::move(report_file)) {
  // The thread starts in the body, after every member (worker_ is declared last) has been
  // constructed, so Work never sees an unbuilt field.
  worker_ = std::thread([this] { Work(); });
}

Job::~Job() {
  // Destroying a job asks the engine to stop and waits for the worker. The report file is removed
  // only if it was written; the error_code overload keeps removal from throwing.
  cancel_.store(true);
  if (worker_.joinable()) worker_.join();
  std::error_code ec;
  if (stored_) std::filesystem::remove(report_file_, ec);
}

void Job::Work() {
  try {
    // A copy, since request_ is const and make_plan may add to the description what only the
    // source tells.
    transfer::RunDescription run = request_.run;
    transfer::ImportPlan plan = request_.make_plan(run);
    RowNames names = NamesIn(plan);
    {
      // The names and the plan's size are published with the phase change, so a page sees the
      // total as soon as sending begins.
      std::lock_guard lock(mutex_);
      names_ = std::move(names);
      total_ = static_cast<int64_t>(plan.size());
      phase_ = "sending";
      sending_since_ = Clock::now();
    }
    transfer::TransferOptions options;
    options.dry_run = request_.dry_run;
    options.target_name = request_.target_label;
    // The engine polls this between calls, and Cancel or the destructor set it.
    options.stop_requested = [this] { return cancel_.load(); };
    // Runs on the worker thread during RunImport; the lock keeps Status from reading a
    // half-updated kind, done and total.
    options.progress = [this](const transfer::TransferProgress& p) {
      std::lock_guard lock(mutex_);
      kind_ = transfer::RowKindName(p.kind);
      done_ = p.done;
      total_ = p.total;
    };
    auto results = std::make_shared<StoredReport>();
    results->report = transfer::RunImport(plan, request_.target_dsn, options);
    results->report.run = std::move(run);
    nlohmann::json summary = SummaryJson(results->report);
    bool stored = false;
    // An empty path keeps the report in memory only.
    if (!report_file_.empty()) {
      try {
        StoreReport(report_file_, results->report, names_);  // names_ no longer changes
        stored = true;
      } catch (const std::exception&) {
        // A full disk keeps the report in memory rather than losing it.
      }
    }
    std::lock_guard lock(mutex_);
    // The report's row count replaces the last progress value; it can be below total_ when the run
    // was interrupted.
    done_ = static_cast<int64_t>(results->report.rows.size());
    summary_ = std::move(summary);
    // Once stored, results_ stays null and Results reads the file back on each call; only when it
    // was not stored do the report and names stay in memory.
    if (stored) {
      stored_ = true;
      names_.clear();
    } else {
      results->names = std::move(names_);
      results_ = std::move(results);
    }
    phase_ = "done";
  } catch (const com::Error& e) {
    std::lock_guard lock(mutex_);
    error_ = PageMessage(e);
    error_code_ = e.database_code().Text();
    phase_ = "failed";
  } catch (const std::exception& e) {
    std::lock_guard lock(mutex_);
    error_ = ado::RedactMessage(e.what());
    phase_ = "failed";
  }
  std::lock_guard lock(mutex_);
  // Runs after success and after either failure, freezing the elapsed time that Status reports
  // once finished.
  seconds_ = SecondsBetween(started_, Clock::now());
}

std::string Job::PageMessage(const com::Error& e) const {
  // A driver's connection failure names server, port, database and user; the page
  // knows a named connection by its name only.
  if (IsConnectionFailure(e)) {
    std::string names;
    // Only sides that are named connections are listed. For example, a source connection "a" and a
    // target connection "b" give `cannot connect to "a" or "b"`; if neither side is a connection,
    // the redacted driver text is used.
    for (const auto& [kind, label] : {std::pair{request_.source_kind, request_.source_label},
                                      std::pair{request_.target_kind, request_.target_label}})
      if (kind == "connection") names += (names.empty() ? "\"" : " or \"") + label + "\"";
    if (!names.empty()) return "cannot connect to " + names;
  }
  return ado::RedactMessage(e.description());
}

bool Job::Finished() const {
  std::lock_guard lock(mutex_);
  return phase_ == "done" || phase_ == "failed";
}

nlohmann::json Job::Status() const {
  std::lock_guard lock(mutex_);
  bool finished = phase_ == "done" || phase_ == "failed";
  // While running, elapsed counts from construction, so it includes the reading phase.
  double elapsed = finished ? seconds_ : SecondsBetween(started_, Clock::now());
  nlohmann::json status = {
      {"id", id_},
      {"mode", request_.dry_run ? "preview" : "run"},
      {"source", request_.source_label},
      {"target", request_.target_label},
      {"source_place", {{"kind", request_.source_kind}, {"name", request_.source_label}}},
      {"target_place", {{"kind", request_.target_kind}, {"name", request_.target_label}}},
      {"class", request_.source_class},
      {"target_class", request_.target_class},
      {"phase", phase_},
      {"kind", kind_},
      {"done", done_},
      {"total", total_},
      {"elapsed", elapsed},
      {"cancel_requested", cancel_.load()},
      {"rate", nullptr},
      {"seconds_left", nullptr}};
  // Rate and time left only once enough rows went by for them to mean something.
  if (phase_ == "sending" && done_ >= 20) {
    // The rate counts from the start of sending, not of reading. For example, 100 rows in 2 s give
    // 50 rows/s, and with a total of 600 that leaves 10 s; a total below done gives 0 s left.
    double sending = SecondsBetween(sending_since_, Clock::now());
    if (sending > 0.5) {
      double rate = static_cast<double>(done_) / sending;
      status["rate"] = rate;
      status["seconds_left"] = static_cast<double>(std::max<int64_t>(total_ - done_, 0)) / rate;
    }
  }
  if (!error_.empty()) {
    status["error"] = error_;
    // "error_message" is added only when the catalog recognises the error's English text.
    if (nlohmann::json message = web::PageMessage(error_); !message.is_null())
      status["error_message"] = std::move(message);
  }
  if (!error_code_.empty()) status["error_code"] = error_code_;
  if (!summary_.is_null()) status["summary"] = summary_;
  return status;
}

std::shared_ptr<const StoredReport> Job::Results() const {
  {
    std::lock_guard lock(mutex_);
    // Before the end or after a failure, results_ is still null, so null is returned.
    if (!stored_) return results_;
  }
  // The file is read outside the lock, and each call builds a new copy; LoadReport's failures
  // reach the caller.
  return std::make_shared<const StoredReport>(LoadReport(report_file_));
}

std::shared_ptr<const transfer::TransferReport> Job::Report() const {
  auto results = Results();
  if (!results) return nullptr;
  // The aliasing constructor shares ownership with the whole StoredReport, so the report stays
  // alive as long as the returned pointer does.
  return std::shared_ptr<const transfer::TransferReport>(results, &results->report);
}

std::shared_ptr<Job> JobBoard::Start(JobRequest request) {
  std::lock_guard lock(mutex_);
  // The busy-target check comes first, so a request for a busy target gets 409 even when the
  // running cap is also reached.
  for (const auto& job : jobs_)
    if (job->request().target_key == request.target_key && !job->Finished())
      throw WebError(409, "\"" + request.target_label + "\" is busy with " +
                              (job->request().dry_run ? "preview " : "run ") + job->id() +
                              " (class " + std::to_string(job->request().source_class) +
                              " from \"" + job->request().source_label + "\"); wait for it to end");
  size_t running = static_cast<size_t>(
      std::count_if(jobs_.begin(), jobs_.end(), [](const auto& job) { return !job->Finished(); }));
  if (running >= max_running_)
    throw WebError(429, "the server is already running " + std::to_string(running) +
                            " previews and runs, as many as it takes at once (impexp serve "
                            "--max-jobs); try again when one has ended");
  // Runs before the new job is added, so the new, unfinished job is never a candidate for removal.
  ForgetOldFinished();
  // Ids run job1, job2, … and are never reused within one board.
  std::string id = "job" + std::to_string(next_++);
  // Each job's report file lies in the board's private folder, named after its id.
  auto job = std::make_shared<Job>(id, std::move(request), reports_.path() / (id + ".report"));
  jobs_.push_back(job);
  return job;
}

void JobBoard::ForgetOldFinished() {
  size_t finished = 0;
  // First counts the finished jobs; the loop below then erases finished jobs from the oldest end
  // until kKeptFinished remain. For example, 10 finished jobs lose the two oldest, and unfinished
  // jobs in between are skipped.
  for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it)
    if ((*it)->Finished()) ++finished;
  for (auto it = jobs_.begin(); it != jobs_.end() && finished > kKeptFinished;) {
    if ((*it)->Finished()) {
      // Only the board's reference goes away here. The job's destructor, which removes its report
      // file, runs when the last page holding the job lets go of it.
      it = jobs_.erase(it);
      --finished;
    } else {
      ++it;
    }
  }
#ifdef __GLIBC__
  // The C library keeps freed memory for later unless asked to give it back.
  ::malloc_trim(0);
#endif
}

std::shared_ptr<Job> JobBoard::Find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  // A linear search over at most the kept finished jobs plus the unfinished ones.
  for (const auto& job : jobs_)
    if (job->id() == id) return job;
  throw WebError(404, "no job " + id);
}

std::vector<std::shared_ptr<Job>> JobBoard::All() const {
  std::lock_guard lock(mutex_);
  // A copy of the list, so callers can walk it without holding the board's lock.
  return jobs_;
}

}  // namespace impexp::web
