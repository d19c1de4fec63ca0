#pragma once
// Part of the library's public interface: include/impexp/import_plan.h.
#include "impexp/import_plan.h"
