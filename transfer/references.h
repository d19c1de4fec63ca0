#pragma once
// The references of exported rows (include/impexp/references.h) and how the export
// collects them from the source.
#include "impexp/references.h"
#include "platform/ado/connection.h"

namespace impexp::transfer {

// Reads, from the source connection, the keys of every id that the rows of `list`
// (a GetList result) refer to. Ids that the source does not hold are left out.
References CollectReferences(ado::Connection& source, const tovan::Dictionary& list);

}  // namespace impexp::transfer
