#pragma once
// Part of the library's public interface: include/impexp/client_base.h. Inside the library the
// parse object and the data source of the service object come with it.
#include "impexp/client_base.h"
#include "impexp/frame/service_object.h"
