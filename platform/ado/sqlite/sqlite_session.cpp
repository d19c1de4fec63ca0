#include "platform/ado/connection_string.h"
#include "platform/ado/session.h"
#include "platform/com/error.h"

namespace impexp::ado {

std::unique_ptr<Session> OpenSqliteSession(std::string_view connection_string) {
  throw com::Error(com::kErrDatabase, "impexp.SQLite",
                   "embedded driver not built yet: " + RedactConnectionString(connection_string));
}

}  // namespace impexp::ado
