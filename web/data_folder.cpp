#include "web/data_folder.h"

#include <algorithm>
#include <fstream>

#include "platform/text/strings.h"
#include "web/web_error.h"

namespace fs = std::filesystem;

namespace impexp::web {

namespace {

// Inside `root` (both canonical): the same path or below it, compared part by part so
// that "/data2" is not taken for a file of "/data".
bool IsInside(const fs::path& path, const fs::path& root) {
  auto [root_end, path_at] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return root_end == root.end();
}

bool LooksLikeTransferFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(512, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return head.find("\"impexp-transfer\"") != std::string::npos;
}

}  // namespace

bool IsDatabaseName(const fs::path& path) {
  std::string ext = text::AsciiLower(path.extension().string());
  return ext == ".db" || ext == ".sqlite" || ext == ".sqlite3";
}

DataFolder::DataFolder(const fs::path& root) {
  std::error_code ec;
  root_ = fs::canonical(root, ec);
  if (ec || !fs::is_directory(root_))
    throw std::runtime_error("the data folder " + root.string() + " is not an existing folder");
}

std::vector<FolderEntry> DataFolder::List() const {
  std::vector<FolderEntry> entries;
  for (const auto& item : fs::directory_iterator(root_)) {
    std::error_code ec;
    fs::path target = fs::canonical(item.path(), ec);
    if (ec || !IsInside(target, root_) || !fs::is_regular_file(target)) continue;
    FolderEntry entry{item.path().filename().string(), FileKind::kDatabase,
                      static_cast<int64_t>(fs::file_size(target, ec))};
    if (IsDatabaseName(item.path()))
      entries.push_back(entry);
    else if (item.path().extension() == ".json" && LooksLikeTransferFile(target))
      entries.push_back({entry.name, FileKind::kTransferFile, entry.bytes});
  }
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

fs::path DataFolder::Checked(const std::string& name) const {
  if (name.empty() || name.find('\0') != std::string::npos || name.find('\\') != std::string::npos)
    throw WebError(400, "not a file name: \"" + name + "\"");
  fs::path relative(name);
  if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
    throw WebError(403, "only files inside the data folder can be named, not \"" + name + "\"");
  for (const auto& part : relative)
    if (part == "..")
      throw WebError(403, "only files inside the data folder can be named, not \"" + name + "\"");
  // Symbolic links are followed before the check, so a link leading out is refused too.
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(root_ / relative, ec);
  if (ec || !IsInside(resolved, root_) || resolved == root_)
    throw WebError(403, "only files inside the data folder can be named, not \"" + name + "\"");
  return resolved;
}

fs::path DataFolder::Existing(const std::string& name) const {
  fs::path path = Checked(name);
  if (!fs::is_regular_file(path))
    throw WebError(404, "no file \"" + name + "\" in the data folder");
  return path;
}

std::unique_ptr<host::FolderFileReader> DataFolder::Open(const std::string& name) const {
  Existing(name);
  try {
    return std::make_unique<host::FolderFileReader>(root_, name);
  } catch (const host::FolderFileError& e) {
    throw WebError(403, "\"" + name + "\" cannot be read inside the data folder: " + e.reason());
  }
}

fs::path DataFolder::Fresh(const std::string& name) const {
  fs::path path = Checked(name);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(root_ / fs::path(name), ec)) || fs::exists(path))
    throw WebError(409, "\"" + name + "\" exists already in the data folder");
  if (!fs::is_directory(path.parent_path()))
    throw WebError(404, "no folder for \"" + name + "\" in the data folder");
  return path;
}

}  // namespace impexp::web
