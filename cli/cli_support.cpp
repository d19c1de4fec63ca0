/*
 * Turns a database's error code into the suffix error lines end with, and sends traced statements
 * to stderr.
 */
#include "cli/cli_support.h"

#include <iostream>

namespace impexp::cli {

StderrTrace::StderrTrace()
    : scope_([](std::string_view sql) { std::cerr << "trace: " << sql << '\n'; }) {}

std::string CodeSuffix(const com::DatabaseCode& code) {
  std::string text = code.Text();
  return text.empty() ? text : " [" + text + "]";
}

}  // namespace impexp::cli
