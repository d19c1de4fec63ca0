#pragma once
// The page's files (HTML, script, style sheet, catalogs), compiled into the program by
// the build from web/page/ and resources/web.*.json.
#include <string_view>

namespace impexp::web {

// The contents of the file `name` ("index.html", "web.EN.json", ...); found is false
// for a name the build did not embed.
struct Asset {
  bool found = false;
  std::string_view data;
};
Asset FindAsset(std::string_view name);

// The content type for a file name, by its extension.
std::string_view ContentTypeOf(std::string_view name);

}  // namespace impexp::web
