#include "bench/child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace impexp::bench {

namespace {

std::string Tail(const std::string& path, size_t chars) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  return all.size() > chars ? all.substr(all.size() - chars) : all;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void Exec(const std::vector<std::string>& argv, const char* in, const char* out,
                       const char* err) {
  int in_fd = ::open(in, O_RDONLY);
  int out_fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err_fd = ::open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(126);
  ::dup2(in_fd, 0);
  ::dup2(out_fd, 1);
  ::dup2(err_fd, 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

}  // namespace

ChildRun RunChild(const std::vector<std::string>& argv, const std::string& stdout_path,
                  const std::string& stdin_path) {
  const std::string err_path = (std::filesystem::temp_directory_path() /
                                ("impexp_bench_child_" + std::to_string(::getpid()) + ".err"))
                                   .string();
  const std::string out = stdout_path.empty() ? "/dev/null" : stdout_path;
  const std::string in = stdin_path.empty() ? "/dev/null" : stdin_path;
  auto started = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + argv[0]);
  if (pid == 0) Exec(argv, in.c_str(), out.c_str(), err_path.c_str());
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  ChildRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.peak_kib = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command;
    for (const auto& a : argv) command += (command.empty() ? "" : " ") + a;
    std::string how = WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                        : "signal " + std::to_string(WTERMSIG(status));
    throw std::runtime_error(command + " ended with " + how + ":\n" + Tail(err_path, 2000));
  }
  std::remove(err_path.c_str());
  return run;
}

long OwnResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

}  // namespace impexp::bench
