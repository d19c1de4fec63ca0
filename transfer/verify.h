#pragma once
// Part of the library's public interface: include/impexp/verify.h.
#include "impexp/verify.h"
