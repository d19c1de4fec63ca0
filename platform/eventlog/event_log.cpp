#include "platform/eventlog/event_log.h"

#include <syslog.h>

namespace impexp::eventlog {

namespace {

const std::string kUnnamedSource = "impexp";

std::mutex sink_mutex;
Sink* current_sink = nullptr;  // nullptr: the syslog sink

SyslogSink& DefaultSink() {
  static SyslogSink sink;
  return sink;
}

// The priority follows the message box's icon bits (16 stop, 32 question, 48 warning,
// 64 information); a plain box is an ordinary notice.
int Priority(int32_t style) {
  switch (style & 0x70) {
    case 16:
      return LOG_ERR;
    case 48:
      return LOG_WARNING;
    case 64:
      return LOG_INFO;
    default:
      return LOG_NOTICE;
  }
}

}  // namespace

void Write(const Notice& notice) {
  Sink* sink;
  {
    std::lock_guard lock(sink_mutex);
    sink = current_sink ? current_sink : &DefaultSink();
  }
  sink->Write(notice);
}

Sink* SetSink(Sink* sink) {
  std::lock_guard lock(sink_mutex);
  Sink* previous = current_sink;
  current_sink = sink;
  return previous;
}

ScopedSink::ScopedSink(Sink& sink) : previous_(SetSink(&sink)) {}
ScopedSink::~ScopedSink() { SetSink(previous_); }

void CapturingSink::Write(const Notice& notice) {
  std::lock_guard lock(mutex_);
  notices_.push_back(notice);
}

std::vector<Notice> CapturingSink::notices() const {
  std::lock_guard lock(mutex_);
  return notices_;
}

std::string SyslogSink::EntryText(const Notice& notice) {
  std::string prompt;
  for (size_t i = 0; i < notice.prompt.size(); ++i) {
    char c = notice.prompt[i];
    if (c == '\r' || c == '\n') {
      // One separator for a CR LF pair as for a lone CR or LF.
      if (c == '\r' && i + 1 < notice.prompt.size() && notice.prompt[i + 1] == '\n') ++i;
      prompt += " | ";
    } else {
      prompt += c;
    }
  }
  return notice.title.empty() ? prompt : notice.title + ": " + prompt;
}

void SyslogSink::Write(const Notice& notice) {
  // openlog keeps the ident pointer, so the name lives in a static that changes only
  // under the lock, together with the log it names.
  static std::mutex mutex;
  static std::string ident;
  std::lock_guard lock(mutex);
  const std::string& wanted = notice.source.empty() ? kUnnamedSource : notice.source;
  if (ident != wanted) {
    ident = wanted;
    openlog(ident.c_str(), LOG_PID, LOG_USER);
  }
  syslog(Priority(notice.style), "%s", EntryText(notice).c_str());
}

}  // namespace impexp::eventlog
