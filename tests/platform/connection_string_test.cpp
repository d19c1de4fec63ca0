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

TEST(ConnectionStringTest, RedactionFailsClosed) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      // Keys that hold a secret by their name.
      {"Server=s;Pass=p1;x_Token=t1;ApiKey=k1;Secret Word=w1;UID=u",
       "Server=s;Pass=***;x_Token=***;ApiKey=***;Secret Word=***;UID=u"},
      // A string that cannot be read to its end shows its first key only.
      {"X={a;PWD=secret", "X=*** (the rest is not shown: it cannot be read)"},
      {"Driver=FreeTDS;Server={db1;UID=u;PWD=s3cr3tPW",
       "Driver=*** (the rest is not shown: it cannot be read)"},
      {"Driver=x;Password='unclosed;UID=u",
       "Driver=*** (the rest is not shown: it cannot be read)"},
      {"Driver=x;Server={a}b;PWD=p", "Driver=*** (the rest is not shown: it cannot be read)"},
      {"PWD={abc", "*** (not shown: it cannot be read)"},
      // A piece without '=' may be part of a secret written without braces.
      {"Driver=x;PWD=a;b;c", "Driver=x;PWD=***;***;***"},
      // "key=" inside a value that lost its ';'.
      {"Server=s PWD=p;UID=u", "Server=s PWD=***;UID=u"},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactConnectionString(c.in), c.out) << c.in;
}

TEST(ConnectionStringTest, MessagesLoseTheValueOfEverySecretKey) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Cannot connect to server db1 (connection string: Driver=FreeTDS;Server=db1;PWD=p1)",
       "Cannot connect to server db1 (connection string: Driver=FreeTDS;Server=db1;PWD=***"},
      {"Cannot open \"X={a;PWD=secret\": no", "Cannot open \"X={a;PWD=***"},
      {"login failed; Password={a;b};UID=u", "login failed; Password=***;UID=u"},
      {"a.FName = 'x' and FLevel=2", "a.FName = 'x' and FLevel=2"},
      {"PWD=***; again PWD=***", "PWD=***; again PWD=***"},
      // A quote that closes before the value ends: nothing after it is shown (found by
      // fuzzing).
      {"SECRET\t='R{_;Password='Zq7Xw9Kp';UID=u", "SECRET\t=***"},
      {"X;Password=\"a);Co;Password=\"x;Zq7Xw9Kp\";", "X;Password=***"},
      {"Cannot open \"PWD='a'b\": x", "Cannot open \"PWD=***"},
      // Hidden already, then quoted in a longer message: the rest is kept.
      {"D=x;PWD=***: Cannot connect to s (connection string: D=x;PWD=***): no; PWD=p",
       "D=x;PWD=***: Cannot connect to s (connection string: D=x;PWD=***): no; PWD=***"},
      {"PWD=***, then more", "PWD=***, then more"},
      // A braced connection string keeps its closing brace; a brace of the message
      // around it does not end a value.
      {"bad: ConnectString={D=x;PWD=p};UID=u", "bad: ConnectString={D=x;PWD=***};UID=u"},
      {"bad {here}: PWD=a}b;UID=u", "bad {here}: PWD=***;UID=u"},
      {"bad: \"Password\" = p;UID=u", "bad: \"Password\" = ***;UID=u"},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactMessage(c.in), c.out) << c.in;
}

TEST(ConnectionStringTest, OneTokenizerForBothForms) {
  // ODBC knows braces only; OLE DB also quotes. Both report what they cannot read.
  auto odbc = TokenizeConnectionString("A='x;y';B={p}}q};C={open", ConnectionQuoting::kOdbc);
  ASSERT_EQ(odbc.size(), 4u);
  EXPECT_EQ(odbc[0].value, "'x");
  EXPECT_FALSE(odbc[1].has_equals);
  EXPECT_EQ(odbc[2].value, "p}q");
  EXPECT_TRUE(odbc[2].readable);
  EXPECT_EQ(odbc[3].value, "open");
  EXPECT_FALSE(odbc[3].readable);
  auto ole = TokenizeConnectionString("A='x;y';B=\"p\"\"q\"", ConnectionQuoting::kOleDb);
  ASSERT_EQ(ole.size(), 2u);
  EXPECT_EQ(ole[0].value, "x;y");
  EXPECT_EQ(ole[1].value, "p\"q");
  EXPECT_EQ(ole[1].quote, '"');
}

}  // namespace
}  // namespace impexp::ado
