#pragma once
// Files made inside a folder that someone else may also write to (the page's data folder,
// the folder of an export's output): every new file is created exclusively, relative to
// the folder's descriptor and without following a symbolic link at any step, under a
// temporary name, and renamed into place only once it is complete. A link planted at the
// temporary or the final name can neither redirect the write nor survive as the result.
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <functional>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

namespace impexp::host {

// A file that cannot be created, written or put in place; what() names the file and why.
class FolderFileError : public std::runtime_error {
 public:
  FolderFileError(const std::string& name, std::string reason, bool name_taken = false)
      : std::runtime_error(name + ": " + reason),
        reason_(std::move(reason)),
        name_taken_(name_taken) {}
  // Why, without the name ("exists already", "cannot create the file: ...").
  const std::string& reason() const { return reason_; }
  // True when the name was refused because something holds it already.
  bool name_taken() const { return name_taken_; }

 private:
  std::string reason_;
  bool name_taken_;
};

// Writes `relative` (a '/'-separated name below `folder`; every folder on the way must
// exist and be a real folder, not a link) through `write`, then renames it into place.
// With `replace` an existing file at the name is replaced (a link there is replaced as a
// link, never followed); without it an existing name is refused (FolderFileError) and
// the name stays as it was. Whatever `write` throws is passed on after the temporary
// file is removed: a failure leaves nothing behind, nor does SIGINT or SIGTERM in a
// process that leaves those signals to their default (the temporary file is removed,
// then the signal takes its usual effect).
void WriteFileInFolder(const std::filesystem::path& folder, const std::string& relative,
                       bool replace, const std::function<void(std::ostream&)>& write);

// The same for a path given as a whole: the last part is the name, the rest the folder
// (followed as the caller gave it).
void WriteFileAt(const std::filesystem::path& path, bool replace,
                 const std::function<void(std::ostream&)>& write);

// A file of a folder read the same way: opened relative to the folder's descriptor, with
// no symbolic link followed at any step, so that a link swapped in after the name was
// checked is refused (FolderFileError) instead of read.
class FolderFileReader {
 public:
  FolderFileReader(const std::filesystem::path& folder, const std::string& relative);
  std::istream& stream() { return in_; }

 private:
  __gnu_cxx::stdio_filebuf<char> buffer_;
  std::istream in_;
};

// A new folder of the system's temporary folder that only this process's user can enter,
// removed with what it holds when the object goes.
class PrivateFolder {
 public:
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A copy of the file at `from` (a private place of this process) written into the folder
// as WriteFileInFolder writes, never replacing what holds the name.
void CopyFileIntoFolder(const std::filesystem::path& from, const std::filesystem::path& folder,
                        const std::string& relative);

}  // namespace impexp::host
