#pragma once
// Where the files that are installed beside the program lie: the loadable SQLite
// extension and the translation catalogs. They are looked for relative to the running
// program (/proc/self/exe), so that an installation works wherever it was put or moved:
// <program folder>/../lib/impexp and <program folder>/../share/impexp (the relative paths
// follow the install layout). The build tree is laid out the same way (bin/, lib/impexp/,
// share/impexp/), so the command and the tests find the files that were built. A program
// that is not installed beside them (a library user's own program) gets the folders
// under the prefix the library was installed to.
#include <filesystem>

namespace impexp::host {

// The folder of the running program; empty when it cannot be told.
std::filesystem::path ProgramFolder();

// The loadable extension that gives an SQLite connection the T-SQL collations and
// functions (platform/ado/sqlite/tsql_functions.h).
std::filesystem::path SqliteExtensionFile();

// The folder of the translation catalogs.
std::filesystem::path InstalledResourceFolder();

}  // namespace impexp::host
