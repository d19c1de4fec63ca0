#pragma once
// What a transfer or an import checks before it writes anything: the source and the
// target are two databases, the target can be written, and no other writer holds it.
// Every refusal is one line that names the database as the caller gave it and says
// that nothing was written; sources are opened so that reading them writes nothing.
#include <functional>
#include <string>

#include "transfer/database_name.h"

namespace impexp::ado {
class Session;
}

namespace impexp::transfer {

// The longest wait for another writer's lock a caller may ask for, in seconds (a day).
inline constexpr int kLongestLockWait = 86400;

// Told once, before the wait begins, that another writer holds the target's lock.
using LockWaitNotice = std::function<void()>;

// Throws com::Error when `source` and `target` are the same database: the same file
// (by device and inode, whatever the path), or the same database on the same server
// when both connection strings name them.
void RequireDistinctDatabases(const Database& source, const Database& target);

// Throws com::Error, "<target> cannot be written (<why>); nothing was written", when the
// target cannot be written (a read-only file or folder, a database the driver opened
// read-only, a write refused by the database), and "<target> is in use by another
// process; nothing was written" when another writer still holds its lock after
// `wait_seconds` (0: it is not waited for). A write is tried inside a transaction that
// is rolled back. The target must exist and hold the payroll tables (RequirePayrollTarget).
void RequireWritableTarget(const Database& target, int wait_seconds,
                           const LockWaitNotice& waiting = {});

// Begins the transaction of a run's first write on `session`, waiting up to
// `wait_seconds` for another writer's lock, and proves with a write that is undone at
// once that the database takes writes; the transaction stays open. Refuses as
// RequireWritableTarget does, naming the database `name`; afterwards later statements
// wait for locks as long as the driver's default.
void BeginWriting(ado::Session& session, const std::string& name, int wait_seconds,
                  const LockWaitNotice& waiting = {});

// A database the caller knows by its property string `dsn` and shows as `display`.
Database DatabaseOfDsn(const std::string& dsn, const std::string& display);

// `dsn` with the embedded driver told to write nothing to the file and to leave no file
// beside it (Mode=Read); other drivers' property strings are returned as they are.
std::string ReadOnlyDsn(const std::string& dsn);

}  // namespace impexp::transfer
