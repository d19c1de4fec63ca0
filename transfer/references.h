#pragma once
// The references of exported rows (include/impexp/references.h) and how the export
// collects them from the source.
#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "impexp/references.h"
#include "platform/ado/connection.h"

namespace impexp::transfer {

// Reads, from the source connection, the keys of every id that the rows of `list`
// (a GetList result) refer to. Ids that the source does not hold are left out.
References CollectReferences(ado::Connection& source, const tovan::Dictionary& list);

// The same, gathered while the rows pass by: Begin for each section (its GetList key),
// Row for each of its rows, then Read once every section was seen.
class ReferenceCollector {
 public:
  ReferenceCollector();
  ~ReferenceCollector();
  void Begin(std::string_view section, const std::vector<ado::FieldInfo>& fields);
  void Row(const com::Variant* values);
  References Read(ado::Connection& source) const;

 private:
  struct IdSets;
  std::unique_ptr<IdSets> ids_;
  std::vector<std::pair<size_t, std::set<int64_t>*>> columns_;  // of the current section
};

}  // namespace impexp::transfer
