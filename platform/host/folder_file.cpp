#include "platform/host/folder_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ext/stdio_filebuf.h>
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
  if (at.get() < 0) Fail(folder.string(), "cannot open the folder: " + ErrnoText(errno));
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    int next =
        ::openat(at.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0)
      Fail(relative, "no folder \"" + parts[i] + "\" on the way (or a link): " + ErrnoText(errno));
    at = Descriptor(next);
  }
  return at;
}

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

void WriteFileAt(const fs::path& path, bool replace,
                 const std::function<void(std::ostream&)>& write) {
  fs::path folder = path.parent_path();
  WriteFileInFolder(folder.empty() ? fs::path(".") : folder, path.filename().string(), replace,
                    write);
}

int OpenInFolder(const fs::path& folder, const std::string& relative) {
  std::vector<std::string> parts = PartsOf(relative);
  Descriptor parent = OpenParent(folder, parts, relative);
  int fd = ::openat(parent.get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) Fail(relative, "cannot open the file: " + ErrnoText(errno));
  return fd;
}

}  // namespace impexp::host
