#pragma once
// Part of the library's public interface: include/impexp/recordset.h.
#include "impexp/recordset.h"
