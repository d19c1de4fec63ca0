// The data folder's confinement: which names the page may use, on a real folder with
// real symbolic links.
#include "web/data_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_folder.h"
#include "web/places.h"
#include "web/server.h"
#include "web/web_error.h"

namespace fs = std::filesystem;

namespace impexp::web {
namespace {

// Fixture: a temporary folder holding data (files, a subfolder sub, two JSON files), with
// outside.db and data2 beside it, and three symbolic links inside data: out.db to the file
// outside, away to the data2 folder, and alias.db to data/a.db.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = folder_.path();
    fs::create_directories(base_ / "data" / "sub");
    fs::create_directories(base_ / "data2");
    Touch(base_ / "data" / "a.db");
    Touch(base_ / "data" / "sub" / "b.db");
    Touch(base_ / "data" / "notes.txt");
    Touch(base_ / "outside.db");
    Touch(base_ / "data2" / "x.db");
    std::ofstream(base_ / "data" / "class1.json") << "{\"format\": \"impexp-transfer\"}";
    std::ofstream(base_ / "data" / "other.json") << "{\"a\": 1}";
    fs::create_symlink(base_ / "outside.db", base_ / "data" / "out.db");
    fs::create_symlink(base_ / "data2", base_ / "data" / "away");
    // alias.db is the one link whose target stays inside, so the tests expect it to resolve to
    // a.db's canonical path.
    fs::create_symlink(base_ / "data" / "a.db", base_ / "data" / "alias.db");
  }
  static void Touch(const fs::path& path) { std::ofstream(path) << ""; }

  impexp::testing::TempFolder folder_;
  fs::path base_;
};

TEST_F(DataFolderTest, NamesInsideAreFoundAndEveryWayOutIsRefused) {
  DataFolder folder(base_ / "data");
  // Existing returns paths with links resolved, so each expectation is built from the canonical
  // root rather than from base_.
  const fs::path root = fs::canonical(base_ / "data");
  EXPECT_EQ(folder.Existing("a.db"), root / "a.db");
  EXPECT_EQ(folder.Existing("sub/b.db"), root / "sub" / "b.db");
  EXPECT_EQ(folder.Existing("./a.db"), root / "a.db");
  EXPECT_EQ(folder.Existing("alias.db"), root / "a.db");  // a link that stays inside

  struct Case {
    std::string name;
    int status;
  };
  // Each refusal's expected status: 400 for a malformed name (empty, backslashes, an embedded
  // NUL), 403 for a name that leaves or could leave the folder (any "..", absolute paths, links
  // out, "."), and 404 for a name that is missing.
  const Case refused[] = {
      {"../outside.db", 403},
      {"sub/../../outside.db", 403},
      {"sub/../a.db", 403},  // ".." is refused even where it would stay inside
      {(base_ / "outside.db").string(), 403},
      {(base_ / "data" / "a.db").string(), 403},
      {"out.db", 403},     // a symbolic link leading out
      {"away/x.db", 403},  // through a linked folder
      {"../data2/x.db", 403},
      {"", 400},
      {"sub\\..\\..\\outside.db", 400},
      {std::string("a.db\0x", 6), 400},
      {"missing.db", 404},
      {".", 403},
  };
  // A call that returns instead of throwing WebError counts as a failure.
  for (const Case& c : refused) {
    try {
      folder.Existing(c.name);
      ADD_FAILURE() << "accepted: " << c.name;
    } catch (const WebError& e) {
      EXPECT_EQ(e.status(), c.status) << c.name << ": " << e.what();
    }
  }
}

TEST_F(DataFolderTest, FreshNamesMustBeNewAndInside) {
  DataFolder folder(base_ / "data");
  EXPECT_EQ(folder.Fresh("new.db"), fs::canonical(base_ / "data") / "new.db");
  // a.db and alias.db already exist, so they get 409; out.db gets 403 because its target lies
  // outside the folder.
  for (const std::string name : {"a.db", "out.db", "alias.db"}) {
    try {
      folder.Fresh(name);
      ADD_FAILURE() << "accepted: " << name;
    } catch (const WebError& e) {
      EXPECT_EQ(e.status(), name == "out.db" ? 403 : 409) << name;
    }
  }
  EXPECT_THROW(folder.Fresh("../new.db"), WebError);
  // The folder nofolder does not exist, so there is no place to create new.db in.
  EXPECT_THROW(folder.Fresh("nofolder/new.db"), WebError);
}

TEST_F(DataFolderTest, ListingShowsDatabasesAndTransferFilesThatStayInside) {
  std::vector<std::string> names;
  // The expected list shows the listing is not recursive and has no folders: it leaves out
  // sub/b.db, notes.txt, other.json (which lacks the transfer format), the link out.db and the
  // folder link away.
  for (const auto& entry : DataFolder(base_ / "data").List())
    names.push_back(entry.name + (entry.kind == FileKind::kDatabase ? " db" : " transfer"));
  EXPECT_EQ(names, (std::vector<std::string>{"a.db db", "alias.db db", "class1.json transfer"}));
}

TEST_F(DataFolderTest, ConnectionsGiveTheirNamesOnlyAndFilesTheirProperties) {
  fs::path connections = base_ / "connections.json";
  // The connections file maps each name to an ODBC connection string; the page only ever sees the
  // names.
  std::ofstream(connections)
      << R"({"payroll": "Driver=FreeTDS;Server=db1;Database=pay;UID=u;PWD=secret"})";
  Places places((base_ / "data").string(), connections.string());
  EXPECT_EQ(places.ConnectionNames(), std::vector<std::string>{"payroll"});
  Database db = places.Resolve({"connection", "payroll"});
  EXPECT_EQ(db.label, "payroll");
  // A named connection's dsn wraps its string in ConnectString={...} and appends Language=CHS.
  EXPECT_EQ(db.dsn,
            "ConnectString={Driver=FreeTDS;Server=db1;Database=pay;UID=u;PWD=secret};"
            "Language=CHS");
  Database file = places.Resolve({"file", "a.db"});
  EXPECT_EQ(file.dsn, "ConnectString={Driver=SQLite;Database=" +
                          (fs::canonical(base_ / "data") / "a.db").string() +
                          ";Links=Refuse};Language=CHS");
  // alias.db resolves to the same target as a.db, so both share one key.
  EXPECT_EQ(places.Resolve({"file", "alias.db"}).key, file.key);  // one target, one key
  EXPECT_THROW(places.Resolve({"connection", "nope"}), WebError);
  // class1.json is a transfer file, not a database, so it cannot be resolved as one.
  EXPECT_THROW(places.Resolve({"file", "class1.json"}), WebError);
  EXPECT_THROW(places.Resolve({"path", "a.db"}), WebError);

  // When the connections file holds an array instead of an object, constructing Places throws.
  std::ofstream(connections) << R"(["not", "an", "object"])";
  EXPECT_THROW(Places((base_ / "data").string(), connections.string()), std::runtime_error);
}

TEST(ServeAddress, LoopbackAndTokens) {
  for (const char* address : {"127.0.0.1", "127.1.2.3", "::1", "localhost"})
    EXPECT_TRUE(IsLoopback(address)) << address;
  for (const char* address : {"0.0.0.0", "192.168.1.5", "::", "10.0.0.1", "128.0.0.1"})
    EXPECT_FALSE(IsLoopback(address)) << address;
  // A token is 32 lowercase hex characters, and two calls give different tokens.
  std::string token = RandomToken();
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(token, RandomToken());
}

}  // namespace
}  // namespace impexp::web
