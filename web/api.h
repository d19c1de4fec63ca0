#pragma once
// The JSON API behind the page, over the transfer engine: what the data folder and the
// connections file hold, the classes of a source, previews and runs as jobs, their
// rows and reports, verification, export to and import from transfer files.
#include <cstddef>

#include "web/job.h"
#include "web/places.h"

namespace impexp::web::http {
class Server;
}

namespace impexp::web {

struct ApiContext {
  Places places;
  JobBoard jobs;
  size_t max_body_bytes = 0;
};

// Adds the /api/... routes. The caller has checked the token before any of them runs.
void AddApiRoutes(http::Server& server, ApiContext& context);

}  // namespace impexp::web
