#pragma once
// Part of the library's public interface: include/impexp/decimal.h.
#include "impexp/decimal.h"
