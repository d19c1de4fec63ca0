#pragma once
// The floor a transfer is measured against: the rows a transfer wrote, copied by
// INSERT ... SELECT from the transferred database into an empty payroll database
// on a connection opened as the embedded driver opens one (same pragmas, same
// column-rule triggers).
#include <cstdint>
#include <string>

namespace impexp::bench {

struct FloorRun {
  double seconds = 0;
  int64_t rows = 0;  // rows copied: those the transfer wrote
};

// Copies into a fresh payroll database at `scratch` every row of `transferred` that an
// empty payroll database does not hold already; the property columns the transfer added
// are added first, outside the timing.
FloorRun MeasureFloor(const std::string& transferred, const std::string& scratch);

}  // namespace impexp::bench
