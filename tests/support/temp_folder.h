#pragma once
// Test support: a new folder of the system's temporary folder for one test (or suite),
// removed with all it holds when the object goes, and the sample source with an empty
// target in it that the transfer, page and job tests start from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "sample/sample_database.h"
#include "schema/schema.h"

namespace impexp::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "impexp-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!keep_) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the folder, as a string.
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // Leaves the folder and what it holds in place when the object goes, to look into a
  // failure.
  void Keep() { keep_ = true; }

 private:
  std::filesystem::path path_;
  bool keep_ = false;
};

// A fixture with `source.db` (the sample database with `employees` employees) and
// `target.db` (an empty payroll database) in a folder of its own, `dir_`.
class SourceAndTargetTest : public ::testing::Test {
 protected:
  explicit SourceAndTargetTest(int employees) : employees_(employees) {}
  void SetUp() override {
    sample::SampleOptions options;
    options.employees = employees_;
    sample::CreateSampleDatabase((dir_ / "source.db").string(), options);
    schema::CreatePayrollDatabase((dir_ / "target.db").string(), false);
  }

  // The embedded driver's connection string of a file in the folder.
  std::string ConnectString(const char* name) const {
    return "Driver=SQLite;Database=" + (dir_ / name).string();
  }
  // The property string the component takes for a file in the folder.
  std::string Dsn(const char* name) const {
    return "ConnectString={" + ConnectString(name) + "};Language=CHS";
  }

 private:
  TempFolder folder_;
  const int employees_;

 protected:
  const std::filesystem::path dir_ = folder_.path();
};

}  // namespace impexp::testing
