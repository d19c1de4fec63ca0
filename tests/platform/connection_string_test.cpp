#include "platform/ado/connection_string.h"

#include <gtest/gtest.h>

namespace impexp::ado {
namespace {

TEST(ConnectionStringTest, ParsesBracedAndPlainValues) {
  auto pairs = ParseConnectionString("Driver=SQLite; Database = {/tmp/a;b.db} ;x=1");
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[1].key, "Database");
  EXPECT_EQ(pairs[1].value, "/tmp/a;b.db");
  EXPECT_EQ(FindConnectionValue(pairs, "DRIVER"), "SQLite");
  EXPECT_TRUE(IsEmbeddedConnectionString("driver=sqlite;database=x.db"));
  EXPECT_FALSE(IsEmbeddedConnectionString("Driver=FreeTDS;Server=s"));
}

TEST(ConnectionStringTest, RedactionHidesEveryPasswordForm) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Driver=FreeTDS;UID=sa;PWD=secret", "Driver=FreeTDS;UID=sa;PWD=***"},
      {"Provider=SQLOLEDB;Password={a;b}};c};User ID=u",
       "Provider=SQLOLEDB;Password=***;User ID=u"},
      {"ConnectString={Driver=x;pwd=abc};Language=CHS",
       "ConnectString={Driver=x;pwd=***};Language=CHS"},
      {"Driver=SQLite;Database=/a.db", "Driver=SQLite;Database=/a.db"},
      {"Provider=SQLOLEDB;Password=\"se;c\"\"ret\";User ID=u",
       "Provider=SQLOLEDB;Password=***;User ID=u"},
      {"ConnectString={Provider=SQLOLEDB;Password='a;b''c'};Language=CHS",
       "ConnectString={Provider=SQLOLEDB;Password=***};Language=CHS"},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactConnectionString(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace impexp::ado
