#pragma once
// Base of every object that can sit in a variant: dictionaries, recordsets, the
// outside components created by ProgID. Objects are shared, like COM references.
#include <memory>

namespace impexp::com {

class Object {
 public:
  virtual ~Object() = default;
};

using ObjectPtr = std::shared_ptr<Object>;

}  // namespace impexp::com
