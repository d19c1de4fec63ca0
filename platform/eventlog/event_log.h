#pragma once
// Where the component's notices go. The component runs unattended, so a message box it
// raises is written to the system log instead of being shown. By default notices go to
// syslog under the notice's source name; tests and the command swap in another sink.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace impexp::eventlog {

// Message-box styles that notices use.
inline constexpr int32_t kStylePlain = 0;         // OK button only, no icon
inline constexpr int32_t kStyleInformation = 64;  // information icon

struct Notice {
  std::string source;  // the component that raises it, e.g. "Quor_ZelPAImpExp"
  std::string prompt;
  std::string title;  // empty: no title of its own
  int32_t style = kStylePlain;
  bool operator==(const Notice&) const = default;
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Write(const Notice& notice) = 0;
};

// Writes a notice to the current sink. Never throws for the syslog sink.
void Write(const Notice& notice);

// Makes `sink` the process's sink (nullptr: back to syslog) and returns the previous
// one (nullptr when it was syslog). The sink must outlive its time as the sink.
Sink* SetSink(Sink* sink);

// Puts a sink in place for the life of the scope and restores the previous one.
class ScopedSink {
 public:
  explicit ScopedSink(Sink& sink);
  ~ScopedSink();
  ScopedSink(const ScopedSink&) = delete;
  ScopedSink& operator=(const ScopedSink&) = delete;

 private:
  Sink* previous_;
};

// Keeps every notice written to it, in order (tests, and the command's check verb).
class CapturingSink : public Sink {
 public:
  void Write(const Notice& notice) override;
  std::vector<Notice> notices() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Notice> notices_;
};

// The default sink: one syslog entry per notice, opened under the notice's source name.
class SyslogSink : public Sink {
 public:
  void Write(const Notice& notice) override;
  // The text of the entry: "title: prompt" (the prompt alone without a title), line
  // breaks in the prompt shown as " | ".
  static std::string EntryText(const Notice& notice);
};

}  // namespace impexp::eventlog
