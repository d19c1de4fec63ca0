#pragma once
// The parse object and the data source of a service object's current call, for the
// library's own code outside the service classes (the transfer engine reads references
// on the export's connection) and for its tests. Not installed.
#include <memory>

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "impexp/service_object.h"

namespace impexp::frame {

struct ServiceObjectParts {
  static const std::shared_ptr<CParse>& ParseObject(const ServiceObject& object) {
    return object.parse_;
  }
  static const std::shared_ptr<CDataSource>& DataSource(const ServiceObject& object) {
    return object.data_source_;
  }
};

}  // namespace impexp::frame
