#include "cli/cli_support.h"

#include <iostream>

namespace impexp::cli {

StderrTrace::StderrTrace()
    : scope_([](std::string_view sql) { std::cerr << "trace: " << sql << '\n'; }) {}

}  // namespace impexp::cli
