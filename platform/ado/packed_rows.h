#pragma once
// Part of the library's public interface: include/impexp/packed_rows.h.
#include "impexp/packed_rows.h"
