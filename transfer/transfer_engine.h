#pragma once
// Part of the library's public interface: include/impexp/transfer_engine.h.
#include "impexp/transfer_engine.h"
