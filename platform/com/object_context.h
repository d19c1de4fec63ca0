#pragma once
// Part of the library's public interface: include/impexp/object_context.h.
#include "impexp/object_context.h"
