#pragma once
// Part of the library's public interface: include/impexp/pa_imp_exp_update.h. Inside the library
// the parse object and the data source of the service object come with it.
#include "impexp/frame/service_object.h"
#include "impexp/pa_imp_exp_update.h"
