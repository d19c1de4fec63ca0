#pragma once
// Part of the library's public interface: include/impexp/runtime.h. Inside the library
// the connections it enlists come with it.
#include "impexp/runtime.h"
#include "platform/ado/connection.h"
