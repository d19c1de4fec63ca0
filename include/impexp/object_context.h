#pragma once
// The object context of one call, as a transactional host gives it: the call's
// vote (SetComplete / SetAbort) and creation of components inside the same context.
#include <string_view>

#include "impexp/object.h"

namespace impexp::com {

enum class Vote { kNone, kComplete, kAbort };

class ObjectContext {
 public:
  void SetComplete() { vote_ = Vote::kComplete; }
  void SetAbort() { vote_ = Vote::kAbort; }
  Vote vote() const { return vote_; }
  // Creates a registered component that runs in this context (and its transaction).
  ObjectPtr CreateInstance(std::string_view prog_id);

 private:
  Vote vote_ = Vote::kNone;
};

// The context of the call running on this thread. Outside a hosted call there is
// none: throws Error(91, object variable not set), as a component outside its host sees.
ObjectContext& GetObjectContext();

// Makes `context` the current one for this thread while the scope lives (used by the host).
class ContextScope {
 public:
  explicit ContextScope(ObjectContext& context);
  ~ContextScope();
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  ObjectContext* previous_;
};

}  // namespace impexp::com
