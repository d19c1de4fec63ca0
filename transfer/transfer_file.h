#pragma once
// Part of the library's public interface: include/impexp/transfer_file.h.
#include "impexp/transfer_file.h"
