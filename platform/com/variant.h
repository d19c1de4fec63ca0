#pragma once
// Part of the library's public interface: include/impexp/variant.h.
#include "impexp/variant.h"
