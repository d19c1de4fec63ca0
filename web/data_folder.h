#pragma once
// The data folder that `impexp serve --data DIR` names: the only place whose files the
// page can name. Every name is checked before use: no absolute path, no "..", and the
// file (followed through symbolic links) must lie inside the folder.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/folder_file.h"

namespace impexp::web {

enum class FileKind { kDatabase, kTransferFile };

struct FolderEntry {
  std::string name;  // relative to the folder, '/'-separated
  FileKind kind;
  int64_t bytes = 0;
};

class DataFolder {
 public:
  // Throws std::runtime_error when `root` is not an existing folder.
  explicit DataFolder(const std::filesystem::path& root);

  const std::filesystem::path& root() const { return root_; }
  // The database files (.db, .sqlite, .sqlite3) and transfer files (.json starting as
  // one) at the top of the folder, by name.
  std::vector<FolderEntry> List() const;
  // The canonical path of an existing file `name`. Throws WebError 400 for a malformed
  // name, 403 for one leading outside the folder, 404 for a missing file.
  std::filesystem::path Existing(const std::string& name) const;
  // An existing file `name` opened for reading, checked as Existing checks it and opened
  // relative to the folder without following a link (WebError 403 for a link met on the
  // way, even one swapped in after the check).
  std::unique_ptr<host::FolderFileReader> Open(const std::string& name) const;
  // The path for a new file `name` (its folder must exist inside this one). Throws as
  // Existing does, and WebError 409 when the file exists already.
  std::filesystem::path Fresh(const std::string& name) const;

 private:
  std::filesystem::path Checked(const std::string& name) const;

  std::filesystem::path root_;
};

// True when `path` names a file a payroll database lives in, by its extension.
bool IsDatabaseName(const std::filesystem::path& path);

}  // namespace impexp::web
