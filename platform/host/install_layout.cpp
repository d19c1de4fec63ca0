#include "platform/host/install_layout.h"

#include <system_error>

namespace impexp::host {

namespace {

constexpr char kExtensionFile[] = "libimpexp_sqlite_ext.so";

// `relative` below the program's folder when it is there, else `installed`.
std::filesystem::path BesideProgram(const char* relative, const char* installed) {
  std::filesystem::path folder = ProgramFolder();
  std::error_code ec;
  if (!folder.empty()) {
    std::filesystem::path beside = (folder / relative).lexically_normal();
    if (std::filesystem::is_directory(beside, ec)) return beside;
  }
  return installed;
}

}  // namespace

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : program.parent_path();
}

std::filesystem::path SqliteExtensionFile() {
  return BesideProgram(IMPEXP_BIN_TO_EXTENSION, IMPEXP_INSTALLED_EXTENSION_DIR) / kExtensionFile;
}

std::filesystem::path InstalledResourceFolder() {
  return BesideProgram(IMPEXP_BIN_TO_RESOURCES, IMPEXP_INSTALLED_RESOURCE_DIR);
}

}  // namespace impexp::host
