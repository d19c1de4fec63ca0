#pragma once
// One preview or run of the transfer engine on its own worker thread, watched by any
// number of pages: its phase, live progress, and when it ends the report.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "impexp/error.h"
#include "impexp/import_plan.h"
#include "impexp/transfer_report.h"
#include "platform/host/folder_file.h"
#include "web/stored_report.h"

namespace impexp::web {

struct JobRequest {
  bool dry_run = true;       // a preview: all the work, then rolled back
  std::string source_kind;   // "file", "connection" or "transfer", as the page names it
  std::string source_label;  // file or connection name, for the page
  std::string target_kind;
  std::string target_label;
  std::string target_key;  // one run at a time per target
  std::string target_dsn;  // holds secrets: never leaves the server
  int32_t source_class = 0;
  int32_t target_class = 0;
  std::vector<std::string> sections;  // as the page names them ("dep", "emp", ...)
  // What the report's head says: verb, source and target by name, classes, sections.
  transfer::RunDescription run;
  // Reads the source (export or transfer file) into the rows to send, adding to `run`
  // what only the source tells (a transfer file's sections); runs on the worker thread.
  std::function<transfer::ImportPlan(transfer::RunDescription& run)> make_plan;
};

class Job {
 public:
  // Once finished, the report and its rows' names go to `report_file` (when not empty)
  // and leave memory; the file goes with the job.
  Job(std::string id, JobRequest request, std::filesystem::path report_file = {});
  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  const std::string& id() const { return id_; }
  const JobRequest& request() const { return request_; }
  // Asks the engine to stop between two calls, as Ctrl-C does on the command: the
  // finished calls are kept (rolled back in a preview) and the report covers them.
  void Cancel() { cancel_.store(true); }
  bool Finished() const;
  // Phase, progress (rows done, rate, seconds left) and, at the end, the summary.
  nlohmann::json Status() const;
  // The report and the names its rows' keys stand for (an employee's or department's
  // name) once the job has ended, read back from its file; null before and after a
  // failure.
  std::shared_ptr<const StoredReport> Results() const;
  // The report of Results().
  std::shared_ptr<const transfer::TransferReport> Report() const;

 private:
  void Work();
  // A failure's message as the page may show it.
  std::string PageMessage(const com::Error& e) const;

  const std::string id_;
  const JobRequest request_;
  std::atomic<bool> cancel_{false};
  mutable std::mutex mutex_;
  std::string phase_ = "reading";  // reading, sending, done, failed
  std::string kind_;
  int64_t done_ = 0, total_ = 0;
  std::chrono::steady_clock::time_point started_, sending_since_;
  double seconds_ = 0;
  std::string error_;
  std::string error_code_;  // the failure's database code, DatabaseCode::Text()
  const std::filesystem::path report_file_;
  // Until stored (or when the file could not be written): the report and the names.
  std::shared_ptr<const StoredReport> results_;
  bool stored_ = false;
  nlohmann::json summary_;
  RowNames names_;
  std::thread worker_;
};

// The jobs the server knows, by id. At most one unfinished job per target database, and
// at most `max_running` unfinished jobs in all: each holds a thread, a connection and the
// rows it reads, so their number bounds what the server holds. Of
// the finished ones only the latest kKeptFinished are kept, with their reports in files
// of a private folder; older ones are forgotten (and their files removed) as new ones
// start, so that a long-running server keeps neither every preview's rows nor any
// finished job's rows in memory.
class JobBoard {
 public:
  static constexpr size_t kKeptFinished = 8;
  static constexpr size_t kDefaultMaxRunning = 4;

  JobBoard() = default;
  explicit JobBoard(size_t max_running) : max_running_(max_running) {}

  // Starts a job. Throws WebError 409 naming the unfinished job on the same target, and
  // WebError 429 when `max_running` jobs are unfinished.
  std::shared_ptr<Job> Start(JobRequest request);
  // Throws WebError 404 for an unknown id.
  std::shared_ptr<Job> Find(const std::string& id) const;
  // Every job, oldest first, so that a page opened later can watch a running one.
  std::vector<std::shared_ptr<Job>> All() const;

 private:
  // Drops the oldest finished jobs beyond kKeptFinished; mutex_ is held.
  void ForgetOldFinished();

  const size_t max_running_ = kDefaultMaxRunning;
  host::PrivateFolder reports_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Job>> jobs_;  // in the order they started
  int64_t next_ = 1;
};

// The summary of a report for the page: totals per kind and outcome, and over all.
nlohmann::json SummaryJson(const transfer::TransferReport& report);
// One row of a report for the page, with the differing columns and both values (and
// the property's name for a property's column, from `names`), and its reason and
// warnings as the catalog's messages.
nlohmann::json RowJson(const transfer::RowOutcome& row, const std::string& name,
                       const RowNames& names);

}  // namespace impexp::web
