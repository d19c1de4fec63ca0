#pragma once
// Part of the library's public interface: include/impexp/datetime.h.
#include "impexp/datetime.h"
