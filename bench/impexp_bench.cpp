// The speed and memory figures of impexp on sample databases (`impexp sample --seed 7`)
// of the given sizes, all in one run:
//   - transfer wall time ÷ floor (the rows the transfer wrote, copied by INSERT ... SELECT
//     through the same driver into an empty database), median of the runs;
//   - t(largest) ÷ t(100k) when both sizes are measured;
//   - --per-call ÷ batched (sizes up to 10,000 only);
//   - export ÷ the sqlite3 shell writing JSON for the export's SELECTs, median of the runs;
//   - peak memory (ru_maxrss) of export, transfer, import FILE and verify;
//   - verify time ÷ transfer time, and the transfer's cost per written row;
//   - a rollout of the 10,000-employee class to 8 empty targets at --jobs 2 ÷ the same 8
//     transfers one after another.
// Every command is the real `impexp` run as a child process.
//
//   impexp_bench [--runs N] [--keep-samples] [--impexp PATH] [--rollout-only] [SIZE ...]
// SIZE: employees per sample (default 10000 100000 300000); --keep-samples reuses the
// samples of an earlier run; --impexp measures another build of the command;
// --rollout-only measures the rollout alone.
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/floor.h"
#include "bench/replay.h"
#include "impexp/class_export.h"
#include "impexp/host_runtime.h"
#include "impexp/import_plan.h"
#include "impexp/transfer_engine.h"
#include "platform/ado/connection.h"
#include "platform/ado/sqlite/shape_key.h"
#include "platform/ado/trace.h"
#include "platform/ado/tsql_lexer.h"
#include "platform/text/strings.h"

