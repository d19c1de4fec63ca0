#include "platform/ado/session.h"

#include "platform/ado/connection_string.h"

namespace impexp::ado {

std::unique_ptr<Session> OpenSession(std::string_view connection_string) {
  if (IsEmbeddedConnectionString(connection_string)) return OpenSqliteSession(connection_string);
  return OpenOdbcSession(connection_string);
}

}  // namespace impexp::ado
