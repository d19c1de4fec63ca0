#pragma once
// Part of the library's public interface: include/impexp/service_object.h. Inside the
// component the parse object and the data source come with it.
#include "impexp/frame/c_data_source.h"
#include "impexp/frame/c_parse.h"
#include "impexp/service_object.h"
