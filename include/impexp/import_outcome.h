#pragma once
// The record of how an import call ended, kept for the host and the transfer report.
#include <cstdint>
#include <string>

#include "impexp/error.h"

namespace impexp::importing {

enum class OutcomeKind {
  kNone,            // no call yet
  kWritten,         // the row's main record was written
  kAlreadyPresent,  // the row was there already (a missing membership may have been added)
  kGuardStopped,    // the method's guard stopped it (blank key, nothing to resolve)
  kMissingParent,   // a tree node whose parent node is not in the target
  kFailed,          // an error; `message` holds the database's (or conversion's) message
};

const char* OutcomeKindName(OutcomeKind kind);

struct ImportOutcome {
  OutcomeKind kind = OutcomeKind::kNone;
  std::string message;              // the error's description for kFailed, else empty
  com::DatabaseCode database_code;  // the database's code of that error (origin kNone if none)
  int64_t target_id = 0;            // the target's id of the row's main record, when known
};

}  // namespace impexp::importing
