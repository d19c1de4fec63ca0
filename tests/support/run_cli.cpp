#include "tests/support/run_cli.h"

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/run_cli_input.h"

extern char** environ;

namespace impexp::testing {

namespace {
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// The argument vector of the built command with `args`, as posix_spawn and execv take it.
class CommandLine {
 public:
  explicit CommandLine(const std::vector<std::string>& args) : words_{IMPEXP_CLI} {
    words_.insert(words_.end(), args.begin(), args.end());
    for (auto& word : words_) pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
  }
  char** data() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

// Starts the command with `start(argv, out_write, out_read, err)` (its process id, or -1)
// and collects its exit status and what it printed.
template <class Start>
CliResult Capture(const std::vector<std::string>& args, Start start) {
  CliResult result;
  // stderr goes to a file so that a large stdout can never block on a full stderr pipe.
  char err_path[] = "/tmp/impexp_cli_err_XXXXXX";
  int err_fd = ::mkstemp(err_path);
  int out_pipe[2];
  if (err_fd < 0 || ::pipe(out_pipe) != 0) return result;

  CommandLine argv(args);
  pid_t pid = start(argv.data(), out_pipe[1], out_pipe[0], err_fd);
  ::close(out_pipe[1]);
  if (pid > 0) {
    result.out = ReadAll(out_pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(out_pipe[0]);
  ::lseek(err_fd, 0, SEEK_SET);
  result.err = ReadAll(err_fd);
  ::close(err_fd);
  ::unlink(err_path);
  return result;
}
}  // namespace

CliResult RunImpexp(const std::vector<std::string>& args) { return RunImpexpWithInput(args, ""); }

CliResult RunImpexpWithInput(const std::vector<std::string>& args, const std::string& stdin_path) {
  return Capture(args, [&stdin_path](char** argv, int out_write, int out_read, int err_fd) -> pid_t {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out_read);
    if (!stdin_path.empty())
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdin_path.c_str(), O_RDONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, IMPEXP_CLI, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  });
}

CliResult RunImpexpAs(uid_t uid, gid_t gid, const std::vector<std::string>& args) {
  return Capture(args, [uid, gid](char** argv, int out_write, int out_read, int err_fd) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out_write, STDOUT_FILENO);
      ::dup2(err_fd, STDERR_FILENO);
      ::close(out_read);
      if (!DropRightsTo(uid, gid)) _exit(kCannotSwitchUser);
      ::execv(IMPEXP_CLI, argv);
      _exit(127);
    }
    return pid;
  });
}

bool DropRightsTo(uid_t uid, gid_t gid) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
}

CliResult RunImpexpOnATerminal(const std::vector<std::string>& args) {
  CliResult result;
  int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) return result;
  // Opened here, so that the terminal has its other end before the command runs; the
  // command's copy is the only one left once it has started.
  int screen = ::open(::ptsname(terminal), O_WRONLY | O_NOCTTY);
  if (screen < 0) {
    ::close(terminal);
    return result;
  }
  CommandLine argv(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, screen, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, terminal);
  posix_spawn_file_actions_addclose(&actions, screen);
  pid_t pid;
  int rc = posix_spawn(&pid, IMPEXP_CLI, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(screen);
  if (rc == 0) {
    // Read until the command has closed its end (the read then fails with EIO).
    std::string shown = ReadAll(terminal);
    for (char c : shown)
      if (c != '\r') result.out += c;
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(terminal);
  return result;
}

int StartImpexp(const std::vector<std::string>& args, const std::string& stderr_path) {
  CommandLine argv(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                   stderr_path.empty() ? "/dev/null" : stderr_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  int rc = posix_spawn(&pid, IMPEXP_CLI, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace impexp::testing
