#include "platform/host/folder_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <fstream>
#include <mutex>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace impexp::host {

namespace {

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

[[noreturn]] void Fail(const std::string& name, const std::string& reason) {
  throw FolderFileError(name, reason);
}

std::string ErrnoText(int error) { return std::strerror(error); }

// The parts of a relative name; refuses an empty one, an absolute one and "..".
std::vector<std::string> PartsOf(const std::string& relative) {
  std::vector<std::string> parts;
  if (relative.empty() || relative.front() == '/') Fail(relative, "not a name inside the folder");
  size_t from = 0;
  while (from <= relative.size()) {
    size_t to = relative.find('/', from);
    if (to == std::string::npos) to = relative.size();
    std::string part = relative.substr(from, to - from);
    if (part == "..") Fail(relative, "not a name inside the folder");
    if (!part.empty() && part != ".") parts.push_back(part);
    from = to + 1;
  }
  if (parts.empty()) Fail(relative, "not a name inside the folder");
  return parts;
}

// The folder holding the last part of `parts`, opened step by step below `folder`
// without following a link.
Descriptor OpenParent(const fs::path& folder, const std::vector<std::string>& parts,
                      const std::string& relative) {
  Descriptor at(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) Fail(relative, "cannot create the file: " + ErrnoText(errno));
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    int next =
        ::openat(at.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0)
      Fail(relative, "no folder \"" + parts[i] + "\" on the way (or a link): " + ErrnoText(errno));
    at = Descriptor(next);
  }
  return at;
}

// The temporary files being written, for a stop signal to remove before the process
// ends. Claimed and released by the writers; read by the handler, which only unlinks.
struct PendingFile {
  std::atomic<bool> claimed{false};
  std::atomic<int> folder{-1};  // set once `name` is complete
  char name[NAME_MAX + 1] = {};
};
PendingFile g_pending[32];

extern "C" void RemovePendingAndStop(int number) {
  for (PendingFile& file : g_pending)
    if (int folder = file.folder.load(); folder >= 0) ::unlinkat(folder, file.name, 0);
  ::signal(number, SIG_DFL);
  ::raise(number);
}

// SIGINT and SIGTERM, where nobody else handles them (the server and a run's
// interruption guard have their own ways to stop), remove what is half written.
void CatchStopSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int number : {SIGINT, SIGTERM}) {
      struct sigaction current {};
      if (::sigaction(number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = RemovePendingAndStop;
      sigemptyset(&action.sa_mask);
      ::sigaction(number, &action, nullptr);
    }
  });
}

// A temporary file listed for the stop signals while it lives (unlisted when all slots
// are taken: it is then only removed on the ordinary failures).
class PendingListing {
 public:
  PendingListing(int folder, const std::string& name) {
    CatchStopSignals();
    for (PendingFile& file : g_pending) {
      bool expected = false;
      if (name.size() > NAME_MAX || !file.claimed.compare_exchange_strong(expected, true)) continue;
      std::memcpy(file.name, name.c_str(), name.size() + 1);
      file.folder.store(folder);
      slot_ = &file;
      break;
    }
  }
  ~PendingListing() {
    if (!slot_) return;
    slot_->folder.store(-1);
    slot_->claimed.store(false);
  }
  PendingListing(const PendingListing&) = delete;
  PendingListing& operator=(const PendingListing&) = delete;

 private:
  PendingFile* slot_ = nullptr;
};

std::string TemporaryName(const std::string& name) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  // Hidden, so that a listing of the folder does not offer a half-written file.
  return "." + name.substr(0, 128) + "." + suffix + ".part";
}

}  // namespace

void WriteFileInFolder(const fs::path& folder, const std::string& relative, bool replace,
                       const std::function<void(std::ostream&)>& write) {
  std::vector<std::string> parts = PartsOf(relative);
  Descriptor parent = OpenParent(folder, parts, relative);
  const std::string& name = parts.back();
  std::string temporary;
  Descriptor file;
  for (int attempt = 0; attempt < 16 && file.get() < 0; ++attempt) {
    temporary = TemporaryName(name);
    file = Descriptor(::openat(parent.get(), temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.get() < 0 && errno != EEXIST)
      Fail(relative, "cannot create the file: " + ErrnoText(errno));
  }
  if (file.get() < 0) Fail(relative, "cannot create a temporary file beside it");
  PendingListing listing(parent.get(), temporary);
  auto remove_temporary = [&] { ::unlinkat(parent.get(), temporary.c_str(), 0); };
  try {
    __gnu_cxx::stdio_filebuf<char> buffer(file.release(), std::ios::out | std::ios::binary);
    std::ostream out(&buffer);
    write(out);
    out.flush();
    if (!out) Fail(relative, "cannot write the file: " + ErrnoText(errno));
    if (buffer.close() == nullptr) Fail(relative, "cannot write the file: " + ErrnoText(errno));
  } catch (...) {
    remove_temporary();
    throw;
  }
  int renamed = replace ? ::renameat(parent.get(), temporary.c_str(), parent.get(), name.c_str())
                        : ::renameat2(parent.get(), temporary.c_str(), parent.get(), name.c_str(),
                                      RENAME_NOREPLACE);
  if (renamed != 0) {
    int error = errno;
    remove_temporary();
    if (error == EEXIST) throw FolderFileError(relative, "exists already", true);
    Fail(relative, "cannot put the file in place: " + ErrnoText(error));
  }
}

namespace {

int OpenForReading(const fs::path& folder, const std::string& relative) {
  std::vector<std::string> parts = PartsOf(relative);
  Descriptor parent = OpenParent(folder, parts, relative);
  int fd = ::openat(parent.get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) Fail(relative, "cannot open the file (or it is a link): " + ErrnoText(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    Fail(relative, "not a file");
  }
  return fd;
}

}  // namespace

FolderFileReader::FolderFileReader(const fs::path& folder, const std::string& relative)
    : buffer_(OpenForReading(folder, relative), std::ios::in | std::ios::binary), in_(&buffer_) {}

PrivateFolder::PrivateFolder() {
  std::string pattern = (fs::temp_directory_path() / "impexp-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw FolderFileError(pattern, "cannot create a temporary folder: " + ErrnoText(errno));
  path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void CopyFileIntoFolder(const fs::path& from, const fs::path& folder, const std::string& relative) {
  std::ifstream in(from, std::ios::binary);
  if (!in) Fail(relative, "cannot read " + from.string());
  WriteFileInFolder(folder, relative, false, [&](std::ostream& out) { out << in.rdbuf(); });
}

void WriteFileAt(const fs::path& path, bool replace,
                 const std::function<void(std::ostream&)>& write) {
  fs::path folder = path.parent_path();
  WriteFileInFolder(folder.empty() ? fs::path(".") : folder, path.filename().string(), replace,
                    write);
}

}  // namespace impexp::host
