// Files written into a folder others can write to, on a real folder with real links:
// the write never goes through a link, whatever waits at the temporary or the final
// name or on the way, and a failure leaves nothing behind.
#include "platform/host/folder_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "impexp/transfer_file.h"
#include "tests/support/temp_folder.h"
#include "transfer/transfer_writer.h"

namespace fs = std::filesystem;

namespace impexp::host {
namespace {

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class FolderFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = folder_.path();
    fs::create_directories(base_ / "folder" / "sub");
    fs::create_directories(base_ / "outside");
    std::ofstream(base_ / "outside" / "victim") << "untouched";
  }

  fs::path Folder() const { return base_ / "folder"; }
  fs::path Victim() const { return base_ / "outside" / "victim"; }
  // The names in the folder, so that a test sees what was left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(Folder()))
      names.push_back(fs::relative(e.path(), Folder()).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  impexp::testing::TempFolder folder_;
  fs::path base_;
};

TEST_F(FolderFileTest, ALinkAtTheNameIsReplacedOrRefusedButNeverFollowed) {
  const auto write = [](std::ostream& out) { out << "new"; };
  fs::create_symlink(Victim(), Folder() / "a.json");
  try {
    WriteFileInFolder(Folder(), "a.json", false, write);
    ADD_FAILURE() << "a taken name was not refused";
  } catch (const FolderFileError& e) {
    EXPECT_TRUE(e.name_taken()) << e.what();
  }
  EXPECT_TRUE(fs::is_symlink(Folder() / "a.json"));
  EXPECT_EQ(Slurp(Victim()), "untouched");

  WriteFileInFolder(Folder(), "a.json", true, write);
  EXPECT_FALSE(fs::is_symlink(Folder() / "a.json"));
  EXPECT_EQ(Slurp(Folder() / "a.json"), "new");
  EXPECT_EQ(Slurp(Victim()), "untouched");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.json", "sub"}));
}

TEST_F(FolderFileTest, ALinkOnTheWayOrANameLeadingOutIsRefused) {
  fs::create_symlink(base_ / "outside", Folder() / "away");
  const auto write = [](std::ostream& out) { out << "new"; };
  for (const char* name : {"away/x.json", "../outside/x.json", "/etc/x.json", "", "sub/.."}) {
    EXPECT_THROW(WriteFileInFolder(Folder(), name, false, write), FolderFileError) << name;
  }
  EXPECT_FALSE(fs::exists(base_ / "outside" / "x.json"));
  WriteFileInFolder(Folder(), "sub/x.json", false, write);
  EXPECT_EQ(Slurp(Folder() / "sub" / "x.json"), "new");
}

TEST_F(FolderFileTest, AFailedWriteLeavesNothingAndTheEarlierFileAsItWas) {
  std::ofstream(Folder() / "r.json") << "earlier";
  EXPECT_THROW(WriteFileInFolder(Folder(), "r.json", true,
                                 [](std::ostream& out) {
                                   out << "half";
                                   throw std::invalid_argument("stopped");
                                 }),
               std::invalid_argument);
  EXPECT_EQ(Slurp(Folder() / "r.json"), "earlier");
  EXPECT_EQ(Names(), (std::vector<std::string>{"r.json", "sub"}));
}

// The transfer file writer behind `impexp export -o`: a link planted where it used to
// put its temporary file (beside the target, named after the process) is not followed.
TEST_F(FolderFileTest, TheTransferFileWriterIgnoresLinksBesideItsTarget) {
  fs::path target = Folder() / "out.json";
  fs::create_symlink(Victim(), Folder() / ("out.json.part" + std::to_string(::getpid())));
  transfer::WriteTransferFileWith(target.string(), [](std::ostream& out) { out << "{}\n"; });
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(Slurp(target), "{}\n");
  EXPECT_EQ(Slurp(Victim()), "untouched");
}

// SIGTERM in the middle of an export (in a child, raised from inside the write): the
// process ends by the signal and leaves no half-written file behind.
TEST_F(FolderFileTest, AStopSignalMidWriteLeavesNothingBehind) {
  for (int number : {SIGTERM, SIGINT}) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      transfer::WriteTransferFileWith((Folder() / "out.json").string(), [&](std::ostream& out) {
        out << "{\"half\": ";
        out.flush();
        ::raise(number);
      });
      ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), number);
    EXPECT_EQ(Names(), (std::vector<std::string>{"sub"})) << "signal " << number;
  }
}

}  // namespace
}  // namespace impexp::host
