#pragma once
// Part of the library's public interface: include/impexp/error.h.
#include "impexp/error.h"
