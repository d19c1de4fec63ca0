#pragma once
// Part of the library's public interface: include/impexp/dictionary.h.
#include "impexp/dictionary.h"
