#include "platform/eventlog/event_log.h"

#include <gtest/gtest.h>

namespace impexp::eventlog {
namespace {

TEST(EventLogTest, ScopedSinksNestAndRestore) {
  CapturingSink outer;
  CapturingSink inner;
  {
    ScopedSink outer_scope(outer);
    Write({"A", "first", "", kStylePlain});
    {
      ScopedSink inner_scope(inner);
      Write({"A", "second", "T", kStyleInformation});
    }
    Write({"A", "third", "", kStylePlain});
  }
  EXPECT_EQ(outer.notices(), (std::vector<Notice>{{"A", "first", "", kStylePlain},
                                                  {"A", "third", "", kStylePlain}}));
  EXPECT_EQ(inner.notices(), (std::vector<Notice>{{"A", "second", "T", kStyleInformation}}));
  EXPECT_EQ(SetSink(nullptr), nullptr) << "back to the syslog sink";
}

TEST(EventLogTest, SyslogEntryKeepsTitleAndPromptOnOneLine) {
  struct Case {
    Notice notice;
    const char* entry;
  } cases[] = {
      {{"Q", "应用服务器无法连接数据库。\r\nno such file", "系统提示", kStyleInformation},
       "系统提示: 应用服务器无法连接数据库。 | no such file"},
      {{"Q", "-2147217843", "", kStylePlain}, "-2147217843"},
      {{"Q", "a\nb\rc\r\n", "T", kStylePlain}, "T: a | b | c | "},
  };
  for (const auto& c : cases) EXPECT_EQ(SyslogSink::EntryText(c.notice), c.entry);
}

}  // namespace
}  // namespace impexp::eventlog
