#pragma once
// Part of the library's public interface: include/impexp/import_outcome.h.
#include "impexp/import_outcome.h"
