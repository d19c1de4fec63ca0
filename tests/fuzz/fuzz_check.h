#pragma once
// What the fuzz targets share: a failed oracle aborts with the input's story, so that
// libFuzzer (and the corpus runner) stop and keep the input.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace impexp::fuzz {

[[noreturn]] inline void Finding(std::string_view what, std::string_view input) {
  std::fprintf(stderr, "fuzz finding: %.*s\ninput (%zu bytes): %.*s\n",
               static_cast<int>(what.size()), what.data(), input.size(),
               static_cast<int>(input.size()), input.data());
  std::abort();
}

}  // namespace impexp::fuzz
