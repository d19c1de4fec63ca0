#pragma once
// The interface table of the component: ProgIDs, dispatch ids, and calls by method
// name or dispatch id with variant arguments, as a late-binding client makes them.
#include <cstdint>
#include <string_view>
#include <vector>

#include "impexp/host_runtime.h"
#include "impexp/object.h"
#include "impexp/variant.h"
#include "platform/ado/connection.h"

namespace impexp::typelib {

inline constexpr const char* kLibraryName = "Quor_ZelPAImpExp";

struct MethodInfo {
  std::string_view name;
  int32_t dispatch_id;
  int min_args;  // sDsn and the required arguments
  int max_args;  // with the optional ones
};

struct ClassInfo {
  std::string_view name;     // "PaImpExpUpdate"
  std::string_view prog_id;  // "Quor_ZelPAImpExp.PaImpExpUpdate"
  host::TransactionAttribute transaction;
  std::vector<MethodInfo> methods;  // in the order of the interface
};

const std::vector<ClassInfo>& Classes();
// The class of a ProgID or a plain class name (case-insensitive), or nullptr.
const ClassInfo* FindClass(std::string_view prog_id_or_name);
// A method by name (case-insensitive) or by dispatch id written in decimal or 0x hex.
const MethodInfo* FindMethod(const ClassInfo& cls, std::string_view name_or_dispatch_id);

// Registers the three service classes in the component registry.
void RegisterClasses();

// Calls a method late-bound. Arguments are the method's parameters in order; by-reference
// arguments may be changed. With a runtime the call is hosted with its class's
// transaction attribute; without one it runs bare, as outside the host. Errors: unknown
// method (438), wrong number of arguments (450), an argument of the wrong type (13), and
// whatever the method itself passes on.
com::Variant Invoke(host::Runtime* runtime, const ClassInfo& cls, com::Object& object,
                    const MethodInfo& method, std::vector<com::Variant>& args);

}  // namespace impexp::typelib
