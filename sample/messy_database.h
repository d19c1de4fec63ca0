#pragma once
// A payroll database shaped like a real company's rather than a demonstration: NULLs in
// every nullable column (property columns of each type included), 1900-01-01 and
// far-future dates, texts at their column's full length, apostrophes, brackets, % and _,
// leading and trailing blanks, CJK (also outside the Basic Multilingual Plane), accented
// and full-width letters, names that differ only in letter case or width, money at both
// ends of its range and with 4 decimals, a department tree deeper than 8 levels, deleted
// nodes and memberships, and two payroll classes (1 and 2) that share departments.
//
// The target form of a seed holds part of the same data under other ids, with its
// property columns numbered otherwise, some values changed and rows of its own: what a
// company database looks like that received part of the data before.
#include <cstdint>
#include <string>

#include "sample/sample_database.h"

namespace impexp::sample {

struct MessyOptions {
  uint64_t seed = 1;
  int employees = 60;
  bool target = false;  // the target form of the seed
  bool overwrite = false;
  // Money at the ends of its range (±922,337,203,685,477.5807) and 13 digits with 4
  // decimals; off, the same places hold amounts that a double keeps exactly.
  bool money_extremes = true;
};

// What a messy database holds counts as the sample's does.
using MessySummary = SampleSummary;

// Creates the database file at `path` (refusing an existing file unless `overwrite`)
// and fills it. The same options always give the same contents.
MessySummary CreateMessyDatabase(const std::string& path, const MessyOptions& options);

}  // namespace impexp::sample
