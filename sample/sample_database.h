#pragma once
// A realistic, deterministic payroll database for demonstrations, tests and benchmarks:
// a three-level department tree with a few deleted nodes, banks, employees with
// Chinese names, groups, duties, degrees and links, user-defined properties with
// values, payroll items with data columns, formulas, a zero-setting rule, a
// seven-bracket tax rate table, tax items with members, a tax initialisation and
// reference lists, in two payroll classes (1 and 2).
#include <cstdint>
#include <functional>
#include <string>

namespace impexp::sample {

struct SampleOptions {
  int employees = 200;
  uint64_t seed = 1;
  bool overwrite = false;
  // Called now and then with (employees written, employees in all).
  std::function<void(int64_t, int64_t)> progress;
};

struct SampleSummary {
  int64_t departments = 0;
  int64_t banks = 0;
  int64_t employees = 0;
  int64_t properties = 0;
  int64_t payroll_items = 0;
  int64_t reference_codes = 0;
};

// Creates the database file at `path` (refusing an existing file unless `overwrite`)
// and fills it. The same options always give the same contents.
SampleSummary CreateSampleDatabase(const std::string& path, const SampleOptions& options);

}  // namespace impexp::sample