namespace impexp::bench {

namespace {

namespace fs = std::filesystem;

std::string impexp_path = IMPEXP_CLI;  // --impexp: another build to measure
constexpr const char* kExtension = IMPEXP_SQLITE_EXTENSION;
constexpr const char* kShell = "/usr/bin/sqlite3";

fs::path BenchDir() {
  fs::path dir = fs::temp_directory_path() / "impexp_bench";
  fs::create_directories(dir);
  return dir;
}

std::string Path(const std::string& name) { return (BenchDir() / name).string(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Seconds(const std::vector<double>& runs) {
  std::string all;
  for (double s : runs) all += fmt::format("{}{:.3f}", all.empty() ? "" : " ", s);
  return fmt::format("{:.3f} s [{}]", Median(runs), all);
}

double MiB(long kib) { return static_cast<double>(kib) / 1024.0; }

ChildRun Impexp(std::vector<std::string> args, const std::string& stdout_path = {}) {
  args.insert(args.begin(), impexp_path);
  return RunChild(args, stdout_path);
}

std::string EmptyTarget(const std::string& name) {
  std::string path = Path(name);
  fs::remove(path);
  Impexp({"init", path});
  return path;
}

// The script that has the sqlite3 shell write the export's SELECTs as JSON: the
// statements the export sends (recorded by `impexp_bench --export-statements` in a child,
// so the bench itself stays small), with N'...' strings in SQLite's spelling.
std::string ShellScript(const std::string& source, const std::string& json_path) {
  std::string statements = Path("export_statements.txt");
  RunChild({"/proc/self/exe", "--export-statements", source}, statements);
  std::ifstream in(statements, std::ios::binary);
  std::string script =
      ".load " + std::string(kExtension) + "\n.mode json\n.output " + json_path + "\n";
  std::string statement;
  int selects = 0;
  while (std::getline(in, statement, '\0')) {
    if (!text::EqualsIgnoringAsciiCase(ado::FirstWord(statement), "select")) continue;
    script += ado::sqlite::Parameterize(statement, false).text + ";\n";
    ++selects;
  }
  if (selects == 0) throw std::runtime_error("the export sent no SELECT");
  std::string path = Path("export_script.sql");
  std::ofstream(path, std::ios::binary) << script;
  return path;
}

// In the child: every statement the export of class 1 sends, each ended by a NUL.
int PrintExportStatements(const std::string& source) {
  ado::StatementRecorder recorder;
  host::Runtime runtime;
  transfer::ExportClass(runtime,
                        "ConnectString={Driver=SQLite;Database=" + source + "};Language=CHS", 1,
                        transfer::Sections::All());
  for (const auto& s : recorder.statements()) std::cout << s << '\0';
  return 0;
}

// In the child: every statement a transfer of class 1 from `source` sends to the empty
// target `target` (the export's reads left out), each ended by a NUL.
int PrintTransferStatements(const std::string& source, const std::string& target) {
  auto dsn = [](const std::string& path) {
    return "ConnectString={Driver=SQLite;Database=" + path + "};Language=CHS";
  };
  host::Runtime runtime;
  transfer::ClassExport exported =
      transfer::ExportClass(runtime, dsn(source), 1, transfer::Sections::All());
  transfer::ImportPlan plan = transfer::BuildImportPlan(*exported.list, exported.references, 1);
  ado::StatementRecorder recorder;
  transfer::RunImport(plan, dsn(target), {});
  for (const auto& s : recorder.statements()) std::cout << s << '\0';
  return 0;
}

// The statements a transfer sends to its target, recorded once in a child into a file.
std::string TransferStatements(const std::string& source, const std::string& name) {
  std::string recorded = Path(name + "_statements.txt");
  RunChild({"/proc/self/exe", "--transfer-statements", source, EmptyTarget(name + ".db")},
           recorded);
  if (fs::file_size(recorded) == 0) throw std::runtime_error("the transfer sent no statement");
  return recorded;
}

// In the child: the replay of the recorded statements on `target`, printed as
// "seconds statements refused". A child of its own, so that the statements never sit in
// the bench's memory (every child forked later would count them as its own).
int PrintReplay(const std::string& recorded, const std::string& target) {
  std::ifstream in(recorded, std::ios::binary);
  std::vector<std::string> texts;
  for (std::string text; std::getline(in, text, '\0');) texts.push_back(std::move(text));
  ReplayRun run = MeasureReplay(texts, target);
  std::cout << fmt::format("{:.6f} {} {}\n", run.seconds, run.statements, run.failed);
  return 0;
}

ReplayRun Replay(const std::string& recorded, const std::string& target) {
  std::string out = Path("replay_result.txt");
  RunChild({"/proc/self/exe", "--replay", recorded, target}, out);
  ReplayRun run;
  if (!(std::ifstream(out) >> run.seconds >> run.statements >> run.failed))
    throw std::runtime_error("the replay gave no result");
  return run;
}

struct Figures {
  int employees = 0;
  int64_t rows_written = 0;
  double file_mib = 0;
  std::vector<double> transfer, floor, replay, per_call, exported, shell;
  int64_t replayed = 0, replay_failed = 0;
  double import_file = 0, verify = 0;
  long peak_export = 0, peak_transfer = 0, peak_import = 0, peak_verify = 0;
};

// The sample database of `employees`, made unless `keep_samples` finds it made.
std::string Sample(int employees, bool keep_samples) {
  const std::string n = std::to_string(employees);
  const std::string source = Path("source_" + n + "_seed7.db");
  if (!keep_samples || !fs::exists(source)) {
    std::cerr << "sample of " << n << " employees\n";
    Impexp({"sample", source, "--employees", n, "--seed", "7", "--force", "-q"});
  }
  return source;
}

Figures Measure(int employees, int runs, bool keep_samples) {
  Figures f;
  f.employees = employees;
  const std::string n = std::to_string(employees);
  const std::string source = Sample(employees, keep_samples);
  const std::string file = Path("export_" + n + ".json");
  std::string script;
  const std::string recorded = TransferStatements(source, "recorded_" + n);
  for (int run = 0; run < runs; ++run) {
    std::cerr << fmt::format("{} employees, run {} of {}\n", n, run + 1, runs);
    std::string target = EmptyTarget("target_" + n + ".db");
    ChildRun t = Impexp({"transfer", "--from", source, "--class", "1", "--to", target, "-q"});
    f.transfer.push_back(t.seconds);
    f.peak_transfer = std::max(f.peak_transfer, t.peak_kib);
    FloorRun floor = MeasureFloor(target, Path("floor_" + n + ".db"));
    f.floor.push_back(floor.seconds);
    f.rows_written = floor.rows;
    ReplayRun replay = Replay(recorded, EmptyTarget("replay_" + n + ".db"));
    f.replay.push_back(replay.seconds);
    f.replayed = replay.statements;
    f.replay_failed = replay.failed;
    if (employees <= 10000) {
      std::string per_call_target = EmptyTarget("per_call_" + n + ".db");
      f.per_call.push_back(Impexp({"transfer", "--from", source, "--class", "1", "--to",
                                   per_call_target, "--per-call", "-q"})
                               .seconds);
    }
    ChildRun e = Impexp({"export", "--from", source, "--class", "1", "-o", file, "--force"});
    f.exported.push_back(e.seconds);
    f.peak_export = std::max(f.peak_export, e.peak_kib);
    if (run == 0) {
      f.file_mib = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
      script = ShellScript(source, Path("shell_" + n + ".json"));
    }
    f.shell.push_back(RunChild({kShell, "-batch", source}, {}, script).seconds);
    if (run == 0) {
      ChildRun v = Impexp({"verify", "--from", source, "--class", "1", "--to", target});
      f.verify = v.seconds;
      f.peak_verify = v.peak_kib;
      std::string imported = EmptyTarget("imported_" + n + ".db");
      ChildRun i = Impexp({"import", file, "--to", imported, "-q"});
      f.import_file = i.seconds;
      f.peak_import = i.peak_kib;
    }
  }
  return f;
}

void PrintDetails(const Figures& f) {
  double transfer = Median(f.transfer);
  std::cout << fmt::format("\n{} employees: {} rows written, transfer file {:.1f} MiB\n",
                           f.employees, f.rows_written, f.file_mib);
  std::cout << fmt::format("  transfer     {}\n  floor        {}\n", Seconds(f.transfer),
                           Seconds(f.floor));
  std::cout << fmt::format("  replay       {} ({} statements, {} refused)\n", Seconds(f.replay),
                           f.replayed, f.replay_failed);
  if (!f.per_call.empty()) std::cout << fmt::format("  per-call     {}\n", Seconds(f.per_call));
  std::cout << fmt::format("  export       {}\n  sqlite3 json {}\n", Seconds(f.exported),
                           Seconds(f.shell));
  std::cout << fmt::format("  import FILE  {:.3f} s\n  verify       {:.3f} s\n", f.import_file,
                           f.verify);
  std::cout << fmt::format(
      "  peak memory  export {:.1f} MiB, transfer {:.1f} MiB, import FILE {:.1f} MiB, verify "
      "{:.1f} MiB\n",
      MiB(f.peak_export), MiB(f.peak_transfer), MiB(f.peak_import), MiB(f.peak_verify));
  std::cout << fmt::format(
      "  per row      {:.2f} µs\n",
      transfer * 1e6 / static_cast<double>(std::max<int64_t>(1, f.rows_written)));
}

void PrintTable(const std::vector<Figures>& all) {
  std::string head = "| Figure |", rule = "|---|";
  for (const auto& f : all) {
    head += fmt::format(" {}k |", f.employees / 1000);
    rule += "---:|";
  }
  std::cout << "\n" << head << " Goal |\n" << rule << "---|\n";
  auto row = [&](const std::string& name, const std::string& goal, auto value) {
    std::string line = "| " + name + " |";
    for (const auto& f : all) line += " " + value(f) + " |";
    std::cout << line << " " << goal << " |\n";
  };
  row("Transfer ÷ floor (median)", "≤ 5", [](const Figures& f) {
    return fmt::format("{:.1f} ({:.2f} s ÷ {:.3f} s)", Median(f.transfer) / Median(f.floor),
                       Median(f.transfer), Median(f.floor));
  });
  row("Transfer ÷ replay (median)", "≤ 1.5", [](const Figures& f) {
    return fmt::format("{:.1f} ({:.2f} s ÷ {:.3f} s)", Median(f.transfer) / Median(f.replay),
                       Median(f.transfer), Median(f.replay));
  });
  row("Transfer per written row", "", [](const Figures& f) {
    return fmt::format("{:.1f} µs", Median(f.transfer) * 1e6 / static_cast<double>(f.rows_written));
  });
  row("`--per-call` ÷ batched", "≤ 2", [](const Figures& f) {
    return f.per_call.empty() ? std::string("–")
                              : fmt::format("{:.2f}", Median(f.per_call) / Median(f.transfer));
  });
  row("Export ÷ `sqlite3 -json`", "≤ 1.2", [](const Figures& f) {
    return fmt::format("{:.2f} ({:.2f} s ÷ {:.2f} s)", Median(f.exported) / Median(f.shell),
                       Median(f.exported), Median(f.shell));
  });
  row("Export peak memory ÷ file size", "≤ 2", [](const Figures& f) {
    return fmt::format("{:.1f} ({:.0f} MiB ÷ {:.1f} MiB)", MiB(f.peak_export) / f.file_mib,
                       MiB(f.peak_export), f.file_mib);
  });
  row("Transfer peak memory", "≤ 150 MiB at 300k",
      [](const Figures& f) { return fmt::format("{:.0f} MiB", MiB(f.peak_transfer)); });
  row("`import FILE` peak memory", "≤ 150 MiB at 300k",
      [](const Figures& f) { return fmt::format("{:.0f} MiB", MiB(f.peak_import)); });
  row("Verify peak memory", "≤ 150 MiB",
      [](const Figures& f) { return fmt::format("{:.0f} MiB", MiB(f.peak_verify)); });
  row("Verify ÷ transfer", "≤ 0.3", [](const Figures& f) {
    return fmt::format("{:.2f} ({:.2f} s)", f.verify / Median(f.transfer), f.verify);
  });
  std::optional<double> t100k;
  for (const auto& f : all)
    if (f.employees == 100000) t100k = Median(f.transfer);
  for (const auto& f : all)
    if (t100k && f.employees > 100000)
      std::cout << fmt::format(
          "\nt({}k) ÷ t(100k) = {:.2f} for {:.0f}× the employees (goal ≤ 3.1 at 300k)\n",
          f.employees / 1000, Median(f.transfer) / *t100k, f.employees / 100000.0);
}

// A class rolled out to several empty targets by one command, against the same targets
// filled by single transfers one after another; the medians of `runs`.
struct RolloutFigures {
  static constexpr int kEmployees = 10000, kTargets = 8, kJobs = 2;
  std::vector<double> rollout, one_by_one;
};

RolloutFigures MeasureRollout(int runs, bool keep_samples) {
  RolloutFigures f;
  const std::string source = Sample(RolloutFigures::kEmployees, keep_samples);
  auto empty_targets = [](const char* name) {
    std::vector<std::string> targets;
    for (int t = 1; t <= RolloutFigures::kTargets; ++t)
      targets.push_back(EmptyTarget(fmt::format("{}_{}.db", name, t)));
    return targets;
  };
  for (int run = 0; run < runs; ++run) {
    std::cerr << fmt::format("rollout to {} targets, run {} of {}\n", RolloutFigures::kTargets,
                             run + 1, runs);
    double one_by_one = 0;
    for (const std::string& target : empty_targets("single"))
      one_by_one += Impexp({"transfer", "--from", source, "--class", "1", "--to", target, "-q"})
                        .seconds;
    f.one_by_one.push_back(one_by_one);
    std::vector<std::string> args{"transfer", "--from", source, "--class", "1", "--jobs",
                                  std::to_string(RolloutFigures::kJobs), "-q"};
    for (const std::string& target : empty_targets("rollout")) {
      args.push_back("--to");
      args.push_back(target);
    }
    f.rollout.push_back(Impexp(args).seconds);
  }
  return f;
}

void PrintRollout(const RolloutFigures& f) {
  std::cout << fmt::format(
      "\nRollout of {}k employees to {} empty targets, --jobs {}: {}\n"
      "  the same {} transfers one after another: {}\n"
      "  rollout ÷ one after another = {:.2f} (goal ≤ {:.3f}, that is ÷ 1.6)\n",
      RolloutFigures::kEmployees / 1000, RolloutFigures::kTargets, RolloutFigures::kJobs,
      Seconds(f.rollout), RolloutFigures::kTargets, Seconds(f.one_by_one),
      Median(f.rollout) / Median(f.one_by_one), 1 / 1.6);
}

int Main(int argc, char** argv) {
  std::vector<int> sizes;
  int runs = 3;
  bool keep_samples = false, rollout_only = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--export-statements" && i + 1 < argc) return PrintExportStatements(argv[i + 1]);
    if (arg == "--replay" && i + 2 < argc) return PrintReplay(argv[i + 1], argv[i + 2]);
    if (arg == "--transfer-statements" && i + 2 < argc)
      return PrintTransferStatements(argv[i + 1], argv[i + 2]);
    if (arg == "--impexp" && i + 1 < argc)
      impexp_path = argv[++i];
    else if (arg == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--keep-samples")
      keep_samples = true;
    else if (arg == "--rollout-only")
      rollout_only = true;
    else if (int size = std::atoi(arg.c_str()); size > 0)
      sizes.push_back(size);
    else
      throw std::runtime_error("unknown argument " + arg);
  }
  if (sizes.empty()) sizes = {10000, 100000, 300000};
  if (rollout_only) {
    PrintRollout(MeasureRollout(runs, keep_samples));
    return 0;
  }
  std::vector<Figures> all;
  for (int size : sizes) {
    all.push_back(Measure(size, runs, keep_samples));
    PrintDetails(all.back());
  }
  PrintTable(all);
  PrintRollout(MeasureRollout(runs, keep_samples));
  std::cout << fmt::format("\n(median of {} runs; the bench's own resident set was {:.0f} MiB)\n",
                           runs, MiB(OwnResidentKib()));
  return 0;
}

}  // namespace
}  // namespace impexp::bench

int main(int argc, char** argv) {
  try {
    return impexp::bench::Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "impexp_bench: " << e.what() << '\n';
    return 1;
  }
}
