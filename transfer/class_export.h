#pragma once
// Part of the library's public interface: include/impexp/class_export.h.
#include "impexp/class_export.h"
