#include "platform/ado/connection_string.h"
#include "platform/ado/session.h"
#include "platform/com/error.h"

namespace impexp::ado {

std::unique_ptr<Session> OpenOdbcSession(std::string_view connection_string) {
  throw com::Error(com::kErrDatabase, "impexp.ODBC",
                   "no driver for connection string: " +
                       RedactConnectionString(connection_string));
}

}  // namespace impexp::ado
