#pragma once
// Part of the library's public interface: include/impexp/transfer_report.h.
#include "impexp/transfer_report.h"
