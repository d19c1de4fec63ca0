#pragma once
// Part of the library's public interface: include/impexp/object.h.
#include "impexp/object.h"
