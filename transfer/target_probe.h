#pragma once
// Read-only questions the transfer asks of the target while it imports: does a
// referenced number or name exist there, and what does an existing row hold. Every
// question runs through the host, inside the transfer's own transaction.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "impexp/host_runtime.h"
#include "impexp/recordset.h"
#include "impexp/tovan_dictionary.h"
#include "platform/ado/connection.h"

namespace impexp::transfer {

class TargetProbe {
 public:
  TargetProbe(host::Runtime& runtime, std::string connect_string)
      : runtime_(runtime), connect_string_(std::move(connect_string)) {}

  // True when `sql` returns a row; answers are cached by statement text until Forget().
  bool Exists(const std::string& sql);
  // The first row `sql` returns, as a dictionary; nullptr when there is none.
  std::shared_ptr<tovan::Dictionary> FirstRow(const std::string& sql);
  // Every row `sql` returns.
  std::shared_ptr<ado::Recordset> Query(const std::string& sql);
  // Drops cached answers (after the target changed).
  void Forget() { exists_.clear(); }

 private:
  host::Runtime& runtime_;
  std::string connect_string_;
  std::map<std::string, bool> exists_;
};

}  // namespace impexp::transfer
